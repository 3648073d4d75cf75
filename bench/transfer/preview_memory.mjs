// Memory of the program while it previews an import of 100 000 scores from a CSV file (read,
// checked, the preview dialog drawn), against the same program idle on the Data screen just
// before: the whole process tree's PSS, sampled every 20 ms from the click to the drawn preview.
// Each round is a fresh program under Xvfb; the goal is a peak of at most 1.3 times the idle figure.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "../../e2e/node_modules/selenium-webdriver/index.js";
import { App, Display } from "../../e2e/harness.mjs";
import { DB, median, sleep, spread, treeMemory, waitQuiet } from "../display/common.mjs";

const ROUNDS = 3;
const SCORES = 100_000;
const GOAL = 1.3;
const GAME = "1326339588096000001";
const name = (i) => (i % 1000 === 7 ? "Maximilian Alexander von Hohenberg-Schillingsfürst" : `Zoë Kent ${String(i % 1000).padStart(3, "0")}`);
const file = `Player,Amount,Time\n${Array.from({ length: SCORES }, (_, i) => `${name(i)},"${1 + (i % 97)},${String(i % 1000).padStart(3, "0")}",${i % 3 ? "" : "2025-03-01 20:15:00"}`).join("\n")}\n`;

async function round(display) {
  const app = await App.start(display);
  try {
    const { driver } = app;
    const byText = (text) => By.xpath(`//*[normalize-space(text())='${text}']`);
    const element = (locator, what) => app.waitFor(async () => (await driver.findElements(locator))[0], what, 30_000);
    await element(byText("Data"), "the rail");
    await app.invoke("plugin:sql|execute", { db: DB, query: "insert into games (snowflake, name, data) values (?, 'Pinball', '{}')", values: [GAME] });
    await (await element(byText("Data"), "the rail")).click();
    const into = await element(By.css("select[aria-label='Scores into']"), "the game choice");
    await app.waitFor(async () => (await into.findElements(By.css("option"))).length > 1, "the games");
    await (await into.findElement(By.xpath("option[normalize-space()='Pinball']"))).click();
    const path = join(app.home, "season.csv");
    writeFileSync(path, file);
    writeFileSync(join(app.home, "scorinda-e2e-choice"), path);
    const read = await element(By.xpath("//button[normalize-space()='Read a scores file…']"), "the read button");
    await app.waitFor(() => read.isEnabled(), "the read button enabled");
    await waitQuiet(driver);
    await sleep(1000);
    const idle = treeMemory(app.programPid()).pss;

    let peak = idle;
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        peak = Math.max(peak, treeMemory(app.programPid()).pss);
        await sleep(20);
      }
    })();
    await read.click();
    await app.waitFor(async () => {
      const dialogs = await driver.findElements(By.css("[role=dialog]"));
      return dialogs.length && /100,000 scores to add/.test(await dialogs[0].getText());
    }, "the preview", 120_000);
    await sleep(200);
    sampling = false;
    await sampler;
    return { idle, peak };
  } finally {
    await app.stop();
  }
}

const display = await Display.start();
try {
  const idle = [];
  const peak = [];
  const ratios = [];
  for (let i = 0; i < ROUNDS; i++) {
    const figure = await round(display);
    idle.push(figure.idle);
    peak.push(figure.peak);
    ratios.push(figure.peak / figure.idle);
  }
  console.log(`idle on the Data screen: PSS ${spread(idle)} MiB`);
  console.log(`peak while previewing ${SCORES} scores: PSS ${spread(peak)} MiB`);
  console.log(`ratio: ${spread(ratios, 2)}; goal ≤ ${GOAL}`);
  if (median(ratios) > GOAL) process.exitCode = 1;
} finally {
  await display.stop();
}
