// The board server under a night's abuse, on loopback only: 2000 silent connections (8 from each
// of 250 addresses, the most one address may hold) and a slowloris of 200 dripping a header byte
// every second, then a flood of 404 requests; meanwhile a viewer follows its board and the
// controller's command round trip is measured against the same round trip with the server idle
// (goal: median ≤ 3× idle). The flood comes from a process of its own, and is also aimed at a
// bare server in another process: the round trip then is what the machine's load alone costs.
// Then everything closes and the board must answer within a second.
//   node bench/network/soak.mjs        (needs build/scorinda-e2e)
import { spawn } from "node:child_process";
import { connect } from "node:net";
import { request } from "node:http";
import { By, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, Display } from "../../e2e/harness.mjs";

const PORT = 18789;
const DB = "sqlite:scorin.db";
const GAME = "1326339588096000001";
const SILENT = 2000;
const SLOW = 200;
const FLOOD_PER_SECOND = 3000;
const ROUNDS = 60;

// The flood's own process: argv port, rate; prints what it sent and what was answered on SIGINT.
const FLOOD = `
const http = require("node:http");
const [port, rate] = process.argv.slice(1).map(Number);
let sent = 0, answered = 0;
const start = Date.now();
setInterval(() => {
  for (let i = 0; i < rate / 100; i++) {
    const from = "127.3." + (Math.floor(sent / 250) % 250) + "." + (1 + (sent % 250));
    sent++;
    const req = http.request({ host: "127.0.0.1", port, path: "/nothing", localAddress: from, agent: false }, (res) => {
      res.resume();
      res.on("end", () => answered++);
    });
    req.on("error", () => {});
    req.end();
  }
}, 10);
process.on("SIGINT", () => {
  const s = (Date.now() - start) / 1000;
  console.log(Math.round(sent / s) + " sent/s, " + Math.round(answered / s) + " answered/s");
  process.exit(0);
});`;

// A bare server answering 404 and closing, in a process of its own: prints its port.
const BARE = `
const server = require("node:http").createServer((req, res) => { res.writeHead(404, { Connection: "close" }); res.end("Not Found\\n"); });
server.listen(0, "127.0.0.1", () => console.log(server.address().port));`;

const quartiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => {
    const i = (s.length - 1) * q;
    return s[Math.floor(i)] + (s[Math.ceil(i)] - s[Math.floor(i)]) * (i - Math.floor(i));
  };
  return [at(0.25), at(0.5), at(0.75)];
};
const show = (q) => `${q[1].toFixed(2)} ms (quartiles ${q[0].toFixed(2)}–${q[2].toFixed(2)})`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function get(path) {
  return new Promise((resolve) => {
    const req = request({ host: "127.0.0.1", port: PORT, path, timeout: 5000 }, (res) => {
      res.resume();
      res.on("end", () => resolve(res.statusCode));
    });
    req.on("timeout", () => req.destroy());
    req.on("error", () => resolve(0));
    req.end();
  });
}

