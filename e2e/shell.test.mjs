import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createConnection } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { App, Display, buildDir } from "./harness.mjs";

// What the window shell lets a page do to its window and to the host, in the real program.
const limit = { timeout: 90_000 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

describe("a page's reach", () => {
  it("cannot close its window, neither the controller nor a display window", limit, () =>
    withApp(async (app) => {
      const { driver } = app;
      assert.deepEqual(await app.invoke("create_display_window", { game: "42", width: 320, height: 240 }), { ok: null });
      const handles = await app.waitFor(async () => {
        const h = await driver.getAllWindowHandles();
        return h.length === 2 && h;
      }, "the display window");
      for (const handle of handles) {
        await driver.switchTo().window(handle);
        await driver.executeScript("window.close(); self.close(); globalThis.close();");
      }
      await sleep(1000);
      assert.equal((await driver.getAllWindowHandles()).length, 2);
      assert.ok(display.windows().some((w) => w.title === "Scorinda Display"), "the display window is still on screen");
      assert.ok(display.windows().some((w) => w.title === "Scorinda"), "the controller is still on screen");
      assert.ok(!app.output.includes("Display window closed"), "no close was announced");
    }));

  it("has no message handler of its own, and a frame cannot post to the host", limit, () =>
    withApp(async (app) => {
      const { driver } = app;
      // Only the shell's isolated world holds the handler.
      assert.equal(await driver.executeScript("return typeof window.webkit?.messageHandlers?.shell"), "undefined");
      const violations = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const seen = [];
        document.addEventListener("securitypolicyviolation", (e) => seen.push(e.effectiveDirective));
        const post = "<script>try { webkit.messageHandlers.shell.postMessage(JSON.stringify({cmd: 'create_display_window', args: {width: 200, height: 200}})); } catch (e) {}</scr" + "ipt>";
        for (const sandbox of [null, "allow-scripts", "allow-scripts allow-same-origin"]) {
          const frame = document.createElement("iframe");
          if (sandbox) frame.setAttribute("sandbox", sandbox);
          frame.srcdoc = post;
          document.body.append(frame);
        }
        const plain = document.createElement("iframe");
        plain.src = "/index.html";
        document.body.append(plain);
        setTimeout(() => done(seen), 1500);`);
      assert.ok(violations.includes("frame-src"), `frames are refused by the page policy: ${JSON.stringify(violations)}`);
      assert.equal((await driver.getAllWindowHandles()).length, 1, "no frame reached the host");
      // The page itself still can.
      assert.deepEqual(await app.invoke("greet", { name: "top" }), { ok: "Hello, top! Welcome to Scorinda!" });
    }));

  it("is served with a policy of our own origin only, no frames and no plugins", limit, () =>
    withApp(async (app) => {
      const policy = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        fetch("/index.html").then((r) => done(r.headers.get("content-security-policy")), (e) => done(String(e)));`);
      for (const directive of ["default-src 'self'", "script-src 'self'", "frame-src 'none'", "object-src 'none'"]) {
        assert.ok(policy.includes(directive), `${directive} in ${policy}`);
      }
      // The controller still draws under it (its scripts and styles are our own).
      await app.waitFor(async () => app.driver.executeScript("return document.body.innerText.includes('SCORINDA')"), "the banner");
    }));

  it("cannot take the main frame off our origin, not even to about:blank", limit, () =>
    withApp(async (app) => {
      const { driver } = app;
      for (const target of ["about:blank", "data:text/html,<p>x</p>", "https://example.invalid/"]) {
        await driver.executeScript("location.href = arguments[0]", target);
        await sleep(500);
        assert.match(await driver.getCurrentUrl(), /^scorinda:\/\/localhost\//, target);
      }
      await driver.executeScript("location.href = '/viewer.html'");
      await app.waitFor(async () => (await driver.getCurrentUrl()) === "scorinda://localhost/viewer.html", "our own page");
      assert.equal(await driver.executeScript("return typeof window.shell.invoke"), "function");
    }));
});

describe("a second start", () => {
  // X window ids of top-level client windows by title, and the active one.
  const x = (args) => execFileSync(args[0], args.slice(1), { env: { ...process.env, DISPLAY: display.name } }).toString();
  const windowIds = (title) =>
    x(["xwininfo", "-root", "-tree"])
      .split("\n")
      .filter((line) => line.includes(`"${title}": (`))
      .map((line) => Number.parseInt(line.trim().split(" ")[0], 16));
  const activeWindow = () => Number.parseInt(x(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).split("#")[1], 16);

  it("brings the running controller to the front and ends with status 0", limit, () =>
    withApp(async (app) => {
      const { driver } = app;
      assert.deepEqual(await app.invoke("create_display_window", { width: 320, height: 240 }), { ok: null });
      const displayId = await app.waitFor(() => windowIds("Scorinda Display")[0], "the display window");
      const [controllerId] = windowIds("Scorinda");
      await app.waitFor(() => activeWindow() === displayId, "the display window to take the focus");

      // The program itself, as a user starts it again, for the same configuration directory.
      const started = Date.now();
      const second = spawnSync(join(buildDir, "scorinda"), [], {
        env: { ...process.env, DISPLAY: display.name, HOME: app.home, XDG_CONFIG_HOME: app.configHome },
        timeout: 30_000,
        encoding: "utf8",
      });
      assert.equal(second.status, 0, `second start: ${second.stderr}`);
      assert.ok(Date.now() - started < 15_000, "the second start ended at once");
      await app.waitFor(() => activeWindow() === controllerId, "the controller to come to the front");
      assert.equal(windowIds("Scorinda").length, 1, "no second controller window");
      assert.equal((await driver.getAllWindowHandles()).length, 2, "the running program kept its windows");
      assert.deepEqual(await app.invoke("greet", { name: "still one" }), { ok: "Hello, still one! Welcome to Scorinda!" });
    }));
});

describe("a second start after the controller was closed", () => {
  const x = (args) => execFileSync(args[0], args.slice(1), { env: { ...process.env, DISPLAY: display.name } }).toString();
  const windowIds = (title) =>
    x(["xwininfo", "-root", "-tree"])
      .split("\n")
      .filter((line) => line.includes(`"${title}": (`))
      .map((line) => Number.parseInt(line.trim().split(" ")[0], 16));
  const activeWindow = () => Number.parseInt(x(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).split("#")[1], 16);

  it("opens the controller again, as at start, in front of the boards that kept the program running", limit, () =>
    withApp(async (app) => {
      const { driver } = app;
      assert.deepEqual(await app.invoke("create_display_window", { width: 320, height: 240 }), { ok: null });
      const [board] = await app.waitFor(async () => {
        const h = await driver.getAllWindowHandles();
        return h.length === 2 && h.filter((handle) => handle !== app.mainHandle);
      }, "the display window");
      const displayId = await app.waitFor(() => windowIds("Scorinda Display")[0], "the display window on screen");
      // The operator closes the controller; the board stays, and so does the program.
      await driver.close();
      await driver.switchTo().window(board);
      await app.waitFor(() => windowIds("Scorinda").length === 0, "the controller gone from the screen");
      assert.ok(app.isAlive(app.programPid()), "the program runs on with its board");
      await app.waitFor(() => activeWindow() === displayId, "the board with the focus");

      const second = spawnSync(join(buildDir, "scorinda"), [], {
        env: { ...process.env, DISPLAY: display.name, HOME: app.home, XDG_CONFIG_HOME: app.configHome },
        timeout: 30_000,
        encoding: "utf8",
      });
      assert.equal(second.status, 0, `second start: ${second.stderr}`);
      const controllerId = await app.waitFor(() => windowIds("Scorinda")[0], "the controller back on screen");
      await app.waitFor(() => activeWindow() === controllerId, "the controller in front, not the board");
      assert.equal(windowIds("Scorinda Display").length, 1, "the board left as it was");

      // It is the controller as at start: window "main" at index.html, and it works.
      const handle = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== board), "its window handle");
      await driver.switchTo().window(handle);
      assert.equal(await driver.executeScript("return window.shell.label"), "main");
      assert.equal(new URL(await driver.getCurrentUrl()).pathname, "/index.html");
      await app.waitFor(async () => driver.executeScript("return document.body.innerText.includes('SCORINDA')"), "the controller's banner");
      assert.deepEqual(await app.invoke("greet", { name: "Søren" }), { ok: "Hello, Søren! Welcome to Scorinda!" });
      await app.screenshot("controller-after-second-start");
      // Started once more while it is open: that one comes forward, no second controller.
      const third = spawnSync(join(buildDir, "scorinda"), [], {
        env: { ...process.env, DISPLAY: display.name, HOME: app.home, XDG_CONFIG_HOME: app.configHome },
        timeout: 30_000,
        encoding: "utf8",
      });
      assert.equal(third.status, 0, `third start: ${third.stderr}`);
      await sleep(500);
      assert.equal(windowIds("Scorinda").length, 1, "one controller");
      assert.equal(activeWindow(), controllerId);
    }));
});

