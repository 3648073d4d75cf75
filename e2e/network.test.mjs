// Boards on the network: the program's board server over loopback only, driven by the controller's
// own host commands; a real browser (Debian's Chromium, when installed) shows the board.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { connect, createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { request } from "node:http";
import { after, before, describe, it } from "node:test";
import { Builder, By, until } from "selenium-webdriver";
import chrome from "selenium-webdriver/chrome.js";
import { App, buildDir, Display } from "./harness.mjs";

const DB = "sqlite:scorin.db";
const GAME = "1326339588096000100";
const PLAYERS = [
  ["1326339588096000201", "Ève Dubois"],
  ["1326339588096000202", "Maximilian Alexander von Hohenberg-Schillingsfürst"],
  ["1326339588096000203", "Łukasz Nowak"],
];

let display;
before(async () => {
  display = await Display.start();
});
after(async () => {
  await display?.stop();
});

// One request on loopback; the answer's status, headers and body (bounded in time).
function get(port, path, { method = "GET", headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: "127.0.0.1", port, path, method, headers, timeout: 5000 }, (res) => {
      let text = "";
      res.on("data", (chunk) => (text += chunk));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
    });
    req.on("timeout", () => req.destroy(new Error("timed out")));
    req.on("error", reject);
    if (body) req.write(body);
    req.end();
  });
}

// Follows an event stream: the "board" events as they come (their data's text in `texts`), and
// whether the server ended it.
function follow(port, path) {
  const stream = { events: [], texts: [], ended: false, status: 0 };
  stream.req = request({ host: "127.0.0.1", port, path }, (res) => {
    stream.status = res.statusCode;
    let buffer = "";
    res.on("data", (chunk) => {
      buffer += chunk;
      let end;
      while ((end = buffer.indexOf("\n\n")) >= 0) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        const data = block.split("\n").filter((l) => l.startsWith("data: ")).map((l) => l.slice(6)).join("\n");
        if (block.includes("event: board")) {
          stream.texts.push(data);
          stream.events.push(JSON.parse(data));
        }
      }
    });
    res.on("end", () => (stream.ended = true));
    res.on("error", () => (stream.ended = true));
  });
  stream.req.on("error", () => (stream.ended = true));
  stream.req.end();
  return stream;
}

const PORT = 18787;

