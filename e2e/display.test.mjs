// Display windows: their game's live board, full screen, the second screen, crash recovery.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { App, buildDir, Display } from "./harness.mjs";
import { readPng } from "./png.mjs";

const limit = { timeout: 180000 };
const DB = "sqlite:scorin.db";
const GAME = "1326339588096000001";
const ROSTER = "1326339588096000002";
const [P1, P2, P3] = ["1326339588096000011", "1326339588096000012", "1326339588096000013"];
// A display window is titled by its game.
const TITLE = "Pinball — Scorinda";
const COLORS = { background: "#102030", text: "#ffffff", primary: "#ffee00", secondary: "#00ddff", tableHeader: "#552200" };

async function withApp(display, body) {
  const app = await App.start(display);
  try {
    await body(app);
  } catch (e) {
    await app.screenshot("display-failure").catch(() => {});
    e.message += `\n--- program output ---\n${app.output}`;
    throw e;
  } finally {
    await app.stop();
  }
}

// A game with its colours, a roster allowing two of three players, and one score each.
async function arrange(app) {
  await app.driver.wait(until.elementLocated(By.css("#root *")), 20000);
  const run = async (query, values = []) => {
    const r = await app.invoke("plugin:sql|execute", { db: DB, query, values });
    assert.ok("ok" in r, `${query}: ${r.err}`);
  };
  const data = JSON.stringify({ category: "Arcade", units: ["points"], colors: COLORS, displays: [{ title: "Top Pinball", rows: 4 }] });
  await run("insert into games (snowflake, name, data, roster) values (?, 'Pinball', ?, ?)", [GAME, data, ROSTER]);
  await run("insert into rosters (snowflake, name, allow) values (?, 'Regulars', ?)", [ROSTER, JSON.stringify([P1, P2])]);
  for (const [sf, name] of [[P1, "Ada"], [P2, "Bo"], [P3, "Cy"]]) {
    await run("insert into players (snowflake, name, data) values (?, ?, '{}')", [sf, name]);
  }
  for (const [n, player, amount] of [[1, P1, 300], [2, P2, 200], [3, P3, 999]]) {
    await run("insert into scores (snowflake, player, game, unit, amount) values (?, ?, ?, 'points', ?)", [`13263395880960001${n}0`, player, GAME, amount]);
  }
}

// Opens a display window from the controller as its "new display window" button does; switches to it.
async function openDisplay(app, game) {
  const { driver } = app;
  const before = await driver.getAllWindowHandles();
  assert.deepEqual(await app.invoke("create_display_window", { ...(game ? { game } : {}), width: 1024, height: 800 }), { ok: null });
  const handle = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => !before.includes(h)), "the display window");
  await driver.switchTo().window(handle);
  return handle;
}

const rowsText = (driver) =>
  driver.executeScript(
    `const t = document.querySelector('[data-testid="display-board"] [data-testid="high-score-table"]');
     return t ? [...t.children].map((r) => r.textContent) : null;`,
  );

async function waitForRows(app, expected, timeoutMs = 20000) {
  let last;
  try {
    await app.waitFor(async () => JSON.stringify((last = await rowsText(app.driver))) === JSON.stringify(expected), "the board's rows", timeoutMs);
  } catch (e) {
    throw new Error(`${e.message}: last saw ${JSON.stringify(last)}`);
  }
}

const SCREEN = { width: 2100, height: 860 };

// A real key press through the X server, as the operator's keyboard makes it (WebDriver's keys
// go to the page, past the window).
function pressKey(display, title, key) {
  const env = { ...process.env, DISPLAY: display.name };
  execFileSync("xdotool", ["search", "--name", `^${title}$`, "windowactivate", "--sync"], { env });
  execFileSync("xdotool", ["key", key], { env });
}

// The colour on screen at (x, y) of the window titled `title`.
function windowPixel(display, title, x, y) {
  const env = { ...process.env, DISPLAY: display.name };
  try {
    const id = execFileSync("xdotool", ["search", "--name", `^${title}$`], { env }).toString().trim().split("\n")[0];
    const png = execFileSync("import", ["-window", id, "png:-"], { env });
    return execFileSync("convert", ["png:-", "-format", `%[hex:p{${x},${y}}]`, "info:"], { input: png }).toString().trim().slice(0, 6);
  } catch {
    return undefined;
  }
}

// Inside the display window's board, below its title row.
const boardPixel = (display) => windowPixel(display, TITLE, 10, 500);

const isFullscreen = async (app) => (await app.invoke("plugin:window|is_fullscreen", {})).ok;

// How high the amber line across the top of the controller's screenshot is that says its screen
// restarted; 0 without it.
function restartLine(shot) {
  const amber = ([r, g, b]) => r > 50 && r > g + 20 && g > b;
  if (!amber(shot.at(4, 4))) return 0;
  return [...Array(120).keys()].find((y) => !amber(shot.at(4, y))) ?? 0;
}

// The program's web processes (its children), by pid.
function webProcesses(program) {
  try {
    return execFileSync("pgrep", ["-P", String(program), "-f", "WebKitWebProcess"]).toString().trim().split("\n").map(Number);
  } catch {
    return []; // none right now
  }
}

