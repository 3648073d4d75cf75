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

// Lines "Display window closed" the program has printed so far.
const closedNotices = (app) => app.output.split("\n").filter((line) => line === "Display window closed").length;

async function withApp(fn, options) {
  const app = await App.start(display, options);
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
      await app.waitFor(async () => (await app.headerTitle()) === "SCORINDA • High Scores Made Easy!", "the banner", 10000);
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
      // The window opens at the display page; talk to it once that page is there.
      await app.waitFor(async () => new URL(await driver.getCurrentUrl()).pathname === "/display", "the display route");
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
      await app.waitFor(() => closedNotices(app) >= 1, "the close notice on standard output");
      await new Promise((r) => setTimeout(r, 500)); // a second notice for the same close would be here by now
      assert.equal(closedNotices(app), 1, app.output);

      assert.deepEqual(await app.invoke("create_display_window", { game, width: 640, height: 480 }), { ok: null });
      assert.deepEqual(await app.invoke("create_display_window", { width: 300, height: 200 }), { ok: null });
      await app.waitFor(async () => (await driver.getAllWindowHandles()).length === 3, "two display windows");
      for (const handle of (await driver.getAllWindowHandles()).filter((h) => h !== app.mainHandle)) {
        await driver.switchTo().window(handle);
        await driver.close();
      }
      await driver.switchTo().window(app.mainHandle);
      await app.waitFor(() => closedNotices(app) >= 3, "a notice for each closed window");
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(closedNotices(app), 3, app.output);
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
      // The blue area covers the whole window from its top-left corner, the heading sits at its top
      // in large bold letters, and nothing in it can be selected.
      const drawn = await driver.executeScript(`
        const viewer = document.getElementById("fullScreenViewer");
        const area = viewer.firstElementChild;
        const h1 = area.querySelector("h1");
        const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
        const style = (el) => getComputedStyle(el);
        return {
          window: [innerWidth, innerHeight],
          viewerPosition: style(viewer).position,
          area: box(area),
          areaBackground: style(area).backgroundColor,
          heading: box(h1),
          headingSize: style(h1).fontSize,
          headingWeight: style(h1).fontWeight,
          headingColor: style(h1).color,
          userSelect: style(h1).userSelect || style(h1).webkitUserSelect,
          topElement: document.elementFromPoint(innerWidth / 2, innerHeight - 2) === area,
        };`);
      assert.equal(drawn.viewerPosition, "fixed");
      assert.deepEqual(drawn.area, [0, 0, ...drawn.window]);
      assert.ok(drawn.topElement, "the blue area is what shows at the bottom of the window");
      const [r, g, b] = drawn.areaBackground.match(/[\d.]+/g).map(Number);
      assert.ok(b > 150 && r < 100 && g < 100, `a blue background, not ${drawn.areaBackground}`);
      assert.deepEqual([drawn.heading[0], drawn.heading[1]], [0, 0]);
      assert.equal(drawn.headingSize, "36px");
      assert.equal(drawn.headingWeight, "700");
      assert.equal(drawn.headingColor, "rgb(255, 255, 255)");
      assert.equal(drawn.userSelect, "none");
      const win = await app.waitFor(() => display.windows().find((w) => w.title === "Scorinda" && w.width === 1920), "a screen-sized window");
      assert.equal(win.height, 1080);
      await app.screenshot("viewer");
    }));
});

describe("page serving", () => {
  it("answers a fetch with the file, its content type and the origin header", limit, () =>
    withApp(async (app) => {
      const answers = await app.driver.executeAsyncScript(`
        const done = arguments[0];
        const get = async (path) => {
          const r = await fetch(path);
          const body = await r.text();
          return { status: r.status, type: r.headers.get("content-type"), allow: r.headers.get("access-control-allow-origin"),
                   head: body.slice(0, 15), length: body.length };
        };
        Promise.all(["/viewer.html", "/scorinda.svg", "/no/such/page"].map(get)).then(done, (e) => done(String(e)));`);
      const [viewer, icon, unknown] = answers;
      assert.deepEqual(viewer, { ...viewer, status: 200, type: "text/html", allow: "scorinda://localhost", head: "<!doctype html>" });
      assert.deepEqual(icon, { ...icon, status: 200, type: "image/svg+xml", allow: "scorinda://localhost" });
      assert.ok(icon.head.startsWith("<svg") || icon.head.startsWith("<?xml"), icon.head);
      // An unknown path gets the controller page.
      assert.deepEqual(unknown, { ...unknown, status: 200, type: "text/html", head: "<!doctype html>" });
      assert.notEqual(unknown.length, viewer.length);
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
      assert.equal(await app.exitStatus(), 0);
    }, { recordExit: true }));
});