const display = await Display.start();
let app;
let status = 0;
const sockets = [];
try {
  app = await App.start(display);
  await app.driver.wait(until.elementLocated(By.css("#root *")), 30000);
  const r = await app.invoke("plugin:sql|execute", { db: DB, query: "insert into games (snowflake, name, data) values (?, 'Pinball', '{}')", values: [GAME] });
  if (!("ok" in r)) throw new Error(r.err);
  const on = await app.invoke("network_set", { enabled: true, address: "127.0.0.1", port: PORT });
  if (!on.ok?.enabled) throw new Error(`the board server did not start: ${JSON.stringify(on)}`);
  const { ok: link } = await app.invoke("board_link", { game: GAME, renew: false });

  // The controller's command round trip: a host command answered on the window thread.
  const roundTrips = async () => {
    const times = [];
    for (let i = 0; i < ROUNDS; i++) {
      const start = performance.now();
      await app.invoke("greet", { name: "Ève" });
      times.push(performance.now() - start);
      await sleep(20);
    }
    return quartiles(times);
  };
  const idle = await roundTrips();

  // A viewer that keeps its stream.
  let boards = 0;
  const viewer = request({ host: "127.0.0.1", port: PORT, path: `${link.path}/events` }, (res) => res.on("data", (chunk) => (boards += String(chunk).split("event: board").length - 1)));
  viewer.on("error", () => {});
  viewer.end();

  const open = (from) =>
    new Promise((resolve) => {
      const socket = connect({ host: "127.0.0.1", port: PORT, localAddress: from });
      socket.on("error", () => {});
      socket.once("connect", () => resolve(socket));
      socket.once("close", () => resolve(socket));
      sockets.push(socket);
    });
  for (let a = 0; a < SILENT / 8; a++) await Promise.all(Array.from({ length: 8 }, () => open(`127.1.${1 + Math.floor(a / 200)}.${1 + (a % 200)}`)));
  const slow = await Promise.all(Array.from({ length: SLOW }, (_, i) => open(`127.2.0.${1 + Math.floor(i / 8)}`)));
  slow.forEach((socket) => socket.write("GET /b/x HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  const drip = setInterval(() => slow.forEach((socket) => socket.destroyed || socket.write("x")), 1000);
  const held = (await app.invoke("network_state", {})).ok;
  const duringSoak = await roundTrips();
  const boardStatus = await get(link.path);
  clearInterval(drip);

  // A flood of requests for what does not exist, from many addresses, at a steady rate, sent by a
  // process of its own (this one times the round trips).
  const flood = (port) =>
    spawn(process.execPath, ["-e", FLOOD, String(port), String(FLOOD_PER_SECOND)], { stdio: ["ignore", "pipe", "inherit"] });
  const during = async (port) => {
    const child = flood(port);
    let report = "";
    child.stdout.on("data", (chunk) => (report += chunk));
    await sleep(500);
    const times = await roundTrips();
    child.kill("SIGINT");
    await new Promise((resolve) => child.once("exit", resolve));
    return { times, report: report.trim() };
  };
  const flooded = await during(PORT);
  const bare = spawn(process.execPath, ["-e", BARE], { stdio: ["ignore", "pipe", "inherit"] });
  const barePort = Number(await new Promise((resolve) => bare.stdout.once("data", resolve)));
  const floor = await during(barePort);
  bare.kill();

  for (const socket of sockets) socket.destroy();
  viewer.destroy();
  const closedAt = performance.now();
  let recovered = Infinity;
  while (performance.now() - closedAt < 5000) {
    if ((await get(link.path)) === 200) {
      recovered = performance.now() - closedAt;
      break;
    }
    await sleep(10);
  }
  const after = (await app.invoke("network_state", {})).ok;

  console.log(`Controller round trip, server idle:            ${show(idle)}`);
  console.log(`  with ${SILENT} silent + ${SLOW} slowloris connections: ${show(duringSoak)}  ratio ${(duringSoak[1] / idle[1]).toFixed(2)} (goal ≤ 3)`);
  console.log(`  with ~${FLOOD_PER_SECOND} requests/s of 404s:          ${show(flooded.times)}  ratio ${(flooded.times[1] / idle[1]).toFixed(2)} (goal ≤ 3)  [${flooded.report}]`);
  console.log(`  the same flood at a bare server elsewhere:  ${show(floor.times)}  ratio ${(floor.times[1] / idle[1]).toFixed(2)}  [${floor.report}]`);
  console.log(`During the soak: board page ${boardStatus}, viewer got ${boards} board(s), failure "${held.failure}"`);
  console.log(`After everything closed: the board answered in ${recovered.toFixed(0)} ms (goal ≤ 1000), failure "${after.failure}"`);
  const refusals = (app.output.match(/Web server: /g) ?? []).length;
  console.log(`Log lines about refusals: ${refusals}`);
  if (!(duringSoak[1] <= 3 * idle[1] && flooded.times[1] <= 3 * idle[1] && recovered <= 1000 && boardStatus === 200 && boards > 0)) status = 1;
} catch (e) {
  console.error(e);
  if (app) console.error(app.output);
  status = 1;
} finally {
  for (const socket of sockets) socket.destroy();
  await app?.stop();
  await display.stop();
}
process.exit(status);
