// The program's memory with many viewers on the network: 1000 scores entered one at a time into a
// game of 1000 players while 1 viewer, then 64 viewers (8 from each of 8 addresses) follow its
// board; the anonymous memory the program gained over each run, 64 viewers against 1 (goal ≤ 1.1).
// Each viewer reads as it comes, like a browser.
//   node bench/network/viewers_memory.mjs        (needs build/scorinda-e2e)
import { readFileSync } from "node:fs";
import { request } from "node:http";
import { By, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, Display } from "../../e2e/harness.mjs";

const PORT = 18790;
const DB = "sqlite:scorin.db";
const GAME = "1326339588096000001";
const PLAYERS = 1000;
const SCORES = 1000;

// Anonymous memory of a process, in KiB.
const anonymous = (pid) => Number(/^Anonymous:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function run(display, viewers) {
  const app = await App.start(display);
  const streams = [];
  try {
    await app.driver.wait(until.elementLocated(By.css("#root *")), 30000);
    const sql = async (query, values = []) => {
      const r = await app.invoke("plugin:sql|execute", { db: DB, query, values });
      if (!("ok" in r)) throw new Error(`${query}: ${r.err}`);
    };
    await sql("insert into games (snowflake, name, data) values (?, 'Pinball', ?)", [GAME, JSON.stringify({ displays: [{ title: "Pinball", rows: 10 }] })]);
    await sql(
      `with recursive n(i) as (select 1 union all select i + 1 from n where i < ${PLAYERS}) ` +
        "insert into players (snowflake, name, data) select 1326339588097000000 + i, 'Player ' || i, '{}' from n",
    );
    const on = await app.invoke("network_set", { enabled: true, address: "127.0.0.1", port: PORT });
    if (!on.ok?.enabled) throw new Error(`the board server did not start: ${JSON.stringify(on)}`);
    const { ok: link } = await app.invoke("board_link", { game: GAME, renew: false });
    let boards = 0;
    for (let i = 0; i < viewers; i++) {
      const req = request({ host: "127.0.0.1", port: PORT, path: `${link.path}/events`, localAddress: `127.4.0.${1 + Math.floor(i / 8)}` }, (res) =>
        res.on("data", (chunk) => (boards += String(chunk).split("event: board").length - 1)),
      );
      req.on("error", () => {});
      req.end();
      streams.push(req);
    }
    await app.waitFor(async () => (await app.invoke("network_state", {})).ok.viewers.length === viewers, `${viewers} viewers`);
    const pid = app.programPid();
    await sleep(1000);
    const before = anonymous(pid);
    for (let i = 0; i < SCORES; i++)
      await sql("insert into scores (snowflake, player, game, unit, amount) values (?, ?, ?, 'points', ?)", [
        String(1326339588098000000n + BigInt(i)),
        String(1326339588097000001n + BigInt(i % PLAYERS)),
        GAME,
        (i * 7919) % 100000,
      ]);
    await sleep(2000);
    const after = anonymous(pid);
    return { before, after, boards };
  } finally {
    for (const req of streams) req.destroy();
    await app.stop();
  }
}

const display = await Display.start();
let status = 0;
try {
  const one = await run(display, 1);
  const many = await run(display, 64);
  const mib = (kib) => (kib / 1024).toFixed(1);
  console.log(`1 viewer:   anonymous memory ${mib(one.before)} → ${mib(one.after)} MiB over ${SCORES} scores (${one.boards} boards received)`);
  console.log(`64 viewers: anonymous memory ${mib(many.before)} → ${mib(many.after)} MiB over ${SCORES} scores (${many.boards} boards received)`);
  const ratio = many.after / one.after;
  console.log(`Ratio of the program's anonymous memory, 64 viewers to 1: ${ratio.toFixed(3)} (goal ≤ 1.1)`);
  if (!(ratio <= 1.1)) status = 1;
} catch (e) {
  console.error(e);
  status = 1;
} finally {
  await display.stop();
}
process.exit(status);
