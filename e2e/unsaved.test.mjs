// Unsaved changes in a game's editor: renaming or deleting the game from the header asks first,
// as leaving by the rail or the back button does, and no stays with the changes.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { App, Display } from "./harness.mjs";

const DB = "sqlite:scorin.db";
const GAME = "Łukasz Nowak Pinball";
const RENAMED = "Maximilian Alexander von Hohenberg-Schillingsfürst";
const BACKGROUND = 'input[name="data.colors.background"]';
const DIALOG = '[role="dialog"]';

describe("unsaved editor changes", () => {
  let display;
  before(async () => (display = await Display.start()));
  after(async () => display?.stop());

  it("are asked about before the header renames or deletes the game", { timeout: 240000 }, async () => {
    const app = await App.start(display);
    try {
      const { driver } = app;
      const pause = () => new Promise((r) => setTimeout(r, 60));
      // Keys one at a time at an operator's pace.
      const keys = async (...strokes) => {
        for (const stroke of strokes) {
          await driver.actions().sendKeys(stroke).perform();
          await pause();
        }
      };
      const selectAll = () => driver.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
      const background = () => driver.executeScript((sel) => document.querySelector(sel)?.value ?? null, BACKGROUND);
      const dialogs = async () => (await driver.findElements(By.css(DIALOG))).length;

      await driver.wait(until.elementLocated(By.css("#root *")), 20000);
      const r = await app.invoke("plugin:sql|execute", { db: DB, query: "insert into games (snowflake, name, description) values ('801', ?, '')", values: [GAME] });
      assert.ok("ok" in r, r.err);

      const openLayout = async (name) => {
        await app.waitFor(async () => {
          if ((await app.headerTitle()) === name) return true;
          await driver.findElement(By.css('nav [aria-label="Players"]')).click();
          await driver.findElement(By.css('nav [aria-label="Games"]')).click();
          const [card] = await driver.findElements(By.xpath(`//h3[normalize-space(.)="${name}"]`));
          await card?.click().catch(() => {});
          return false;
        }, `the view of "${name}"`);
        await driver.findElement(By.xpath('//*[@role="tab"][.//*[normalize-space(.)="Layout"]]')).click();
        const field = await driver.wait(until.elementLocated(By.css(BACKGROUND)), 10000);
        await app.waitFor(async () => (await background()) === "#000000", "the stored background");
        // Select what the field holds and type a colour over it.
        await field.click();
        await selectAll();
        await keys(..."#102030");
        assert.equal(await background(), "#102030");
      };

      // The header's menu, item by item with the keyboard once it is open.
      const fromMenu = async (item) => {
        await driver.findElement(By.xpath('//header//button[normalize-space(.)="Options"]')).click();
        const entry = await driver.wait(until.elementLocated(By.xpath(`//*[@role="menuitem"][normalize-space(.)="${item}"]`)), 5000);
        await driver.wait(until.elementIsVisible(entry), 5000);
        await entry.click();
      };
      const question = async () => {
        const alert = await driver.wait(until.alertIsPresent(), 5000);
        assert.equal(await alert.getText(), "Discard changes?");
        return alert;
      };

      await openLayout(GAME);
      // A table of refusals: no keeps the game, the tab and the typed colour, and opens no dialog.
      for (const item of ["Delete", "Edit"]) {
        await fromMenu(item);
        await (await question()).dismiss();
        await pause();
        assert.equal(await dialogs(), 0, `no ${item} dialog after "no"`);
        assert.equal(await background(), "#102030", `the change stays after "no" to ${item}`);
        assert.equal(await app.headerTitle(), GAME);
      }

      // Yes to the rename: the editor shows what is stored, the dialog renames with keys.
      await fromMenu("Edit");
      await (await question()).accept();
      const name = await driver.wait(until.elementLocated(By.css(`${DIALOG} input[name="name"]`)), 10000);
      assert.equal(await background(), "#000000", "the discarded colour is gone from the editor under the dialog");
      await name.click();
      await selectAll();
      await keys(...RENAMED, Key.ENTER);
      await app.waitFor(async () => (await app.headerTitle()) === RENAMED && (await dialogs()) === 0, "the renamed game");

      // Yes to the delete: the editor shows what is stored, and the game goes once its name is typed.
      await openLayout(RENAMED);
      await fromMenu("Delete");
      await (await question()).accept();
      assert.equal(await background(), "#000000", "the discarded colour is gone from the editor under the dialog");
      // The dialog wants the game's name typed to confirm.
      await driver.wait(until.elementLocated(By.css(`${DIALOG} input`)), 10000).click();
      await keys(...RENAMED, Key.ENTER);
      await app.waitFor(async () => (await app.headerTitle()) !== RENAMED && (await dialogs()) === 0, "the game deleted");
      const left = await app.invoke("plugin:sql|select", { db: DB, query: "select count(*) as n from games", values: [] });
      assert.deepEqual(left.ok, [{ n: 0 }]);

      // With nothing changed, the menu opens its dialog without a question.
      const again = await app.invoke("plugin:sql|execute", { db: DB, query: "insert into games (snowflake, name, description) values ('802', ?, '')", values: [GAME] });
      assert.ok("ok" in again, again.err);
      await openLayout(GAME);
      await selectAll();
      await keys(..."#000000");
      await fromMenu("Edit");
      await driver.wait(until.elementLocated(By.css(`${DIALOG} input[name="name"]`)), 5000);
      await app.screenshot("unsaved-edit-without-question");
    } catch (e) {
      await app.screenshot("unsaved-failure").catch(() => {});
      e.message += `\n--- program output ---\n${app.output}`;
      throw e;
    } finally {
      await app.stop();
    }
  });
});
