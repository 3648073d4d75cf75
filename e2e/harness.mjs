// Starts the real program under Xvfb (with openbox, so full screen works) and
// drives its web views through WebKitWebDriver. Everything started here is
// shut down again, also when a test fails.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Builder, WebElementPromise } from "selenium-webdriver";

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, "..");
export const buildDir = process.env.SCORINDA_BUILD_DIR ?? join(repo, "build");
export const binary = join(buildDir, "scorinda-e2e");

/** The rows of `query` on the database file as another program sees it (the sqlite3 tool). */
export function sqlite(file, query) {
  const out = execFileSync("sqlite3", ["-json", file, query]).toString().trim();
  return out === "" ? [] : JSON.parse(out);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

async function waitFor(check, what, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

function stopProcess(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((res) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
    child.once("exit", () => {
      clearTimeout(timer);
      res();
    });
    child.kill("SIGTERM");
  });
}

// WebKit's driver can report an element stale while it is still making the handle for a find, when
// the page redraws at that moment. The find itself is then simply asked again.
function lookAgainWhenStale(driver) {
  const retry = async (find) => {
    for (let attempt = 1; ; attempt++) {
      try {
        return await find();
      } catch (error) {
        if (error?.name !== "StaleElementReferenceError" || attempt >= 20) throw error;
        await sleep(50);
      }
    }
  };
  const findElements = driver.findElements.bind(driver);
  const findElement = driver.findElement.bind(driver);
  driver.findElements = (locator) => retry(() => findElements(locator));
  driver.findElement = (locator) => new WebElementPromise(driver, retry(() => findElement(locator)));
}

// One X display with a window manager for the whole test file.
export class Display {
  // `screen`: the size of the one monitor (Xvfb). `monitors`: sizes of several monitors side by
  // side, left to right, each one of the X server's standard modes. GTK finds monitors through
  // RandR outputs only, which Xvfb has one of, so these run on Xorg's dummy driver instead.
  static async start({ screen = "1920x1080x24", monitors } = {}) {
    const d = new Display();
    for (let n = 90 + Math.floor(Math.random() * 400); ; n++) {
      if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) {
        d.name = `:${n}`;
        break;
      }
    }
    if (monitors) await d.startDummy(monitors);
    else d.server = spawn("Xvfb", [d.name, "-screen", "0", screen, "-nolisten", "tcp"], { stdio: "ignore" });
    await waitFor(() => existsSync(`/tmp/.X11-unix/X${d.name.slice(1)}`), "the X server");
    if (monitors) d.arrange(monitors);
    d.wm = spawn("openbox", ["--sm-disable"], { stdio: "ignore", env: { ...process.env, DISPLAY: d.name } });
    await sleep(300);
    return d;
  }

  async startDummy(monitors) {
    const sizes = monitors.map((m) => m.split("x").map(Number));
    const width = sizes.reduce((sum, [w]) => sum + w, 0);
    const height = Math.max(...sizes.map(([, h]) => h));
    this.home = mkdtempSync(join(tmpdir(), "scorinda-xorg-"));
    const config = join(this.home, "xorg.conf");
    writeFileSync(
      config,
      `Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual ${width} ${height}
  EndSubSection
EndSection
`,
    );
    this.server = spawn(
      "/usr/lib/xorg/Xorg",
      [this.name, "-config", config, "-configdir", this.home, "-logfile", join(this.home, "log"), "-noreset", "-nolisten", "tcp"],
      { stdio: "ignore" },
    );
  }

  // Turns on one dummy output per monitor, left to right.
  arrange(monitors) {
    const env = { ...process.env, DISPLAY: this.name };
    const args = [];
    let x = 0;
    monitors.forEach((size, i) => {
      if (i > 0) execFileSync("xrandr", ["--addmode", `DUMMY${i}`, size], { env });
      args.push("--output", `DUMMY${i}`, "--mode", size, "--pos", `${x}x0`);
      x += Number(size.split("x")[0]);
    });
    execFileSync("xrandr", args, { env });
    // A full query makes the server look at its outputs again: until then a turned-on output can
    // still count as disconnected, and GTK leaves such monitors out.
    execFileSync("xrandr", ["--query"], { env });
    // The pointer starts on the first monitor, where new windows are placed.
    execFileSync("xdotool", ["mousemove", "20", "20"], { env });
  }

  // Top-level windows by title: [{ title, width, height, x, y }], x and y on the root window.
  windows() {
    const out = execFileSync("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: this.name } }).toString();
    const found = [];
    for (const line of out.split("\n")) {
      const m = line.match(/^\s*0x[0-9a-f]+ "([^"]*)": \(.*\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)/);
      if (m) found.push({ title: m[1], width: Number(m[2]), height: Number(m[3]), x: Number(m[4]), y: Number(m[5]) });
    }
    return found;
  }

  async stop() {
    await stopProcess(this.wm);
    await stopProcess(this.server);
    if (this.home) rmSync(this.home, { recursive: true, force: true });
  }
}

/**
 * The window's pixels as a base64 PNG. The program's windows draw without compositing layers, and
 * then WebKit's driver waits for the page's next drawing before it takes the picture: a page with
 * nothing changing would keep it waiting for ever. So a dot in the top left corner, one percent
 * opaque, changes for the few seconds the picture may take.
 */