// The program started again as a user would, without blocking this process: its status and stderr.
function startAgain(env) {
  return new Promise((resolve) => {
    const child = spawn(join(buildDir, "scorinda"), [], { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (b) => (stderr += b.toString()));
    child.on("close", (status) => resolve({ status, stderr }));
  });
}

describe("the instance socket", () => {
  it("keeps answering page commands and later starts while idle and flooding clients sit on it", limit, () =>
    withApp(async (app) => {
      const socket = join(app.configHome, "scorda", "instance.sock");
      const idle = Array.from({ length: 10 }, () => createConnection(socket).on("error", () => {}));
      let flooding = true;
      const flooder = (async () => {
        while (flooding) {
          await new Promise((done) => {
            const s = createConnection(socket, () => s.end("x".repeat(1 << 16), done));
            s.on("error", done);
          });
        }
      })();
      try {
        for (let i = 0; i < 20; i++) {
          assert.deepEqual(await app.invoke("greet", { name: "Ève" }), { ok: "Hello, Ève! Welcome to Scorinda!" });
        }
        const second = await startAgain({ ...process.env, DISPLAY: display.name, HOME: app.home, XDG_CONFIG_HOME: app.configHome });
        assert.equal(second.status, 0, `second start: ${second.stderr}`);
        assert.deepEqual(await app.invoke("greet", { name: "Tom" }), { ok: "Hello, Tom! Welcome to Scorinda!" });
      } finally {
        flooding = false;
        await flooder;
        for (const s of idle) s.destroy();
      }
    }));

  it("a later start whose lock holder does not answer says so on stderr and fails", limit, async () => {
    const home = mkdtempSync(join(tmpdir(), "scorinda-e2e-lock-"));
    const dir = join(home, "config", "scorda");
    mkdirSync(dir, { recursive: true });
    const lock = join(dir, "instance.lock");
    // A process that holds the lock and listens to nobody.
    const holder = spawn("flock", ["-x", lock, "sleep", "120"], { stdio: "ignore", detached: true });
    try {
      const held = () => spawnSync("flock", ["-n", lock, "true"]).status !== 0;
      for (let i = 0; i < 100 && !held(); i++) await sleep(50);
      assert.ok(held(), "the lock is held");
      // No display: the message goes to stderr alone.
      const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, "config") };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const later = await startAgain(env);
      assert.notEqual(later.status, 0);
      assert.match(later.stderr, /Another Scorinda seems to be running but does not answer/);
      assert.ok(later.stderr.includes(lock), later.stderr);
    } finally {
      process.kill(-holder.pid);  // flock and its sleep
      rmSync(home, { recursive: true, force: true });
    }
  });
});
