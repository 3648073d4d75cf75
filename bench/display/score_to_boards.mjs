// Score to every board, on the seeded database (BENCH_DB=season, the default: 1000 games, 1000
// players, 100 rosters, 10 000 scores for the game shown; or decade): a score entered in the
// controller's score entry, from the moment its insert is sent (the operator's "Add Score" as the
// program acts on it) to the moment the frame holding its row is painted (the next animation frame,
// then a task) in both the controller's preview and one display window, against the controller
// page's own select round trip of the query its boards load scores with, alternating, in one run of
// the real program. Also from the click on "Add Score" (the click event's time), and from
// createScore resolving, to show where the time goes. First, the game's view opening: from the
// click on its card to its preview board painted.
//   node bench/display/score_to_boards.mjs        (needs build/scorinda-e2e)
//
// The store is not reachable from outside the page, so the score goes in through the form, as the
// operator enters it, and the insert is seen on the page's own transport ("shell:invoke"), as is
// createScore's end: its last bridge call is the select of the inserted score by its snowflake, and
// the page resolves that call on the "shell:reply" event; createScore resolves in the same task,
// right after that event's listeners. Both pages stamp `performance.timeOrigin + performance.now()`
// (one clock for both processes) once the frame after their top row reads the new score is painted.
import { By, until } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, Display } from "../../e2e/harness.mjs";
import { BENCH_DB, SCORED_GAME as GAME, SCORED_GAME_NAME as GAME_NAME, benchDb, median, pageNow, paintedBoard, seedInto, spread } from "./common.mjs";

const ROUNDS = 20;
const VIEW_ROUNDS = 9;
const WARM_UP = 2;
const FLOOR_CALLS = 10;
// The first players in name order, at the top of the score entry's list.
const PLAYERS = benchDb.firstPlayers.map((p) => [p.snowflake, p.name]);
const PREVIEW = '[data-testid="display-preview"]';
const BOARD = '[data-testid="display-board"]';

// Page side: stamps the moment the frame in which the first entry row inside `scope` reads
// `expected` is painted.
function watchTopRow(scope, expected) {
  const w = (window.__scoreBench = { seen: null });
  let found = false;
  const check = () => {
    if (found) return;
    if (document.querySelector(`${scope} [data-row="entry"]`)?.textContent === expected) {
      found = true;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => (w.seen = performance.timeOrigin + performance.now())));
    }
  };
  const observer = new MutationObserver(check);
  observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true });
  check();
  return w.seen;
}

// Page side (controller): the moment the reply to createScore's last call arrives: the select of
// the score by the snowflake the insert just before it carried.
// Also the click on "Add Score" (its event's time stamp, when the page got it).
function watchCreateScore() {
  const w = window.__scoreBench;
  w.t0 = null;
  w.called = null;
  w.clicked = null;
  const onClick = (event) => {
    const button = event.target.closest?.("form[data-testid='score-entry'] button");
    if (button?.textContent.trim() === "Add Score") {
      w.clicked = performance.timeOrigin + event.timeStamp;
      document.removeEventListener("click", onClick, true);
    }
  };
  document.addEventListener("click", onClick, true);
  let inserted = null;
  let selectId = null;
  const split = (text) => [text.slice(0, text.indexOf(":")), text.slice(text.indexOf(":") + 1)];
  const onInvoke = (event) => {
    if (typeof event.detail !== "string") return;
    const [id, body] = split(event.detail);
    const { cmd, args } = JSON.parse(body);
    const values = args?.values ?? [];
    if (!inserted && cmd === "plugin:sql|execute" && /^\s*insert\s+into\s+"?scores"?/i.test(args.query)) {
      inserted = values;
      w.called = performance.timeOrigin + performance.now();
    }
    else if (inserted && selectId === null && cmd === "plugin:sql|select" && values.length === 1 && inserted.includes(values[0])) selectId = id;
  };
  const onReply = (event) => {
    if (selectId === null || typeof event.detail !== "string" || split(event.detail)[0] !== selectId) return;
    w.t0 = performance.timeOrigin + performance.now();
    document.removeEventListener("shell:invoke", onInvoke);
    document.removeEventListener("shell:reply", onReply);
  };
  document.addEventListener("shell:invoke", onInvoke);
  document.addEventListener("shell:reply", onReply);
}

// Page side: waits until the watched members are stamped; after `ms`, the names of those missing.
function collect(members, ms, done) {
  const end = performance.now() + ms;
  const poll = () => {
    const w = window.__scoreBench;
    if (members.every((m) => w[m] !== null)) done(w);
    else if (performance.now() > end) done({ missing: members.filter((m) => w[m] === null) });
    else setTimeout(poll, 5);
  };
  poll();
}