const OTHER = "1326339588096000003";
// A second game, its board empty.
async function addDarts(app) {
  const r = await app.invoke("plugin:sql|execute", { db: DB, query: "insert into games (snowflake, name, data) values (?, 'Darts', '{}')", values: [OTHER] });
  assert.ok("ok" in r, r.err);
}

// 50 characters, accents and spaces.
const LONG_NAME = "Ådalbjörg Ǻsa Ørnskjöld-Ñúñez de la Ḗvêque Ấnh Øre";


describe("display windows", () => {
  let display;
  // Wide enough for the controller and a display window side by side.
  before(async () => (display = await Display.start({ screen: `${SCREEN.width}x${SCREEN.height}x24` })));
  after(async () => display?.stop());

  it("show their game's board live, in its colours and with its roster, and go full screen", limit, () =>
    withApp(display, async (app) => {
      const { driver } = app;
      await arrange(app);
      await openDisplay(app, GAME);
      const heading = await driver.wait(until.elementLocated(By.css('[data-testid="display-info"] h1')), 20000);
      assert.equal(await heading.getText(), "Display Window");
      const info = await driver.findElement(By.css('[data-testid="display-info"]')).getText();
      assert.match(info, new RegExp(`Game: ${GAME}`));
      assert.match(info, /Window loaded successfully!/);
      // Straight at the display page with its game: no controller page first, no move afterwards.
      assert.match(info, new RegExp(`Game loaded from URL parameter: ${GAME}`));
      assert.deepEqual(
        await driver.executeScript(() => [location.pathname, location.search, document.referrer]),
        ["/display", `?game=${GAME}`, ""],
      );
      // Titled by its game once the game is loaded, so the window list tells boards apart.
      await app.waitFor(async () => (await driver.executeScript(() => document.title)) === "Pinball — Scorinda", "the window titled by its game");
      const scripts = await driver.executeScript(() =>
        [...document.querySelectorAll("script[src], link[rel=modulepreload]")].map((e) => new URL(e.src || e.href).pathname),
      );
      assert.ok(scripts.some((p) => /^\/assets\/display-.*\.js$/.test(p)), `the display page's own program: ${scripts}`);
      assert.ok(!scripts.some((p) => /^\/assets\/main-/.test(p)), `nothing of the controller's program: ${scripts}`);

      // Cy is not on the roster: the board shows Ada and Bo only.
      await waitForRows(app, ["Top Pinball", "Ada300", "Bo200", "", ""]);
      const colours = await driver.executeScript(
        `const t = document.querySelector('[data-testid="display-board"] [data-testid="high-score-table"]');
         const s = (e) => getComputedStyle(e);
         return [s(t).backgroundColor, s(t.children[0]).backgroundColor, s(t.children[0]).color, s(t.children[1].children[0]).color];`,
      );
      assert.deepEqual(colours, ["rgb(16, 32, 48)", "rgb(85, 34, 0)", "rgb(255, 238, 0)", "rgb(0, 221, 255)"]);
      await app.screenshot("display-window");

      // A score entered in the controller reaches the board at once, long before its 5-second timer.
      await driver.switchTo().window(app.mainHandle);
      const entered = Date.now();
      const r = await app.invoke("plugin:sql|execute", {
        db: DB,
        query: "insert into scores (snowflake, player, game, unit, amount) values ('1326339588096000200', ?, ?, 'points', 450)",
        values: [P2, GAME],
      });
      assert.ok("ok" in r, r.err);
      const handles = await driver.getAllWindowHandles();
      await driver.switchTo().window(handles.find((h) => h !== app.mainHandle));
      await waitForRows(app, ["Top Pinball", "Bo450", "Ada300", "", ""], 4000);
      assert.ok(Date.now() - entered < 4000);
      // A new player let into the roster with the best score: the board loads that player's name too.
      await driver.switchTo().window(app.mainHandle);
      const P4 = "1326339588096000014";
      for (const [query, values] of [
        ["insert into players (snowflake, name, data) values (?, 'Ève Dubois', '{}')", [P4]],
        ["update rosters set allow = ? where snowflake = ?", [JSON.stringify([P1, P2, P4]), ROSTER]],
        ["insert into scores (snowflake, player, game, unit, amount) values ('1326339588096000201', ?, ?, 'points', 777)", [P4, GAME]],
      ]) {
        const done = await app.invoke("plugin:sql|execute", { db: DB, query, values });
        assert.ok("ok" in done, done.err);
      }
      await driver.switchTo().window(handles.find((h) => h !== app.mainHandle));
      await waitForRows(app, ["Top Pinball", "Ève Dubois777", "Bo450", "Ada300", ""], 4000);

      // A second window for the same game is refused.
      assert.deepEqual(await app.invoke("create_display_window", { game: GAME, width: 1024, height: 800 }), {
        err: `a window with label \`display-${GAME}\` already exists`,
      });

      // F11 toggles full screen; so does a double-click on the board; Escape leaves it.
      const board = await driver.findElement(By.css('[data-testid="display-board"]'));
      pressKey(display, TITLE, "F11");
      await app.waitFor(async () => (await isFullscreen(app)) === true, "full screen by F11");
      await app.waitFor(() => display.windows().some((w) => w.title === TITLE && w.width === SCREEN.width), "a screen-wide window");
      pressKey(display, TITLE, "F11");
      await app.waitFor(async () => (await isFullscreen(app)) === false, "F11 again leaves full screen");
      await driver.actions().doubleClick(board).perform();
      await app.waitFor(async () => (await isFullscreen(app)) === true, "full screen by a double-click");
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await app.waitFor(async () => (await isFullscreen(app)) === false, "Escape leaves full screen");

      // F11 works in the controller window too.
      await driver.switchTo().window(app.mainHandle);
      pressKey(display, "Scorinda", "F11");
      await app.waitFor(async () => (await isFullscreen(app)) === true, "the controller full screen by F11");
      pressKey(display, "Scorinda", "F11");
      await app.waitFor(async () => (await isFullscreen(app)) === false, "the controller back from full screen");

      // Closing tells standard output.
      await driver.switchTo().window(handles.find((h) => h !== app.mainHandle));
      await driver.close();
      await driver.switchTo().window(app.mainHandle);
      await app.waitFor(() => app.output.includes("Display window closed\n"), "the close notice on standard output");
    }));

  it("stay on their board whatever is clicked, pressed or run, and have no menu", limit, () =>
    withApp(display, async (app) => {
      const { driver } = app;
      await arrange(app);
      await openDisplay(app, GAME);
      await waitForRows(app, ["Top Pinball", "Ada300", "Bo200", "", ""]);
      const win = await app.waitFor(() => display.windows().find((w) => w.title === TITLE), "the window titled by its game");
      const env = { ...process.env, DISPLAY: display.name };
      const xdo = (...args) => execFileSync("xdotool", args.map(String), { env });
      // A point on the board's empty rows, and one just right of and below it where a menu would open.
      const [px, py] = [win.x + 200, win.y + 600];
      const rootPixel = (x, y) => {
        const png = execFileSync("import", ["-window", "root", "-crop", `1x1+${x}+${y}`, "png:-"], { env });
        return execFileSync("convert", ["png:-", "-format", "%[hex:p{0,0}]", "info:"], { input: png }).toString().trim().slice(0, 6);
      };
      const pointer = () => {
        xdo("search", "--name", `^${TITLE}$`, "windowactivate", "--sync");
        xdo("mousemove", px, py);
      };
      const attempts = [
        ["the context menu", () => (pointer(), xdo("click", 3))],
        ["Alt+Left", () => pressKey(display, TITLE, "alt+Left")],
        ["Alt+Right", () => pressKey(display, TITLE, "alt+Right")],
        ["the keyboard's Back key", () => pressKey(display, TITLE, "XF86Back")],
        ["the mouse's back button", () => (pointer(), xdo("click", 8))],
        ["the mouse's forward button", () => (pointer(), xdo("click", 9))],
        ["history.back()", () => driver.executeScript("history.back()")],
        ["history.go(-1)", () => driver.executeScript("history.go(-1)")],
        ["location.href = '/'", () => driver.executeScript("location.href = '/'")],
        ["location.assign('/index.html')", () => driver.executeScript("location.assign('/index.html')")],
        ["location.replace('/unfinished.html')", () => driver.executeScript("location.replace('/unfinished.html')")],
        ["a link to '/'", () => driver.executeScript("const a = document.createElement('a'); a.href = '/'; document.body.append(a); a.click();")],
      ];
      const onPage = () => driver.executeScript("window.__still = true");
      for (const [what, attempt] of attempts) {
        await onPage();
        await attempt();
        await new Promise((r) => setTimeout(r, 700));
        assert.equal(rootPixel(px + 30, py + 15), "102030", `${what}: no menu over the board`);
        assert.equal(new URL(await driver.getCurrentUrl()).pathname, "/display", `${what}: still at /display`);
        assert.equal(await driver.executeScript("return window.__still === true"), true, `${what}: the same page, not a new one`);
        assert.deepEqual(await rowsText(driver), ["Top Pinball", "Ada300", "Bo200", "", ""], `${what}: the board in place`);
        xdo("key", "Escape");
      }
      // A reload is no navigation away: the board comes back at its own address.
      await driver.executeScript("location.reload()");
      await waitForRows(app, ["Top Pinball", "Ada300", "Bo200", "", ""]);
      assert.equal(new URL(await driver.getCurrentUrl()).pathname, "/display");

      // The title follows a rename made in the controller.
      await driver.switchTo().window(app.mainHandle);
      const r = await app.invoke("plugin:sql|execute", { db: DB, query: "update games set name = 'Pinball Wizard' where snowflake = ?", values: [GAME] });
      assert.ok("ok" in r, r.err);
      await app.waitFor(() => display.windows().some((w) => w.title === "Pinball Wizard — Scorinda"), "the title after a rename");

      // The controller keeps a menu for text, but none over its background (it would hold only
      // a browser's history items, which it has not).
      const controller = display.windows().find((w) => w.title === "Scorinda");
      const [cx, cy] = [controller.x + 600, controller.y + 500];
      execFileSync("xdotool", ["search", "--name", "^Scorinda$", "windowactivate", "--sync", "mousemove", String(cx), String(cy)], { env });
      // Raised over the display window, the controller draws the part it uncovered a moment later:
      // read what is under the point once it stays the same.
      let under = rootPixel(cx + 30, cy + 15);
      for (let tries = 0; tries < 20; tries++) {
        await new Promise((r) => setTimeout(r, 150));
        const now = rootPixel(cx + 30, cy + 15);
        if (now === under) break;
        under = now;
      }
      xdo("click", 3);
      await new Promise((r) => setTimeout(r, 700));
      assert.equal(rootPixel(cx + 30, cy + 15), under, "no menu over the controller's background");
      xdo("key", "Escape");
    }));

  it("fill the screen with the board alone, every row in sight, by F11 and by a double-click alike", limit, () =>
    withApp(display, async (app) => {
      const { driver } = app;
      await arrange(app);
      await openDisplay(app, GAME);
      await waitForRows(app, ["Top Pinball", "Ada300", "Bo200", "", ""]);
      const geometry = () =>
        driver.executeScript(
          `const t = document.querySelector('[data-testid="display-board"] [data-testid="high-score-table"]');
           const box = t.getBoundingClientRect();
           const last = t.lastElementChild.getBoundingClientRect();
           return { info: !!document.querySelector('[data-testid="display-info"]'), top: box.top, left: box.left,
                    width: box.width, height: box.height, lastBottom: Math.round(last.bottom), inner: [innerWidth, innerHeight],
                    scrollY: scrollY };`,
        );
      const settled = async (full) => {
        await app.waitFor(async () => (await isFullscreen(app)) === full, `full screen ${full}`);
        let last;
        await app.waitFor(async () => {
          const g = (last = await geometry());
          return full ? !g.info && g.inner[0] === SCREEN.width && g.height === SCREEN.height : g.info;
        }, "the page to follow", 15000).catch((e) => {
          throw new Error(`${e.message}: ${JSON.stringify(last)}`);
        });
        return geometry();
      };
      pressKey(display, TITLE, "F11");
      // WebDriver's screenshot waits for frames a full-screen board may not draw: take the screen's.
      const shot = (name) => {
        mkdirSync(join(buildDir, "e2e-screenshots"), { recursive: true });
        execFileSync("import", ["-window", "root", join(buildDir, "e2e-screenshots", `${name}.png`)], { env: { ...process.env, DISPLAY: display.name } });
      };
      const byKey = await settled(true);
      shot("display-f11");
      pressKey(display, TITLE, "F11");
      await settled(false);
      await driver.actions().doubleClick(await driver.findElement(By.css('[data-testid="display-board"]'))).perform();
      const byClick = await settled(true);
      shot("display-double-click");
      assert.deepEqual(byClick, byKey);
      assert.deepEqual(byKey, {
        info: false, top: 0, left: 0, width: SCREEN.width, height: SCREEN.height,
        lastBottom: SCREEN.height, inner: [SCREEN.width, SCREEN.height], scrollY: 0,
      });
    }));

  it("without a game shows that none is selected", limit, () =>
    withApp(display, async (app) => {
      const { driver } = app;
      await arrange(app);
      await openDisplay(app, undefined);
      assert.equal(await driver.executeScript("return window.shell.label"), "display-default");
      const info = await driver.wait(until.elementLocated(By.css('[data-testid="display-info"]')), 20000);
      await app.waitFor(async () => /Game: No game selected/.test(await info.getText()), "No game selected");
      assert.equal(
        await driver.executeScript(`return document.querySelector('[data-testid="display-board"] [data-testid="high-score-table"]').textContent`),
        "Table not found",
      );
    }));

  it("come back showing their game, and the controller with them, when their web process dies", limit, () =>
    withApp(display, async (app) => {
      const { driver } = app;
      await arrange(app);
      const program = app.programPid();
      const webProcesses = () => {
        try {
          return execFileSync("pgrep", ["-P", String(program), "-f", "WebKitWebProcess"]).toString().trim().split("\n").map(Number);
        } catch {
          return []; // none right now
        }
      };
      const beforeOpen = webProcesses();
      await openDisplay(app, GAME);
      await waitForRows(app, ["Top Pinball", "Ada300", "Bo200", "", ""]);
      // Display windows have one web process of their own, beside the controller's; ending both
      // takes both pages down.
      const after = webProcesses();
      assert.equal(after.length, beforeOpen.length + 1, "one web process for the display windows");
      assert.equal(boardPixel(display), "102030");
      const header = () => windowPixel(display, "Scorinda", 200, 30);
      const headerColour = header();
      assert.ok(headerColour, "the controller's header on screen");
      for (const victim of after) process.kill(victim, "SIGKILL");
      for (const label of [`display-${GAME}`, "main"]) {
        await app.waitFor(() => app.output.includes(`window \`${label}\`: its web process ended unexpectedly`), `the log line of ${label}`);
      }
      // A new web process took the pages over ...
      await app.waitFor(() => webProcesses().some((p) => !after.includes(p)), "a new web process");
      // ... and both are drawn again. WebDriver gives up its session when a page crashes: from
      // here on, look at the screen.
      await app.waitFor(() => boardPixel(display) === "102030", "the board back on screen", 30000);
      // The controller with one line across its top saying that its screen restarted.
      const env = { ...process.env, DISPLAY: display.name };
      const id = execFileSync("xdotool", ["search", "--name", "^Scorinda$"], { env }).toString().trim().split("\n")[0];
      await app.waitFor(() => {
        const shot = readPng(execFileSync("import", ["-window", id, "PNG24:-"], { env }));
        const line = restartLine(shot);
        const [r, g, b] = shot.at(200, 30 + line);
        return line > 0 && [r, g, b].map((v) => v.toString(16).padStart(2, "0")).join("") === headerColour.toLowerCase();
      }, "the controller back on screen", 30000);
      assert.ok(app.isAlive(program), "the program is still running");
    }));
  it("come back sharing one web process when theirs dies", limit, () =>
    withApp(display, async (app) => {
      const { driver } = app;
      await arrange(app);
      await addDarts(app);
      const program = app.programPid();
      const controllerOnly = webProcesses(program);
      await openDisplay(app, GAME);
      await waitForRows(app, ["Top Pinball", "Ada300", "Bo200", "", ""]);
      await driver.switchTo().window(app.mainHandle);
      await openDisplay(app, OTHER);
      await app.waitFor(() => display.windows().some((w) => w.title === "Darts — Scorinda"), "the second board titled");
      const open = webProcesses(program);
      assert.equal(open.length, controllerOnly.length + 1, "both boards in one web process");
      const [boards] = open.filter((p) => !controllerOnly.includes(p));
      process.kill(boards, "SIGKILL");
      for (const label of [`display-${GAME}`, `display-${OTHER}`]) {
        await app.waitFor(() => app.output.includes(`window \`${label}\`: its web process ended unexpectedly`), `the log line of ${label}`);
      }
      // Both boards drawn again: titled by their games, the first one in its colours (raised, as the
      // second one cascades over it).
      await app.waitFor(() => display.windows().some((w) => w.title === "Darts — Scorinda"), "the second board back", 30000);
      const env = { ...process.env, DISPLAY: display.name };
      await app.waitFor(() => {
        execFileSync("xdotool", ["search", "--name", `^${TITLE}$`, "windowactivate", "--sync"], { env });
        return boardPixel(display) === "102030";
      }, "the first board back on screen", 30000);
      await new Promise((r) => setTimeout(r, 2000)); // any process still to come has come
      const again = webProcesses(program);
      assert.ok(!again.includes(boards), "the dead process is gone");
      assert.equal(again.length, open.length, `one web process for both boards again: ${JSON.stringify({ controllerOnly, open, again })}`);
    }));

  it("mark their board when the database file is lost", limit, () =>
    withApp(display, async (app) => {
      const { driver } = app;
      await arrange(app);
      const r = await app.invoke("plugin:sql|execute", { db: DB, query: "update players set name = ? where snowflake = ?", values: [LONG_NAME, P1] });
      assert.ok("ok" in r, r.err);
      await openDisplay(app, GAME);
      await waitForRows(app, ["Top Pinball", `${LONG_NAME}300`, "Bo200", "", ""]);
      assert.equal((await driver.findElements(By.css('[data-testid="file-lost-mark"]'))).length, 0, "no mark while the file is there");
      renameSync(app.dbFile, join(app.home, "aside.db"));
      const mark = await driver.wait(until.elementLocated(By.css('[data-testid="file-lost-mark"]')), 15000);
      assert.match(await mark.getText(), /Not saving/);
      assert.ok((await mark.getAttribute("title")).includes(app.dbFile), "what happened, in its tooltip");
      // The board itself stays as it was.
      assert.deepEqual(await rowsText(driver), ["Top Pinball", `${LONG_NAME}300`, "Bo200", "", ""]);
      await app.screenshot("display-file-lost");
    }));

  it("leave the controller where it was after its own web process dies: its game, its tab, and one line of what was last confirmed", limit, () =>
    withApp(display, async (app) => {
      const { driver } = app;
      await arrange(app);
      const r = await app.invoke("plugin:sql|execute", { db: DB, query: "update players set name = ? where snowflake = ?", values: [LONG_NAME, P1] });
      assert.ok("ok" in r, r.err);
      await driver.findElement(By.css('nav [aria-label="Players"]')).click();
      await driver.findElement(By.css('nav [aria-label="Games"]')).click();
      await app.waitFor(async () => {
        if (await driver.executeScript(() => !!document.querySelector('[data-testid="score-entry"] input[name="amount"]'))) return true;
        const [card] = await driver.findElements(By.xpath('//h3[normalize-space(.)="Pinball"]'));
        await card?.click().catch(() => {});
        return false;
      }, "the game's score entry");
      await driver.wait(until.elementLocated(By.css('[data-testid="score-entry"] [role="combobox"]')), 20000);
      await app.waitFor(async () => (await driver.executeScript(() => document.activeElement?.getAttribute("name"))) === "amount", "the amount focused");
      let keys = driver.actions();
      for (const key of ["1", "2", "5", "0", "0", Key.TAB, "å", "d", "a", Key.ENTER]) keys = keys.keyDown(key).keyUp(key).pause(40);
      await keys.perform();
      await app.waitFor(async () => {
        const rows = (await app.invoke("plugin:sql|select", { db: DB, query: "select amount from scores where amount = 12500", values: [] })).ok;
        return rows?.length === 1;
      }, "the score stored");
      await app.waitFor(async () => /12,?500/.test(await driver.executeScript(() => document.querySelector('[data-testid="last-added"]')?.textContent ?? "")), "the score confirmed");
      const tab = (name) => By.xpath(`//*[@role="tab"][normalize-space(.)="${name}"]`);
      await driver.findElement(tab("Scores")).click();
      await app.waitFor(async () => (await driver.findElement(tab("Scores")).getAttribute("aria-selected")) === "true", "the Scores tab");

      // WebDriver ends its session when a page's process dies: from here on, look at the screen.
      const env = { ...process.env, DISPLAY: display.name };
      const id = execFileSync("xdotool", ["search", "--name", "^Scorinda$"], { env }).toString().trim().split("\n")[0];
      const shot = () => readPng(execFileSync("import", ["-window", id, "PNG24:-"], { env }));
      await new Promise((r) => setTimeout(r, 500));
      const before = shot();
      const program = app.programPid();
      const [controller] = webProcesses(program);
      process.kill(controller, "SIGKILL");
      await app.waitFor(() => app.output.includes("window `main`: its web process ended unexpectedly"), "the log line");
      // One line across the top, then the screen as it was, moved down by that line.
      await app.waitFor(() => restartLine(shot()) > 0, "the restart notice on screen", 30000);
      await new Promise((r) => setTimeout(r, 1500)); // the restored view drawn whole
      const after = shot();
      const line = restartLine(after);
      assert.ok(line > 10 && line < 80, `one line high: ${line}`);
      // The header with the game's name, the rail and the game's tabs with Scores chosen, and the score list's top.
      let differing = 0;
      let total = 0;
      for (let y = 0; y < 360; y += 2) {
        for (let x = 0; x < 700; x += 2) {
          total++;
          const [a, b] = [before.at(x, y), after.at(x, y + line)];
          if (a.some((v, i) => Math.abs(v - b[i]) > 40)) differing++;
        }
      }
      mkdirSync(join(buildDir, "e2e-screenshots"), { recursive: true });
      execFileSync("import", ["-window", id, join(buildDir, "e2e-screenshots", "controller-after-crash.png")], { env });
      assert.ok(differing / total < 0.03, `the same screen below the line: ${differing} of ${total} points differ`);
    }));
  it("open one after another on one monitor each at its own place, clear of the score entry; after a restart the full-screen one is on top", limit, async () => {
    const saved = mkdtempSync(join(tmpdir(), "scorinda-venue-"));
    const env = { ...process.env, DISPLAY: display.name };
    const find = (title) => display.windows().find((w) => w.title === title);
    const idOf = (title) => Number.parseInt(execFileSync("xdotool", ["search", "--name", `^${title}$`], { env }).toString().trim().split("\n")[0], 10);
    try {
      await withApp(display, async (app) => {
        const { driver } = app;
        await arrange(app);
        await addDarts(app);
        await driver.findElement(By.css('nav [aria-label="Players"]')).click();
        // Each game's launch tab, and its "new display window" button, as the operator opens them.
        const launch = async (name, title) => {
          await driver.findElement(By.css('nav [aria-label="Games"]')).click();
          await app.waitFor(async () => {
            if ((await app.headerTitle()) === name && (await driver.findElements(By.css('[data-testid="score-entry"]'))).length > 0) return true;
            const [card] = await driver.findElements(By.xpath(`//h3[normalize-space(.)="${name}"]`));
            await card?.click().catch(() => {});
            return false;
          }, `${name}'s launch tab`);
          const entry = await driver.executeScript(() => {
            const box = document.querySelector('[data-testid="score-entry"]').getBoundingClientRect();
            return { x: box.left, y: box.top, width: box.width, height: box.height };
          });
          await app.waitFor(
            () =>
              driver
                .findElement(By.css('[data-testid="display-preview"] button[aria-label="New display window"]'))
                .then((button) => button.click())
                .then(() => true, (e) => (e.name === "StaleElementReferenceError" ? false : Promise.reject(e))),
            `a click on ${name}'s new display window button`,
          );
          const board = await app.waitFor(() => find(title), `${name}'s board on screen`);
          const controller = find("Scorinda");
          return { board, entry: { ...entry, x: controller.x + entry.x, y: controller.y + entry.y } };
        };
        const first = await launch("Pinball", TITLE);
        const second = await launch("Darts", "Darts — Scorinda");
        const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
        for (const [what, { board, entry }] of [["first", first], ["second", second]]) {
          assert.ok(!overlaps(board, entry), `the ${what} board clear of the score entry: ${JSON.stringify({ board, entry })}`);
        }
        assert.ok(Math.abs(first.board.x - second.board.x) >= 16 || Math.abs(first.board.y - second.board.y) >= 16,
          `each at its own place: ${JSON.stringify([first.board, second.board])}`);
        execFileSync("import", ["-window", "root", join(buildDir, "e2e-screenshots", "display-windows-cascaded.png")], { env });

        await driver.switchTo().window(app.mainHandle);
        pressKey(display, TITLE, "F11");
        let rows;
        await app.waitFor(async () => {
          rows = (await app.invoke("plugin:sql|select", { db: DB, query: "select game, fullscreen from display_windows order by game", values: [] })).ok;
          return rows?.length === 2 && rows.find((r) => r.game === GAME)?.fullscreen === 1;
        }, "both windows remembered, the first full screen").catch((e) => {
          throw new Error(`${e.message}: ${JSON.stringify(rows)}`);
        });
        const dir = dirname(app.dbFile);
        for (const file of readdirSync(dir)) if (file.startsWith("scorin.db")) copyFileSync(join(dir, file), join(saved, file));
      });
      const again = await App.start(display, {
        prepare: (app) => {
          mkdirSync(dirname(app.dbFile), { recursive: true });
          for (const file of readdirSync(saved)) copyFileSync(join(saved, file), join(dirname(app.dbFile), file));
        },
      });
      try {
        await again.waitFor(() => find(TITLE)?.width === SCREEN.width && find("Darts — Scorinda"), "both boards back, the first full screen", 30000);
        await new Promise((r) => setTimeout(r, 1500));
        const stacking = execFileSync("xprop", ["-root", "_NET_CLIENT_LIST_STACKING"], { env }).toString().split("#")[1].split(",").map((id) => Number.parseInt(id, 16));
        const [full, windowed] = [stacking.indexOf(idOf(TITLE)), stacking.indexOf(idOf("Darts — Scorinda"))];
        assert.ok(full > windowed && windowed >= 0, `the full-screen board above the windowed one: ${JSON.stringify({ stacking, full, windowed })}`);
      } finally {
        await again.stop();
      }
    } finally {
      rmSync(saved, { recursive: true, force: true });
    }
  });

});

