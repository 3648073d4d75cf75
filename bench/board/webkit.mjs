// A full board of 1000 rows in the real program, redrawn by a score coming in and going again, with
// the readability options off and all on, each figure against one measured in the same run:
//   redraw         from the score's command to the painted frame (requestAnimationFrame, then a
//                  task) after the board shows the change: options on against off (goal <= 1.1);
//   longest frame  the longest frame while the board redraws, against the longest frame of an idle
//                  stretch as long just before it.
// The board is the Config tab's (the game's own look, as a display window draws it, not the Launch
// preview's one-line rows), its options switched there as the operator does, unsaved: off and on
// take turns round by round on the same board, so that both see the same machine. Medians and
// quartiles over the redraws, and of the ratio on / off round by round. Run with
// `node bench/board/webkit.mjs` after building scorinda-e2e (ROUNDS=n for more or fewer rounds,
// BOARD_OPTIONS=fitNames,ranks to switch only some options).
import { By, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, Display } from "../../e2e/harness.mjs";

const N = 1000;
const ROUNDS = Number(process.env.ROUNDS ?? 8);
const db = "sqlite:scorin.db";
const sf = (n) => (132633958809604096n + BigInt(n) * 4096n).toString();
const NAMES = ["Maximilian Alexander von Hohenberg-Schillingsfürst", "Ève Dubois", "Łukasz Nowak", "Çağla Yılmaz", "Tom Müller"];
// Every option, or those named in BOARD_OPTIONS (e.g. "fitNames,ranks"), to see what costs what.
const OPTIONS = process.env.BOARD_OPTIONS?.split(",") ?? ["ranks", "grouping", "rightAlign", "fitNames", "growText", "markNewest"];
const GAME = { name: "Marathon", snowflake: sf(900000) };

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = q * (sorted.length - 1);
  const low = Math.floor(at);
  return sorted[low] + (sorted[Math.ceil(at)] - sorted[low]) * (at - low);
};
const spread = (values) => `median ${quantile(values, 0.5).toFixed(1)} ms (quartiles ${quantile(values, 0.25).toFixed(1)} – ${quantile(values, 0.75).toFixed(1)})`;

const display = await Display.start();
const app = await App.start(display);
const { driver } = app;
await driver.manage().setTimeouts({ script: 120000 });
const sql = async (query, values = []) => {
  const result = await app.invoke("plugin:sql|execute", { db, query, values });
  if (!result.ok) throw new Error(JSON.stringify(result));
};

