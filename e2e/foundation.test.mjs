import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, until } from "selenium-webdriver";
import { App, Display } from "./harness.mjs";

// A hung program must fail its test, not the whole run.
const limit = { timeout: 90_000 };

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

async function withApp(fn) {
  const app = await App.start(display);
  try {
    await fn(app);
  } finally {
    await app.stop();
  }
}

describe("controller window", () => {
  it("opens titled Scorinda at 1024 × 800 and shows the banner", limit, () =>
    withApp(async (app) => {
      const { driver } = app;
      assert.equal(await driver.getTitle(), "Scorinda Controller");
      const banner = await driver.wait(until.elementLocated(By.xpath("//*[contains(text(), 'SCORINDA')]")), 10000);
      assert.match(await banner.getText(), /SCORINDA • High Scores Made Easy!/);
      const win = display.windows().find((w) => w.title === "Scorinda");
      assert.ok(win, `no window titled Scorinda among ${JSON.stringify(display.windows())}`);
      assert.deepEqual([win.width, win.height], [1024, 800]);
      assert.equal(await driver.executeScript("return window.shell.label"), "main");
      await app.screenshot("controller");
    }));

  it("answers host commands and refuses what it must, with the exact texts", limit, () =>
    withApp(async (app) => {
      const cases = [
        ["greet", { name: "Ada" }, { ok: "Hello, Ada! Welcome to Scorinda!" }],
        ["greet", {}, { err: "command greet missing required key name" }],
        ["Greet", { name: "Ada" }, { err: "Command Greet not found" }],
        ["nothing_here", {}, { err: "Command nothing_here not found" }],
        ["plugin:window|close", {}, { err: "Command plugin:window|close not allowed by ACL" }],
        ["plugin:nope|thing", {}, { err: "Command plugin:nope|thing not allowed by ACL" }],
        ["plugin:shell|open", {}, { err: "plugin shell not found" }],
        ["plugin:window|is_fullscreen", {}, { ok: false }],
        ["create_display_window", { height: 10 }, { err: "command create_display_window missing required key width" }],
        [
          "create_display_window",
          { width: -1, height: 10 },
          { err: "invalid args `width` for command `create_display_window`: invalid value: integer `-1`, expected u32" },
        ],
        [
          "create_display_window",
          { width: 1.5, height: 10 },
          { err: "invalid args `width` for command `create_display_window`: invalid type: floating point `1.5`, expected u32" },
        ],
        [
          "create_display_window",
          { game: "a b", width: 100, height: 100 },
          { err: "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`." },
        ],
      ];
      for (const [name, args, expected] of cases) {
        assert.deepEqual(await app.invoke(name, args), expected, `${name} ${JSON.stringify(args)}`);
      }
      const bytes = await app.driver.executeAsyncScript(
        `const done = arguments[0];
         window.shell.invoke("greet", new Uint8Array([1, 2])).then((ok) => done({ ok }), (err) => done({ err }));`,
      );
      assert.deepEqual(bytes, { err: "command greet expected a value for key name but the IPC call used a bytes payload" });
      // None of the refused requests opened a window.
      assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    }));
});

describe("display windows", () => {
  it("open once per game, are refused while open, and open again after closing", limit, () =>
    withApp(async (app) => {
      const { driver } = app;
      const game = "132633958809604096";
      assert.deepEqual(await app.invoke("create_display_window", { game, width: 640, height: 480 }), { ok: null });
      const handles = await app.waitFor(async () => {
        const h = await driver.getAllWindowHandles();
        return h.length === 2 && h;
      }, "the display window handle");
      const win = await app.waitFor(() => display.windows().find((w) => w.title === "Scorinda Display"), "display window");
      assert.deepEqual([win.width, win.height], [640, 480]);

      assert.deepEqual(await app.invoke("create_display_window", { game, width: 640, height: 480 }), {
        err: `a window with label \`display-${game}\` already exists`,
      });

      // The display window is labelled for its game and may read, not write, the database.
      const displayHandle = handles.find((h) => h !== app.mainHandle);
      await driver.switchTo().window(displayHandle);
      assert.equal(await driver.executeScript("return window.shell.label"), `display-${game}`);
      assert.deepEqual(await app.invoke("plugin:sql|execute", { db: "sqlite:scorin.db", query: "select 1", values: [] }), {
        err: "Command plugin:sql|execute not allowed by ACL",
      });
      assert.deepEqual(
        await app.invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: "select 1; drop table scores", values: [] }),
        { err: "this window may only read the database: statement 2 of the query would change it" },
      );
      assert.deepEqual(await app.invoke("plugin:window|close", {}), {
        err: "Command plugin:window|close not allowed by ACL",
      });
      await driver.close();
      await driver.switchTo().window(app.mainHandle);
      await app.waitFor(async () => (await driver.getAllWindowHandles()).length === 1, "the display window to close");
      await app.waitFor(() => app.output.includes("Display window closed\n"), "the close notice on standard output");

      assert.deepEqual(await app.invoke("create_display_window", { game, width: 640, height: 480 }), { ok: null });
      assert.deepEqual(await app.invoke("create_display_window", { width: 300, height: 200 }), { ok: null });
      await app.waitFor(async () => (await driver.getAllWindowHandles()).length === 3, "two display windows");
    }));
});

describe("viewer page", () => {
  it("goes full screen and shows HELLO WORLD on blue", limit, () =>
    withApp(async (app) => {
      const { driver } = app;
      await driver.get("scorinda://localhost/viewer.html");
      assert.equal(await driver.getTitle(), "Scorinda Viewer");
      const heading = await driver.wait(until.elementLocated(By.css("#fullScreenViewer h1")), 10000);
      assert.equal(await heading.getText(), "HELLO WORLD");
      await app.waitFor(async () => (await app.invoke("plugin:window|is_fullscreen", {})).ok === true, "full screen");
      const win = await app.waitFor(() => display.windows().find((w) => w.title === "Scorinda" && w.width === 1920), "a screen-sized window");
      assert.equal(win.height, 1080);
      await app.screenshot("viewer");
    }));
});

describe("navigation", () => {
  it("refuses to leave the application's origin", limit, () =>
    withApp(async (app) => {
      const { driver } = app;
      await driver.executeScript("location.href = 'https://example.invalid/'");
      await new Promise((r) => setTimeout(r, 500));
      assert.match(await driver.getCurrentUrl(), /^scorinda:\/\/localhost\//);
    }));
});

describe("lifetime", () => {
  it("keeps running while a display window is open and ends with the last window", limit, () =>
    withApp(async (app) => {
      const { driver } = app;
      const program = app.programPid();
      assert.ok(program, "the program's process");
      assert.deepEqual(await app.invoke("create_display_window", { width: 320, height: 240 }), { ok: null });
      const handles = await app.waitFor(async () => {
        const h = await driver.getAllWindowHandles();
        return h.length === 2 && h;
      }, "the display window");

      await driver.close(); // the controller window
      await new Promise((r) => setTimeout(r, 500));
      assert.ok(app.isAlive(program), "closing the controller alone must not end the program");
      await driver.switchTo().window(handles.find((h) => h !== app.mainHandle));
      assert.deepEqual(await app.invoke("greet", { name: "still here" }), { ok: "Hello, still here! Welcome to Scorinda!" });

      await driver.close().catch(() => {}); // the last window
      await app.waitFor(() => !app.isAlive(program), "the program to end with its last window");
    }));
});