describe("boards on the network", () => {
  it("serves a board page and its live rows by link only, refuses the rest, and stops at once", { timeout: 180000 }, async () => {
    const app = await App.start(display);
    try {
      await app.driver.wait(until.elementLocated(By.css("#root *")), 20000);
      const run = async (query, values = []) => {
        const r = await app.invoke("plugin:sql|execute", { db: DB, query, values });
        assert.ok("ok" in r, `${query}: ${r.err}`);
      };
      await run("insert into games (snowflake, name, data) values (?, 'Pinball', ?)", [GAME, JSON.stringify({ displays: [{ title: "Top Pinball", rows: 4 }] })]);
      for (const [sf, name] of PLAYERS) await run("insert into players (snowflake, name, data) values (?, ?, '{}')", [sf, name]);
      await run("insert into scores (snowflake, player, game, unit, amount) values ('1326339588096000301', ?, ?, 'points', 300)", [PLAYERS[0][0], GAME]);

      // Off by default: nothing listens.
      const first = await app.invoke("network_state", {});
      assert.equal(first.ok.enabled, false);
      await assert.rejects(get(PORT, "/"));

      const on = await app.invoke("network_set", { enabled: true, address: "127.0.0.1", port: PORT });
      assert.equal(on.ok.enabled, true, JSON.stringify(on));
      const { ok: link } = await app.invoke("board_link", { game: GAME, renew: false });
      assert.match(link.path, /^\/b\/[0-9a-f]{32}$/);

      const page = await get(PORT, link.path);
      assert.equal(page.status, 200);
      assert.match(page.headers["content-security-policy"], /default-src 'self'/);
      assert.equal(page.headers["x-content-type-options"], "nosniff");
      assert.equal(page.headers["referrer-policy"], "no-referrer");
      assert.equal(page.headers["access-control-allow-origin"], undefined);
      const scripts = [...page.body.matchAll(/(?:src|href)="(\/assets\/[^"]+)"/g)].map((m) => m[1]);
      assert.ok(scripts.length > 0);
      for (const asset of scripts) assert.equal((await get(PORT, asset)).status, 200, asset);

      for (const [path, options, status] of [
        [link.path.replace(/.$/, (c) => (c === "0" ? "1" : "0")), {}, 404],
        ["/b/" + "0".repeat(32) + "/events", {}, 404],
        ["/", {}, 404],
        ["/index.html", {}, 404],
        [link.path, { method: "POST", body: "x" }, 405],
        [link.path, { method: "PUT", body: "x" }, 405],
        [link.path, { method: "DELETE" }, 405],
        [link.path, { headers: { "X-Big": "a".repeat(9000) } }, 431],
      ]) {
        const answer = await get(PORT, path, options);
        assert.equal(answer.status, status, `${options.method ?? "GET"} ${path.slice(0, 60)}`);
        assert.doesNotMatch(answer.body, /Pinball|Ève/);
      }

      // The stream carries the game's rows, then new ones when a score comes in.
      const stream = follow(PORT, `${link.path}/events`);
      await app.waitFor(async () => stream.events.length > 0, "the first rows");
      // Exactly what the board draws, and nothing of the records behind it.
      assert.deepEqual(Object.keys(stream.events[0]), ["title", "colors", "rowCount", "options", "rows"]);
      assert.equal(stream.events[0].title, "Top Pinball");
      assert.equal(stream.events[0].rowCount, 4);
      assert.deepEqual(stream.events[0].rows, [{ place: 1, name: "Ève Dubois", score: 300 }]);
      for (const hidden of [GAME, PLAYERS[0][0], "1326339588096000301", "points", "created"])
        assert.ok(!stream.texts[0].includes(hidden), hidden);
      const viewers = await app.invoke("network_state", {});
      assert.equal(viewers.ok.viewers.length, 1);
      assert.equal(viewers.ok.viewers[0].address, "127.0.0.1");
      // A change that leaves the board as it was sends nothing.
      await run("insert into players (snowflake, name, data) values ('1326339588096000299', 'Zoë Quiet', '{}')");
      await run("update games set description = 'changed' where snowflake = ?", [GAME]);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.equal(stream.events.length, 1, JSON.stringify(stream.events));
      await run("insert into scores (snowflake, player, game, unit, amount) values ('1326339588096000302', ?, ?, 'points', 700)", [PLAYERS[1][0], GAME]);
      await app.waitFor(async () => stream.events.length > 1, "the new rows");
      assert.equal(stream.events.length, 2);
      assert.deepEqual(stream.events.at(-1).rows.map((row) => row.score), [700, 300]);

      // Turning it off ends the stream at once and nothing listens.
      await app.invoke("network_set", { enabled: false, address: "127.0.0.1", port: PORT });
      await app.waitFor(async () => stream.ended, "the stream to end");
      await assert.rejects(get(PORT, link.path));

      // A new link drops the old one's viewers; the old link answers 404.
      await app.invoke("network_set", { enabled: true, address: "127.0.0.1", port: PORT });
      const again = follow(PORT, `${link.path}/events`);
      await app.waitFor(async () => again.events.length > 0, "rows on the old link");
      const { ok: renewed } = await app.invoke("board_link", { game: GAME, renew: true });
      assert.notEqual(renewed.path, link.path);
      await app.waitFor(async () => again.ended, "the old link's viewer to be dropped");
      assert.equal((await get(PORT, link.path)).status, 404);
      assert.equal((await get(PORT, renewed.path)).status, 200);
      await app.invoke("network_set", { enabled: false, address: "127.0.0.1", port: PORT });
    } catch (e) {
      e.message += `\n--- program output ---\n${app.output}`;
      throw e;
    } finally {
      await app.stop();
    }
  });

  it("comes back on at start as it was left, says a port taken, and frees a closed viewer's slot at once", { timeout: 180000 }, async () => {
    const kept = mkdtempSync(join(tmpdir(), "scorinda-network-kept-"));
    let app = await App.start(display);
    let taken;
    try {
      await app.driver.wait(until.elementLocated(By.css("#root *")), 20000);
      await app.invoke("plugin:sql|execute", { db: DB, query: "insert into games (snowflake, name, data) values (?, 'Pinball', '{}')", values: [GAME] });
      // A port another program holds: said, not silent, and nothing claims to be on.
      taken = createServer().listen(PORT + 1, "127.0.0.1");
      await new Promise((resolve) => taken.once("listening", resolve));
      const refused = await app.invoke("network_set", { enabled: true, address: "127.0.0.1", port: PORT + 1 });
      assert.equal(refused.ok.enabled, false);
      assert.match(refused.ok.failure, /port 18788.*in use/i);
      // Read from the page: WebKit's driver reads no text from an element that clips its overflow.
      const headerLine = () => app.driver.executeScript(`return document.querySelector('[data-testid="network-line"]')?.textContent ?? ""`);
      await app.waitFor(async () => /in use/i.test(await headerLine()), "the header's line to say the port is taken");

      const on = await app.invoke("network_set", { enabled: true, address: "127.0.0.1", port: PORT });
      assert.equal(on.ok.enabled, true, JSON.stringify(on));
      const { ok: link } = await app.invoke("board_link", { game: GAME, renew: false });
      // A viewer that goes away leaves at once, with nothing sent to it meanwhile.
      const viewer = follow(PORT, `${link.path}/events`);
      await app.waitFor(async () => (await app.invoke("network_state", {})).ok.viewers.length === 1, "the viewer");
      viewer.req.destroy();
      const left = Date.now();
      await app.waitFor(async () => (await app.invoke("network_state", {})).ok.viewers.length === 0, "the viewer to leave", 5000);
      assert.ok(Date.now() - left < 2000, `left after ${Date.now() - left} ms`);

      // The program ends with the switch on; the next start finds it on, with its line in the header.
      for (const suffix of ["", "-wal", "-shm"]) if (existsSync(app.dbFile + suffix)) copyFileSync(app.dbFile + suffix, join(kept, `scorin.db${suffix}`));
      await app.stop();
      app = await App.start(display, {
        prepare: (next) => {
          mkdirSync(join(next.configHome, "scorda"), { recursive: true });
          for (const suffix of ["", "-wal", "-shm"]) if (existsSync(join(kept, `scorin.db${suffix}`))) copyFileSync(join(kept, `scorin.db${suffix}`), next.dbFile + suffix);
        },
      });
      await app.waitFor(async () => (await get(PORT, link.path).catch(() => ({ status: 0 }))).status === 200, "the board after the restart", 20000);
      await app.waitFor(async () => /on, port 18787/.test(await headerLine()), "the header to say it is on");
      await app.screenshot("network-on-at-start").catch(() => {});
      await app.invoke("network_set", { enabled: false, address: "127.0.0.1", port: PORT });
      await app.waitFor(async () => (await headerLine()) === "", "the line to go");
    } catch (e) {
      e.message += `\n--- program output ---\n${app.output}`;
      throw e;
    } finally {
      taken?.close();
      await app.stop();
      rmSync(kept, { recursive: true, force: true });
    }
  });

  it("holds against silent connections and a slowloris, and answers at once when they are gone", { timeout: 180000 }, async () => {
    const app = await App.start(display);
    const sockets = [];
    try {
      await app.driver.wait(until.elementLocated(By.css("#root *")), 20000);
      await app.invoke("plugin:sql|execute", { db: DB, query: "insert into games (snowflake, name, data) values (?, 'Pinball', '{}')", values: [GAME] });
      await app.invoke("network_set", { enabled: true, address: "127.0.0.1", port: PORT });
      const { ok: link } = await app.invoke("board_link", { game: GAME, renew: false });
      const open = (from) =>
        new Promise((resolve) => {
          const socket = connect({ host: "127.0.0.1", port: PORT, localAddress: from });
          socket.on("error", () => {});
          socket.once("connect", () => resolve(socket));
          socket.once("close", () => resolve(socket));
          sockets.push(socket);
        });
      // 300 silent connections from 30 addresses (10 each: 2 over the cap per address), and a
      // slowloris of 40 sending a header byte every 200 ms.
      for (let a = 0; a < 30; a++) await Promise.all(Array.from({ length: 10 }, () => open(`127.0.1.${a + 1}`)));
      const slow = await Promise.all(Array.from({ length: 40 }, (_, i) => open(`127.0.2.${1 + (i % 5)}`)));
      const drip = setInterval(() => {
        for (const socket of slow) if (!socket.destroyed) socket.write("X");
      }, 200);
      slow.forEach((socket) => socket.write("GET /b/x HTTP/1.1\r\nHost: x\r\nX-Slow: "));
      try {
        // The board and the controller keep answering meanwhile.
        const viewer = follow(PORT, `${link.path}/events`);
        await app.waitFor(async () => viewer.events.length > 0, "a viewer's board during the flood");
        assert.equal((await get(PORT, link.path)).status, 200);
        assert.equal((await app.invoke("network_state", {})).ok.enabled, true);
        viewer.req.destroy();
      } finally {
        clearInterval(drip);
      }
      for (const socket of sockets) socket.destroy();
      const gone = Date.now();
      await app.waitFor(async () => (await get(PORT, link.path).catch(() => ({ status: 0 }))).status === 200, "the board once they are gone", 1000);
      assert.ok(Date.now() - gone <= 1000);
      const state = await app.invoke("network_state", {});
      assert.equal(state.ok.failure, "");
      // Refusals are summed up, not written one by one.
      assert.ok((app.output.match(/Web server: /g) ?? []).length <= 2, app.output);
    } catch (e) {
      e.message += `\n--- program output ---\n${app.output}`;
      throw e;
    } finally {
      for (const socket of sockets) socket.destroy();
      await app.stop();
    }
  });

  // Debian's Chromium, headless, with a profile of its own and no traffic of its own.
  async function chromium() {
    const profile = mkdtempSync(join(tmpdir(), "scorinda-chromium-"));
    const options = new chrome.Options()
      .setChromeBinaryPath("/usr/bin/chromium")
      .addArguments("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
        "--disable-sync", "--no-first-run", `--user-data-dir=${profile}`, "--window-size=900,700");
    process.env.SE_OFFLINE = "true";
    const driver = await new Builder().forBrowser("chrome").setChromeOptions(options)
      .setChromeService(new chrome.ServiceBuilder("/usr/bin/chromedriver")).build();
    return { driver, stop: async () => { await driver.quit().catch(() => {}); rmSync(profile, { recursive: true, force: true }); } };
  }

  const boardRows = (driver, scope) =>
    driver.executeScript(
      `const t = document.querySelector('${scope} [data-testid="high-score-table"]');
       return t ? [...t.children].map((r) => r.textContent) : null;`,
    );

  it("Chromium shows the same rows as the display window, and a score entered in the controller", { timeout: 240000, skip: !existsSync("/usr/bin/chromedriver") && "chromium-driver is not installed" }, async () => {
    const app = await App.start(display);
    const browser = await chromium();
    try {
      await app.driver.wait(until.elementLocated(By.css("#root *")), 20000);
      const run = async (query, values = []) => {
        const r = await app.invoke("plugin:sql|execute", { db: DB, query, values });
        assert.ok("ok" in r, `${query}: ${r.err}`);
      };
      await run("insert into games (snowflake, name, data) values (?, 'Pinball', ?)", [GAME, JSON.stringify({ displays: [{ title: "Top Pinball", rows: 4 }] })]);
      for (const [sf, name] of PLAYERS) await run("insert into players (snowflake, name, data) values (?, ?, '{}')", [sf, name]);
      await run("insert into scores (snowflake, player, game, unit, amount) values ('1326339588096000301', ?, ?, 'points', 300)", [PLAYERS[0][0], GAME]);
      await run("insert into scores (snowflake, player, game, unit, amount) values ('1326339588096000302', ?, ?, 'points', 1200)", [PLAYERS[1][0], GAME]);
      await app.invoke("network_set", { enabled: true, address: "127.0.0.1", port: PORT });
      const { ok: link } = await app.invoke("board_link", { game: GAME, renew: false });

      const controller = await app.driver.getWindowHandle();
      const handles = await app.driver.getAllWindowHandles();
      assert.deepEqual(await app.invoke("create_display_window", { game: GAME, width: 800, height: 600 }), { ok: null });
      const shown = await app.waitFor(async () => (await app.driver.getAllWindowHandles()).find((h) => !handles.includes(h)), "the display window");

      await browser.driver.get(`http://127.0.0.1:${PORT}${link.path}`);
      // The same rows in both, as the display window draws them.
      const same = async (what, wanted) => {
        let shownRows, browserRows;
        await app
          .waitFor(async () => {
            await app.driver.switchTo().window(shown);
            shownRows = await boardRows(app.driver, '[data-testid="display-board"]');
            browserRows = await boardRows(browser.driver, "");
            return JSON.stringify(shownRows) === JSON.stringify(browserRows) && wanted.every((text, i) => shownRows?.[i + 1]?.includes(text));
          }, what)
          .catch((failure) => {
            // The rows last seen, not those before the first look.
            throw new Error(`${failure.message}: display ${JSON.stringify(shownRows)}, Chromium ${JSON.stringify(browserRows)}`);
          });
        await app.driver.switchTo().window(controller);
        return shownRows;
      };
      const rowsBefore = await same("the rows", ["Maximilian Alexander von Hohenberg-Schillingsfürst", "Ève Dubois"]);
      assert.equal(rowsBefore[0], "Top Pinball");

      // A score written by the controller reaches the browser.
      await run("insert into scores (snowflake, player, game, unit, amount) values ('1326339588096000303', ?, ?, 'points', 800)", [PLAYERS[2][0], GAME]);
      await same("the new score", ["Maximilian Alexander von Hohenberg-Schillingsfürst", "Łukasz Nowak", "Ève Dubois"]);
      mkdirSync(join(buildDir, "e2e-screenshots"), { recursive: true });
      writeFileSync(join(buildDir, "e2e-screenshots", "network-board-chromium.png"), await browser.driver.takeScreenshot(), "base64");

      // The operator's road: the game, Options, "Boards on the network…": the switch is on, the
      // link and its QR code are shown with the viewer.
      const find = (locator) => app.driver.wait(until.elementLocated(locator), 15000);
      // The games list was drawn before the game was written behind it.
      await app.driver.navigate().refresh();
      await app.waitFor(async () => {
        try {
          await (await find(By.xpath("//*[normalize-space(.)='Pinball']"))).click();
          await (await find(By.xpath("//*[normalize-space(.)='Options']"))).click();
          await (await find(By.xpath("//*[@role='menuitem'][contains(., 'Boards on the network')]"))).click();
          return true;
        } catch {
          return false;
        }
      }, "the network dialog");
      const shownLink = await find(By.css('[data-testid="board-link"]'));
      await app.waitFor(async () => (await shownLink.getText()) === `http://127.0.0.1:${PORT}${link.path}`, "the link in the dialog");
      assert.equal(await (await find(By.css('[role="switch"]'))).isSelected(), true);
      await find(By.css('[data-testid="board-qr"]'));
      await app.waitFor(async () => (await (await find(By.css('[data-testid="network-viewers"]'))).getText()).includes("127.0.0.1 · Pinball"), "the viewer listed");
      await app.screenshot("network-board-controller").catch(() => {});

      // Off: the browser's page says it lost its server, in view over the rows it still shows.
      await app.invoke("network_set", { enabled: false, address: "127.0.0.1", port: PORT });
      const offline = await browser.driver.wait(until.elementLocated(By.css('[data-testid="board-offline"]')), 10000);
      assert.equal(await offline.getText(), "Reconnecting…");
      const placed = await browser.driver.executeScript(`const box = arguments[0].getBoundingClientRect();
        return { inside: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth && box.width > 0,
                 position: getComputedStyle(arguments[0]).position,
                 scrolls: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth };`, offline);
      assert.deepEqual(placed, { inside: true, position: "fixed", scrolls: false });
      writeFileSync(join(buildDir, "e2e-screenshots", "network-board-reconnecting.png"), await browser.driver.takeScreenshot(), "base64");
      // On again: the page comes back by itself.
      await app.invoke("network_set", { enabled: true, address: "127.0.0.1", port: PORT });
      await app.waitFor(async () => (await browser.driver.findElements(By.css('[data-testid="board-offline"]'))).length === 0, "the page to reconnect", 30000);
      await app.invoke("network_set", { enabled: false, address: "127.0.0.1", port: PORT });
    } catch (e) {
      await app.screenshot("network-failure").catch(() => {});
      e.message += `\n--- program output ---\n${app.output}`;
      throw e;
    } finally {
      await browser.stop();
      await app.stop();
    }
  });
});