// Inside the page: an idle stretch, then the statement, until the board's first score reads `top`
// (null: the second row's score before it, as after the best score is deleted) and the frame after
// it is painted. Frames are recorded from the start of the idle stretch.
function redraw(query, values, top, done) {
  // The digits of the score in the board's row at `index` (grouped or not).
  const scoreAt = (index) => {
    const row = document.querySelectorAll('[data-testid="editor-preview"] [data-row="entry"]')[index];
    return row?.lastElementChild?.textContent.replace(/\D/g, "") ?? "";
  };
  const first = () => scoreAt(0);
  top ??= scoreAt(1);
  const frames = [];
  const longest = (from, to) => {
    let most = 0;
    for (let i = 1; i < frames.length; i++) if (frames[i - 1] >= from && frames[i] <= to) most = Math.max(most, frames[i] - frames[i - 1]);
    return most;
  };
  let phase = "idle";
  let idleFrom = performance.now();
  let start = 0;
  const step = (t) => {
    frames.push(t);
    if (phase === "idle" && t - idleFrom >= 1000) {
      phase = "redraw";
      start = performance.now();
      window.shell.invoke("plugin:sql|execute", { db: "sqlite:scorin.db", query, values }).catch((e) => done({ error: String(e) }));
    }
    // Checked in an animation frame, before its paint: the task after it follows the painted frame.
    if (phase === "redraw" && first() === top) {
      phase = "painting";
      setTimeout(() => {
        const end = performance.now();
        // One frame more, so that the frame that painted the board is counted.
        requestAnimationFrame((t2) => {
          frames.push(t2);
          done({ ms: end - start, longest: longest(start, t2), idle: longest(idleFrom, start) });
        });
      });
      return;
    }
    if (performance.now() - idleFrom > 60000) return done({ error: `the board never showed ${top}: ${first()}` });
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

try {
  await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 20000);
  // Players with names long and short, accented, so that fitting names has work to do.
  const players = Array.from({ length: N }, (_, i) => [sf(i), `${NAMES[i % NAMES.length]} ${i}`]);
  await sql(`insert into players (snowflake, name, data) values ${players.map(() => "(?, ?, '{}')").join(",")}`, players.flat());
  const data = { units: ["points"], displays: [{ title: GAME.name, rows: String(N) }] };
  await sql("insert into games (snowflake, name, description, data) values (?, ?, '', ?)", [GAME.snowflake, GAME.name, JSON.stringify(data)]);
  // Generated numbers only: the values go into the statement as they are.
  const scores = Array.from({ length: N }, (_, i) => `('${sf(100000 + i)}', '${sf(i)}', '${GAME.snowflake}', 'points', ${1000 + ((i * 7919) % 1000003)})`);
  await sql(`insert into scores (snowflake, player, game, unit, amount) values ${scores.join(",")}`);

  const open = async (game) => {
    await app.waitFor(async () => {
      if ((await app.headerTitle()) === game.name) return true;
      await driver.findElement(By.css('nav [aria-label="Players"]')).click();
      await driver.findElement(By.css('nav [aria-label="Games"]')).click();
      const [card] = await driver.findElements(By.xpath(`//h3[normalize-space(.)='${game.name}']`));
      await card?.click().catch(() => {});
      return false;
    }, `the view of ${game.name}`, 60000);
    await driver.findElement(By.xpath('//*[@role="tab"][.//*[normalize-space(.)="Config"]]')).click();
    const rows = () => driver.executeScript(() => document.querySelectorAll('[data-testid="editor-preview"] [data-row="entry"]').length);
    await app.waitFor(async () => (await rows()) === N, `${N} rows of ${game.name}`, 60000);
    await driver.sleep(1000);
  };

  await open(GAME);
  // The Config tab's switches, as the operator clicks them; the board follows unsaved.
  const switchAll = async (on) => {
    for (const key of OPTIONS) {
      const box = await driver.findElement(By.css(`input[name="data.displays[0].board.${key}"]`));
      if ((await box.isSelected()) !== on) {
        await driver.executeScript((e) => e.scrollIntoView({ block: "center" }), box);
        await box.click();
      }
    }
    const ranked = () => driver.executeScript(() => document.querySelector('[data-testid="editor-preview"] [data-row="entry"]')?.children.length);
    await app.waitFor(async () => (await ranked()) === (on && OPTIONS.includes("ranks") ? 3 : 2), `the board with options ${on ? "on" : "off"}`, 30000);
    await driver.sleep(300);
  };

  const results = new Map(["options off", "options on"].map((what) => [what, { ms: [], longest: [], idle: [] }]));
  const ratios = [];
  let score = 0;
  for (let round = 0; round < ROUNDS; round++) {
    // Each round both ways, in turn first.
    const order = round % 2 === 0 ? [false, true] : [true, false];
    const medians = {};
    for (const on of order) {
      await switchAll(on);
      const figures = results.get(on ? "options on" : "options off");
      const times = [];
      // A new best on top, then gone again: each a redraw of every row below it.
      const id = sf(500000 + score++);
      const amount = 5_000_000 + score;
      const steps = [
        ["insert into scores (snowflake, player, game, unit, amount) values (?, ?, ?, 'points', ?)", [id, sf(0), GAME.snowflake, amount], String(amount)],
        ["delete from scores where snowflake = ?", [id], null],
      ];
      for (const [query, values, top] of steps) {
        const outcome = await driver.executeAsyncScript(redraw, query, values, top);
        if (outcome.error) throw new Error(outcome.error);
        figures.ms.push(outcome.ms);
        figures.longest.push(outcome.longest);
        figures.idle.push(outcome.idle);
        times.push(outcome.ms);
      }
      medians[on] = (times[0] + times[1]) / 2;
    }
    ratios.push(medians[true] / medians[false]);
  }

  const off = results.get("options off");
  const on = results.get("options on");
  const lines = [`Options switched: ${OPTIONS.join(", ")}`, `A ${N}-row board, ${off.ms.length} redraws each way in ${ROUNDS} rounds (a score in, a score out), in WebKit to the painted frame:`];
  for (const [what, figures] of results) {
    lines.push(`  ${what.padEnd(12)} redraw        ${spread(figures.ms)}`);
    lines.push(`  ${what.padEnd(12)} longest frame ${spread(figures.longest)}`);
    lines.push(`  ${what.padEnd(12)} idle frame    ${spread(figures.idle)}`);
  }
  lines.push(
    `redraw, options on / off: ${(quantile(on.ms, 0.5) / quantile(off.ms, 0.5)).toFixed(2)} (ratio of medians); round by round ` +
      `median ${quantile(ratios, 0.5).toFixed(2)} (quartiles ${quantile(ratios, 0.25).toFixed(2)} – ${quantile(ratios, 0.75).toFixed(2)}) (goal <= 1.1)`,
  );
  for (const [what, figures] of results) {
    lines.push(`longest frame / idle longest frame, ${what} (median ratio): ${(quantile(figures.longest, 0.5) / quantile(figures.idle, 0.5)).toFixed(1)}`);
  }
  process.stdout.write(`${lines.join("\n")}\n`);
} finally {
  await app.stop();
  await display.stop();
}