describe("display windows with two monitors", () => {
  let display;
  const [LEFT, RIGHT] = [{ width: 1280, height: 800 }, { width: 1600, height: 900 }];
  before(async () => (display = await Display.start({ monitors: [LEFT, RIGHT].map((m) => `${m.width}x${m.height}`) })));
  after(async () => display?.stop());

  it("open from the launch tab on the other monitor and fill it in full screen", limit, () =>
    withApp(display, async (app) => {
      const { driver } = app;
      await arrange(app);
      const byText = (text) => By.xpath(`//*[normalize-space(.)="${text}"]`);
      const click = async (locator, done, what) =>
        app.waitFor(async () => {
          if (await done()) return true;
          const [element] = await driver.findElements(locator);
          await element?.click().catch(() => {});
          return false;
        }, what);
      // The games list loads when shown: show it again after the data went in behind its back.
      await driver.findElement(By.css('nav [aria-label="Players"]')).click();
      await driver.findElement(By.css('nav [aria-label="Games"]')).click();
      const present = (css) => async () => (await driver.findElements(By.css(css))).length > 0;
      await click(By.xpath('//h3[normalize-space(.)="Pinball"]'), present('[role="tablist"]'), "the game's view");
      await driver.wait(until.elementLocated(byText("Update Player Points")), 20000);

      const controller = display.windows().find((w) => w.title === "Scorinda");
      assert.ok(controller.x < LEFT.width, `the controller on the left monitor: ${JSON.stringify(controller)}`);
      const before = await driver.getAllWindowHandles();
      // The preview may be redrawn between finding its button and clicking it: find it again then.
      await app.waitFor(
        () =>
          driver
            .findElement(By.css('[data-testid="display-preview"] button[aria-label="New display window"]'))
            .then((button) => button.click())
            .then(() => true, (e) => (e.name === "StaleElementReferenceError" ? false : Promise.reject(e))),
        "a click on the new display window button",
      );
      const handle = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => !before.includes(h)), "the display window");

      const board = () => display.windows().find((w) => w.title === TITLE);
      await app.waitFor(() => board()?.x >= LEFT.width, `the display window on the right monitor: ${JSON.stringify(display.windows())}`);
      const { x, width, height } = board();
      assert.ok(x + width <= LEFT.width + RIGHT.width, `within the right monitor: ${JSON.stringify(board())}`);
      assert.deepEqual([width, height], [1024, 800]);

      await driver.switchTo().window(handle);
      await app.waitFor(async () => (await driver.getCurrentUrl()).includes("/display"), "the move to /display");
      await waitForRows(app, ["Top Pinball", "Ada300", "Bo200", "", ""]);
      await app.waitFor(() => boardPixel(display) === "102030", "the board drawn on screen");
      // Both windows side by side, for the README.
      mkdirSync(join(buildDir, "e2e-screenshots"), { recursive: true });
      execFileSync("import", ["-window", "root", join(buildDir, "e2e-screenshots", "controller-and-display.png")], {
        env: { ...process.env, DISPLAY: display.name },
      });

      // Full screen fills the monitor the window is on, not the operator's.
      pressKey(display, TITLE, "F11");
      await app.waitFor(
        () => {
          const w = board();
          return w?.x === LEFT.width && w.y === 0 && w.width === RIGHT.width && w.height === RIGHT.height;
        },
        "the right monitor filled",
      );
      // The board, not the block above it, fills the screen.
      await app.waitFor(
        async () => (await driver.executeScript(`return document.querySelector('[data-testid="display-board"]').getBoundingClientRect().top`)) === 0,
        "the board at the top of the screen",
      );
      await app.waitFor(() => windowPixel(display, TITLE, 10, 10) === "552200", "the title row at the top of the screen");
      execFileSync("import", ["-window", "root", "-crop", `${RIGHT.width}x${RIGHT.height}+${LEFT.width}+0`, join(buildDir, "e2e-screenshots", "display-full-screen.png")], {
        env: { ...process.env, DISPLAY: display.name },
      });
      const still = display.windows().find((w) => w.title === "Scorinda");
      assert.ok(still.x < LEFT.width, "the controller stays where it was");
    }));

  it("go to a monitor without a full-screen board, else beside the controller; asked again, come forward", limit, () =>
    withApp(display, async (app) => {
      const { driver } = app;
      await arrange(app);
      const OTHER = "1326339588096000003";
      const r = await app.invoke("plugin:sql|execute", { db: DB, query: "insert into games (snowflake, name, data) values (?, 'Darts', '{}')", values: [OTHER] });
      assert.ok("ok" in r, r.err);
      await openDisplay(app, GAME);
      await waitForRows(app, ["Top Pinball", "Ada300", "Bo200", "", ""]);
      const find = (title) => display.windows().find((w) => w.title === title);
      await app.waitFor(() => find(TITLE)?.x >= LEFT.width, "the first board on the right monitor");
      pressKey(display, TITLE, "F11");
      await app.waitFor(() => find(TITLE)?.width === RIGHT.width, "the right monitor filled");

      // The right monitor shows a full-screen board: the next window goes beside the controller.
      await driver.switchTo().window(app.mainHandle);
      await openDisplay(app, OTHER);
      const second = await app.waitFor(() => find("Darts — Scorinda"), "the second board");
      const controller = find("Scorinda");
      // The left monitor is too narrow for both side by side: as far from the controller's left edge as it goes.
      assert.ok(second.x + second.width <= LEFT.width + 8 && second.x > controller.x, `on the left monitor, right of the controller's edge: ${JSON.stringify(display.windows())}`);
      const stillFull = find(TITLE);
      assert.deepEqual([stillFull.x, stillFull.width], [LEFT.width, RIGHT.width], "the full-screen board left alone");

      // Asked for the first game again: refused, and that window comes to the front.
      await driver.switchTo().window(app.mainHandle);
      const env = { ...process.env, DISPLAY: display.name };
      const active = () => execFileSync("xdotool", ["getactivewindow", "getwindowname"], { env }).toString().trim();
      execFileSync("xdotool", ["search", "--name", "^Scorinda$", "windowactivate", "--sync"], { env });
      assert.equal((await app.invoke("create_display_window", { game: GAME, width: 1024, height: 800 })).err, `a window with label \`display-${GAME}\` already exists`);
      await app.waitFor(() => active() === TITLE, "the open board brought to the front");
    }));

  it("come back after a restart on their monitor, full screen as they were; a deleted game's does not", limit, async () => {
    const saved = mkdtempSync(join(tmpdir(), "scorinda-venue-"));
    const OTHER = "1326339588096000003";
    const find = (title) => display.windows().find((w) => w.title === title);
    try {
      await withApp(display, async (app) => {
        const { driver } = app;
        await arrange(app);
        const run = async (query, values = []) => assert.ok("ok" in (await app.invoke("plugin:sql|execute", { db: DB, query, values })));
        await run("insert into games (snowflake, name, data) values (?, 'Darts', '{}')", [OTHER]);
        await openDisplay(app, GAME);
        await waitForRows(app, ["Top Pinball", "Ada300", "Bo200", "", ""]);
        await app.waitFor(() => find(TITLE)?.x >= LEFT.width, "the board on the right monitor");
        pressKey(display, TITLE, "F11");
        await app.waitFor(() => find(TITLE)?.width === RIGHT.width, "the right monitor filled");
        await driver.switchTo().window(app.mainHandle);
        await openDisplay(app, OTHER);
        await app.waitFor(() => find("Darts — Scorinda"), "the second board");
        await driver.switchTo().window(app.mainHandle);
        const remembered = async () =>
          (await app.invoke("plugin:sql|select", { db: DB, query: "select game, monitor, fullscreen from display_windows order by game", values: [] })).ok;
        let rows;
        await app.waitFor(async () => {
          rows = await remembered();
          const board = rows?.find((r) => r.game === GAME);
          return rows?.length === 2 && board?.fullscreen === 1 && board.monitor === "DUMMY1";
        }, "both windows remembered, the first full screen on the right monitor").catch((e) => {
          throw new Error(`${e.message}: ${JSON.stringify(rows)}`);
        });
        // Meanwhile, the second game goes.
        await run("delete from games where snowflake = ?", [OTHER]);
        const dir = dirname(app.dbFile);
        for (const file of readdirSync(dir)) if (file.startsWith("scorin.db")) copyFileSync(join(dir, file), join(saved, file));
      });
      const again = await App.start(display, {
        prepare: (app) => {
          mkdirSync(dirname(app.dbFile), { recursive: true });
          for (const file of readdirSync(saved)) copyFileSync(join(saved, file), join(dirname(app.dbFile), file));
        },
      });
      try {
        await again.waitFor(() => {
          const w = find(TITLE);
          return w?.x === LEFT.width && w.y === 0 && w.width === RIGHT.width && w.height === RIGHT.height;
        }, `the board back, full screen on the right monitor: ${JSON.stringify(display.windows())}`, 30000);
        await new Promise((r) => setTimeout(r, 1500));
        assert.equal(find("Darts — Scorinda"), undefined, "no window for the deleted game");
        assert.equal(display.windows().filter((w) => w.title === "Scorinda Display").length, 0, "no other window either");
      } finally {
        await again.stop();
      }
    } finally {
      rmSync(saved, { recursive: true, force: true });
    }
  });
});