const display = await Display.start();
let app;
let status = 0;
try {
  app = await App.start(display, { prepare: seedInto });
  const { driver } = app;
  await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Game Tables & Displays']")), 30000);

  // The score query exactly as the score store sends it: taken from the preview's first load.
  await driver.executeScript((game) => {
    const onInvoke = (event) => {
      const body = JSON.parse(event.detail.slice(event.detail.indexOf(":") + 1));
      if (body.cmd === "plugin:sql|select" && body.args.values?.[0] === game && /scores/.test(body.args.query)) {
        window.__scoreQuery = body.args;
        document.removeEventListener("shell:invoke", onInvoke);
      }
    };
    document.addEventListener("shell:invoke", onInvoke);
  }, GAME);

  // The game's view, opened from its card in the games list: click to the preview board painted.
  const viewOpening = [];
  for (let round = 0; round < VIEW_ROUNDS + 1; round++) {
    await driver.findElement(By.css('nav [aria-label="Players"]')).click();
    await driver.findElement(By.css('nav [aria-label="Games"]')).click();
    // The list draws only the cards near the view: search for the game, as an operator would.
    const search = await app.waitFor(async () => (await driver.findElements(By.css('input[type="search"]')))[0], "the games search");
    await search.clear();
    await search.sendKeys(GAME_NAME);
    const card = await app.waitFor(async () => (await driver.findElements(By.xpath(`//h3[normalize-space(.)='${GAME_NAME}']`)))[0], "the game's card", 30000);
    await driver.executeScript(() => performance.clearMarks("board-painted"));
    await driver.executeScript((el) => el.scrollIntoView({ block: "center" }), card);
    const clicked = await pageNow(driver);
    await driver.executeScript((el) => el.click(), card);
    const painted = await app.waitFor(() => paintedBoard(driver), "the game's preview board", 30000);
    if (round > 0) viewOpening.push(painted - clicked);
  }
  const topRow = (scope) => driver.executeScript((s) => document.querySelector(`${s} [data-row="entry"]`)?.textContent ?? null, scope);
  const scoreQuery = await app.waitFor(() => driver.executeScript(() => window.__scoreQuery ?? null), "the score query");
  const firstRow = await topRow(PREVIEW);

  // One display window for the game, on its /display page (a full load after its first drawing).
  const opened = await app.invoke("create_display_window", { game: GAME, width: 1024, height: 800 });
  if (!("ok" in opened)) throw new Error(`create_display_window: ${opened.err}`);
  const displayHandle = await app.waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== app.mainHandle), "the display window");
  await driver.switchTo().window(displayHandle);
  await app.waitFor(async () => {
    try {
      return (await driver.executeScript(() => location.pathname)) === "/display" && (await topRow(BOARD)) === firstRow;
    } catch {
      return false; // between two page loads
    }
  }, "the display window's board", 30000);
  await driver.switchTo().window(app.mainHandle);

  // The page's clock ticks in whole milliseconds: the floor is the mean of a few round trips in a row.
  const floor = () =>
    driver.executeAsyncScript(async (q, n, done) => {
      try {
        const start = performance.now();
        for (let i = 0; i < n; i++) if (!(await window.shell.invoke("plugin:sql|select", q)).length) return done(null);
        done((performance.now() - start) / n);
      } catch {
        done(null);
      }
    }, scoreQuery, FLOOR_CALLS);

  const chosen = (name) =>
    driver.executeScript(
      (n) => !document.querySelector('[role="listbox"]:not([hidden])') && document.querySelector('[data-testid="score-entry"] [role="combobox"]')?.value === n,
      name,
    );
  const results = [];
  for (let round = 0; round < WARM_UP + ROUNDS; round++) {
    const f = await floor();
    if (f === null) throw new Error("the score query returned nothing");

    const [, name] = PLAYERS[round % PLAYERS.length];
    // Above every seeded score, so it takes the top row.
    const amount = 2000000 + 1009 * round;
    const expected = `${name}${amount}`;
    await driver.switchTo().window(displayHandle);
    await driver.executeScript(watchTopRow, BOARD, expected);
    await driver.switchTo().window(app.mainHandle);
    await driver.executeScript(watchTopRow, PREVIEW, expected);
    await driver.executeScript(watchCreateScore);

    // The amount, the player from the list, "Add Score", as the operator enters a score.
    const amountInput = await driver.findElement(By.css('[data-testid="score-entry"] input[name="amount"]'));
    await driver.executeScript((el) => el.scrollIntoView({ block: "center" }), amountInput);
    await amountInput.click();
    await amountInput.sendKeys(String(amount));
    // The player typed into the picker, then its one option clicked.
    await app.waitFor(async () => {
      if (await chosen(name)) return true;
      const field = await driver.findElement(By.css('[data-testid="score-entry"] [role="combobox"]'));
      if ((await field.getAttribute("value")) !== name) {
        await field.click().catch(() => {});
        await driver.executeScript((el) => el.select(), field);
        await field.sendKeys(name).catch(() => {});
      } else {
        const [option] = await driver.findElements(By.xpath(`//*[@role="option"][normalize-space(.)='${name}']`));
        await option?.click().catch(() => {});
      }
      return false;
    }, `${name} chosen`);
    if ((await amountInput.getAttribute("value")) !== String(amount)) throw new Error(`round ${round}: the amount was not typed`);
    await driver.findElement(By.xpath("//form[@data-testid='score-entry']//button[normalize-space(.)='Add Score']")).click();

    const controller = await driver.executeAsyncScript(collect, ["clicked", "called", "seen"], 15000);
    if (controller.missing) throw new Error(`round ${round}: not seen in the controller: ${controller.missing.join(", ")} (row ${expected})`);
    await driver.switchTo().window(displayHandle);
    const board = await driver.executeAsyncScript(collect, ["seen"], 15000);
    await driver.switchTo().window(app.mainHandle);
    if (board.missing) throw new Error(`round ${round}: the display window's row ${expected} not seen`);
    // The form is ready for the next score once it shows this one as added.
    await app.waitFor(
      () => driver.executeScript((t) => document.querySelector('[data-testid="last-added"] span')?.textContent === t, `${amount} for ${name}`),
      "the form's confirmation",
    );

    // createScore has resolved once the form shows the score as added.
    const resolvedAt = await driver.executeScript(() => window.__scoreBench.t0);
    const sent = controller.called;
    const preview = controller.seen - sent;
    const shown = board.seen - sent;
    const both = Math.max(preview, shown);
    const fromClick = Math.max(controller.seen, board.seen) - controller.clicked;
    // null when createScore's last call was not seen (it only explains where the time goes).
    const fromResolved = resolvedAt === null ? null : Math.max(controller.seen, board.seen) - resolvedAt;
    if (round >= WARM_UP) results.push({ floor: f, preview, display: shown, both, fromClick, fromResolved, ratio: both / f, clickRatio: fromClick / f });
  }

  const col = (k) => results.map((r) => r[k]);
  const ratio = median(col("ratio"));
  const both = median(col("both"));
  const met = ratio <= 3 && both < 100;
  const viewFloor = median(col("floor"));
  const ms = (k) => `${spread(col(k))} ms`;
  console.log(`database: ${BENCH_DB} (${benchDb.games} games, ${benchDb.players} players, ${benchDb.scores} scores), seed ${benchDb.seed}`);
  console.log(`a game's view opening (${GAME_NAME}: ${benchDb.scoredGame.scores} scores), click on its card -> preview board painted, ${VIEW_ROUNDS} rounds:`);
  console.log(`  median [25th-75th percentile]: ${spread(viewOpening)} ms; ${(median(viewOpening) / viewFloor).toFixed(1)} x the score query's round trip below`);
  console.log(`score to every board (the controller preview and one display window), ${results.length} alternating rounds after ${WARM_UP} warm-up, median [25th-75th percentile]:`);
  console.log(`  insert sent -> row painted in the controller preview: ${ms("preview")}`);
  console.log(`  insert sent -> row painted in the display window:     ${ms("display")}`);
  console.log(`  insert sent -> row painted in both (the later one):    ${ms("both")}, range ${Math.min(...col("both")).toFixed(1)}-${Math.max(...col("both")).toFixed(1)} ms`);
  console.log(`  click on "Add Score" -> row painted in both:           ${ms("fromClick")}`);
  const resolved = col("fromResolved").filter((x) => x !== null);
  if (resolved.length) console.log(`  createScore resolved -> row painted in both:           ${spread(resolved)} ms (${resolved.filter((x) => x < 0).length} of ${resolved.length} rounds negative: both rows in first)`);
  console.log(`  floor, the page's select round trip of the score query (mean of ${FLOOR_CALLS} in a row): ${ms("floor")}`);
  console.log(`    the score query: ${scoreQuery.query.slice(0, 120)}… with ${JSON.stringify(scoreQuery.values)}`);
  console.log(`  per round, insert sent -> row in both (ms): ${col("both").map((x) => Number(x.toFixed(1))).join(" ")}`);
  console.log(`  ratio, insert sent -> both / floor (per-round ratios): ${spread(col("ratio"), 2)}`);
  console.log(`  ratio, click -> both / floor (per-round ratios):       ${spread(col("clickRatio"), 2)}`);
  console.log(`  goal, from the insert sent: <= 3 x floor and < 100 ms: ${met ? "met" : "MISSED"}`);
  if (!met) status = 1;
} catch (e) {
  console.error(`could not measure: ${e.stack ?? e}\n--- program output ---\n${app?.output ?? ""}`);
  status = 1;
} finally {
  await app?.stop();
  await display.stop();
}
process.exit(status);
