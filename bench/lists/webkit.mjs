// The long lists in the real program, each figure against a floor measured in the same run:
//   scrolling  the games list of 1000 cards scrolled end to end, a step every frame: the longest
//              frame of each pass against the longest frame of an idle stretch of as many frames
//              (goal: <= 2x);
//   search     a keystroke in the players search over 10 000 players, from the key to the painted
//              frame (requestAnimationFrame, then a task), against the same keystroke in a bare
//              input on the same page (goal: no more than one frame interval longer).
// Medians and quartiles over the rounds. Run with `node bench/lists/webkit.mjs` after building
// scorinda-e2e.
import { By, Key, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, Display } from "../../e2e/harness.mjs";

const GAMES = 1000;
const PLAYERS = 10000;
const SCROLL_ROUNDS = 6;
const SEARCH_ROUNDS = 6;
const db = "sqlite:scorin.db";

const display = await Display.start();
const app = await App.start(display);
const { driver } = app;
// A pass over the whole list runs inside one script call.
await driver.manage().setTimeouts({ script: 300000 });
const sql = async (query) => {
  const result = await app.invoke("plugin:sql|execute", { db, query, values: [] });
  if (!result.ok) throw new Error(JSON.stringify(result));
};
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = q * (sorted.length - 1);
  const low = Math.floor(at);
  return sorted[low] + (sorted[Math.ceil(at)] - sorted[low]) * (at - low);
};
const spread = (values, digits = 1) =>
  `${quantile(values, 0.5).toFixed(digits)} [${quantile(values, 0.25).toFixed(digits)}-${quantile(values, 0.75).toFixed(digits)}]`;
const show = async (nav, title) => {
  await driver.findElement(By.css('nav [aria-label="Rosters"]')).click();
  await driver.findElement(By.css(`nav [aria-label="${nav}"]`)).click();
  await driver.wait(until.elementLocated(By.xpath(`//h2[normalize-space(.)='${title}']`)), 60000);
  await driver.wait(until.elementLocated(By.css('[role="list"] > li')), 60000);
};