export async function takeScreenshot(driver) {
  await driver.executeScript(() => {
    document.getElementById("e2e-redraw")?.remove();
    const dot = document.createElement("div");
    dot.id = "e2e-redraw";
    dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647;background:rgba(0,0,0,0.01)";
    document.documentElement.append(dot);
    let on = false;
    const timer = setInterval(() => (dot.style.background = (on = !on) ? "rgba(0,0,0,0.02)" : "rgba(0,0,0,0.01)"), 20);
    setTimeout(() => (clearInterval(timer), dot.remove()), 3000);
  });
  return driver.takeScreenshot();
}

// One running program with its own WebDriver and its own empty home.
export class App {
  // `recordExit`: start the program through a small wrapper that keeps its exit status
  // (WebDriver starts it, so it is not our child), for `exitStatus()`.
  // `prepare(app)` runs before the program starts, e.g. to put files in its config directory.
  static async start(display, { recordExit = false, prepare } = {}) {
    if (!existsSync(binary)) throw new Error(`${binary} is missing: build it first`);
    const app = new App();
    app.home = mkdtempSync(join(tmpdir(), "scorinda-e2e-"));
    app.configHome = join(app.home, "config");
    app.output = "";
    let program = binary;
    if (recordExit) {
      app.statusFile = join(app.home, "exit-status");
      program = join(app.home, "scorinda-recording-exit");
      writeFileSync(
        program,
        // The program's parent runs in a session of its own, so that it outlives this wrapper when
        // WebDriver ends the browser process it started, and still records the status.
        `#!/bin/sh\nsetsid sh -c '"$0" "$@"; echo $? > "${app.statusFile}"' "${binary}" "$@" &\n` +
          `inner=$!\ntrap 'kill -TERM -$inner' TERM\nwait $inner\n`,
        { mode: 0o755 },
      );
    }
    await prepare?.(app);
    const port = await freePort();
    app.driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: {
        ...process.env,
        DISPLAY: display.name,
        HOME: app.home,
        XDG_CONFIG_HOME: app.configHome,
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    app.driverProcess.stdout.on("data", (b) => (app.output += b.toString()));
    app.driverProcess.stderr.on("data", (b) => (app.output += b.toString()));
    try {
      await waitFor(async () => {
        try {
          const r = await fetch(`http://127.0.0.1:${port}/status`);
          return r.ok;
        } catch {
          return false;
        }
      }, "WebKitWebDriver");
      app.driver = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({
          browserName: "scorinda",
          "webkitgtk:browserOptions": { binary: program, args: [] },
        })
        .build();
      lookAgainWhenStale(app.driver);
      app.mainHandle = await app.driver.getWindowHandle();
    } catch (e) {
      await app.stop();
      throw new Error(`could not start the program: ${e.message}\n${app.output}`);
    }
    return app;
  }

  get dbFile() {
    return join(this.configHome, "scorda", "scorin.db");
  }

  // Calls window.shell.invoke in the current window; { ok } or { err }.
  async invoke(name, args) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.shell.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (err) => done({ err }));`,
      name,
      args,
    );
  }

  // The program WebDriver started (its only child process).
  programPid() {
    try {
      return Number(execFileSync("pgrep", ["-P", String(this.driverProcess.pid)]).toString().trim().split("\n")[0]);
    } catch {
      return undefined;
    }
  }

  // The program's exit status, once it has ended (only with `recordExit`).
  async exitStatus() {
    const text = await waitFor(() => existsSync(this.statusFile) && readFileSync(this.statusFile, "utf8"), `the exit status (${this.output})`);
    return Number(text.trim());
  }

  isAlive(pid) {
    try {
      const state = execFileSync("ps", ["-o", "stat=", "-p", String(pid)]).toString().trim();
      return state !== "" && !state.startsWith("Z");
    } catch {
      return false;
    }
  }

  // The header's title, "" while it is not drawn. WebKit's driver reads no text from an element
  // that hides its overflow, as the one-line title does, so the text comes from the page.
  async headerTitle() {
    return this.driver.executeScript(`const h1 = document.querySelector("header h1");
      const box = h1?.getBoundingClientRect();
      return box && box.width > 0 && box.height > 0 && getComputedStyle(h1).visibility === "visible" ? h1.textContent : "";`);
  }

  async waitFor(check, what, timeoutMs) {
    return waitFor(check, what, timeoutMs);
  }

  async screenshot(name) {
    await this.driver.executeAsyncScript(
      "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
    );
    const png = await takeScreenshot(this.driver);
    mkdirSync(join(buildDir, "e2e-screenshots"), { recursive: true });
    const file = join(buildDir, "e2e-screenshots", `${name}.png`);
    writeFileSync(file, Buffer.from(png, "base64"));
    return file;
  }

  async stop() {
    // Known before the driver goes: the program is its child.
    const program = this.driverProcess ? this.programPid() : undefined;
    try {
      if (this.driver) await this.driver.quit();
    } catch {
      // the program may already be gone
    }
    await stopProcess(this.driverProcess);
    // A session that lost its page (a crashed web process) may leave the program running.
    if (program && this.isAlive(program)) {
      try {
        process.kill(program, "SIGTERM");
      } catch {
        // ended meanwhile
      }
      await waitFor(() => !this.isAlive(program), "the program to end", 10000).catch(() => {
        try {
          process.kill(program, "SIGKILL");
        } catch {
          // ended meanwhile
        }
      });
    }
    // Its web processes may still be writing their last files for a moment.
    rmSync(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}