let failed = false;
try {
  await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 20000);
  await sql(
    `with recursive n(i) as (select 1 union all select i + 1 from n where i < ${GAMES}) ` +
      "insert into games (snowflake, name, description, data, roster) select 160000000000000000 + i, " +
      "printf('Bench Game %04d', i), 'A pinball table', '{\"category\":\"table\",\"units\":[\"score\"]}', null from n",
  );
  await sql(
    `with recursive n(i) as (select 1 union all select i + 1 from n where i < ${PLAYERS}) ` +
      "insert into players (snowflake, name, data) select 140000000000000000 + i, " +
      "printf('%s Player %05d', char(65 + i % 26), i), '{\"bio\":\"Plays on Tuesdays.\"}' from n",
  );

  // Scrolling: frames are recorded inside the page.
  await show("Games", "Game Tables & Displays");
  await driver.sleep(1000);
  const pass = (direction, frames) =>
    driver.executeAsyncScript(
      (direction, frames, done) => {
        const box = document.querySelector("[data-scroll-viewport]");
        const step = 480;
        if (direction === "down") box.scrollTop = 0;
        const times = [];
        let count = 0;
        const tick = (t) => {
          times.push(t);
          const end = box.scrollHeight - box.clientHeight;
          if (direction === "down") box.scrollTop = Math.min(end, box.scrollTop + step);
          else if (direction === "up") box.scrollTop = Math.max(0, box.scrollTop - step);
          const doneScrolling = direction === "down" ? box.scrollTop >= end : direction === "up" ? box.scrollTop <= 0 : false;
          count++;
          if ((frames === 0 && !doneScrolling) || (frames > 0 && count < frames)) requestAnimationFrame(tick);
          else {
            let longest = 0;
            for (let i = 1; i < times.length; i++) longest = Math.max(longest, times[i] - times[i - 1]);
            const last = document.querySelector('[role="list"] > li:last-child')?.getAttribute("aria-posinset");
            done({ longest, frames: times.length, last: Number(last) });
          }
        };
        requestAnimationFrame(tick);
      },
      direction,
      frames,
    );
  const scrollLongest = [], idleLongest = [], scrollRatios = [];
  let reachedEnd = false;
  for (let round = 0; round < SCROLL_ROUNDS; round++) {
    const direction = round % 2 === 0 ? "down" : "up";
    const moved = await pass(direction, 0);
    if (direction === "down") reachedEnd = reachedEnd || moved.last === GAMES;
    const idle = await pass("idle", moved.frames);
    scrollLongest.push(moved.longest);
    idleLongest.push(idle.longest);
    scrollRatios.push(moved.longest / idle.longest);
    process.stderr.write(`scroll round ${round + 1} (${direction}, ${moved.frames} frames): longest ${moved.longest.toFixed(1)} ms, idle ${idle.longest.toFixed(1)} ms\n`);
  }
  if (!reachedEnd) throw new Error("scrolling did not reach the last card");
  const scrollRatio = quantile(scrollRatios, 0.5);
  process.stdout.write(
    `scrolling the ${GAMES}-card games list end to end, ${SCROLL_ROUNDS} passes, medians [25th-75th percentile]:\n` +
      `  longest frame while scrolling: ${spread(scrollLongest)} ms\n` +
      `  longest frame while idle:      ${spread(idleLongest)} ms\n` +
      `  ratio ${spread(scrollRatios, 2)} (goal <= 2): ${scrollRatio <= 2 ? "met" : "MISSED"}\n`,
  );
  failed ||= scrollRatio > 2;

  // Search: each key's time to the painted frame, taken by a listener that sees the key first.
  await show("Players", "Players");
  await driver.executeScript(() => {
    window.__keys = [];
    const bare = document.createElement("input");
    bare.id = "bench-bare-input";
    bare.style.cssText = "position:fixed;left:0;bottom:0;width:200px;z-index:99";
    document.body.append(bare);
    document.addEventListener(
      "keydown",
      (event) => {
        const start = performance.now();
        const where = event.target === bare ? "bare" : "search";
        requestAnimationFrame(() => setTimeout(() => window.__keys.push({ where, ms: performance.now() - start })));
      },
      true,
    );
  });
  const search = await driver.findElement(By.css('input[type="search"]'));
  const bare = await driver.findElement(By.css("#bench-bare-input"));
  const drawn = () => driver.executeScript(() => document.querySelectorAll('[role="list"] > li').length);
  const typeSlowly = async (element, text) => {
    for (const key of text) {
      await element.sendKeys(key);
      await driver.sleep(80);
    }
  };
  for (let round = 0; round < SEARCH_ROUNDS; round++) {
    // Names run "A Player 00001" to "… Player 10000": "player 0237" narrows 10 000 names down to ten.
    const query = `player 0${String(1000 + round * 1371).slice(0, 3)}`;
    await typeSlowly(search, query);
    if ((await drawn()) === 0) throw new Error(`nothing found for "${query}"`);
    await search.sendKeys(Key.ESCAPE);
    await driver.sleep(80);
    await typeSlowly(bare, query);
    await bare.sendKeys(Key.ESCAPE);
    await driver.sleep(80);
  }
  const frame = await driver.executeAsyncScript((done) => {
    const times = [];
    const tick = (t) => {
      times.push(t);
      if (times.length < 121) requestAnimationFrame(tick);
      else {
        const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
        done(gaps[gaps.length >> 1]);
      }
    };
    requestAnimationFrame(tick);
  });
  const keys = await driver.executeScript(() => window.__keys);
  const searchMs = keys.filter((k) => k.where === "search").map((k) => k.ms);
  const bareMs = keys.filter((k) => k.where === "bare").map((k) => k.ms);
  const extra = quantile(searchMs, 0.5) - quantile(bareMs, 0.5);
  process.stdout.write(
    `a keystroke in the players search over ${PLAYERS} players, to the painted frame, ${searchMs.length} keys:\n` +
      `  search: ${spread(searchMs)} ms (longest ${Math.max(...searchMs).toFixed(1)} ms)\n` +
      `  the same keys in a bare input: ${spread(bareMs)} ms\n` +
      `  extra over the bare keystroke: ${extra.toFixed(1)} ms; one frame: ${frame.toFixed(1)} ms (goal: under one frame): ${extra < frame ? "met" : "MISSED"}\n`,
  );
  failed ||= extra >= frame;
} finally {
  await app.stop();
  await display.stop();
}
process.exit(failed ? 1 : 0);
