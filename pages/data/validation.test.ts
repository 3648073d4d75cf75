import { describe, expect, it } from "vitest";
import type { z } from "zod";
import {
  checkForm,
  deleteSchema,
  gameColorsSchema,
  gameDisplaySchema,
  gameSchema,
  playerSchema,
  rosterEditSchema,
  rosterSchema,
  scoreSchema,
} from "./validation";

const GAME = "132633958809604096";
const PLAYER = "132633958809604097";
const score = (changes: Record<string, unknown>) => ({ units: "score", amount: "5", player: PLAYER, game: GAME, ...changes });
const display = (rows: unknown) => ({ name: "Pinball", description: "", data: { displays: [{ title: "Top", rows }] } });

// [case, schema, values, expected issues (path joined by "." → message); [] means it passes]
const cases: [string, z.ZodTypeAny, unknown, [string, string][]][] = [
  ["game name of 3 characters", gameSchema, { name: "abc", description: "" }, []],
  ["game name of 2 characters", gameSchema, { name: "ab", description: "" }, [["name", "Please supply a game name."]]],
  ["three blanks are a name", gameSchema, { name: "   ", description: "" }, []],
  ["game with null description", gameSchema, { name: "Pinball", description: null }, [["description", "Expected string, received null"]]],
  ["game without fields", gameSchema, {}, [["name", "Required"], ["description", "Required"]]],
  ["short name and bad description together", gameSchema, { name: "", description: 4 }, [
    ["name", "Please supply a game name."],
    ["description", "Expected string, received number"],
  ]],
  ["members the schema does not name are ignored", gameSchema, { name: "Pinball", description: "", extra: 1 }, []],
  ["colours with a background", gameColorsSchema, { name: "Pinball", description: "", data: { colors: { background: "#000000" } } }, []],
  ["colours as the picker writes them", gameColorsSchema, { name: "Pinball", description: "", data: { colors: { background: "#10203080", text: "#FFFFFF", primary: "" } } }, []],
  ["a colour name", gameColorsSchema, { name: "Pinball", description: "", data: { colors: { background: "red" } } }, [["data.colors.background", "Pick a colour, or type it as #rrggbb or #rrggbbaa."]]],
  ["a short hex colour", gameColorsSchema, { name: "Pinball", description: "", data: { colors: { background: "#000000", text: "#fff" } } }, [["data.colors.text", "Pick a colour, or type it as #rrggbb or #rrggbbaa."]]],
  ["colours without background", gameColorsSchema, { name: "Pinball", description: "", data: { colors: {} } }, [["data.colors.background", "Required"]]],
  ["colours as null", gameColorsSchema, { name: "Pinball", description: "", data: { colors: null } }, [["data.colors", "Expected object, received null"]]],
  ["game data missing", gameColorsSchema, { name: "Pinball", description: "" }, [["data", "Required"]]],
  ["rows as text 10", gameDisplaySchema, display("10"), []],
  ["rows as text 1", gameDisplaySchema, display("1"), []],
  ["rows as text 100", gameDisplaySchema, display("100"), []],
  ["rows as text 0", gameDisplaySchema, display("0"), [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  ["rows as text 500", gameDisplaySchema, display("500"), [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  // The program's own default is the number 10: stored numbers load and save as typed text does.
  ["rows as the number 10", gameDisplaySchema, display(10), []],
  ["rows as the number 100", gameDisplaySchema, display(100), []],
  ["rows as the number 0", gameDisplaySchema, display(0), [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  ["rows as the number 2.5", gameDisplaySchema, display(2.5), [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  ["rows as the number 1e3", gameDisplaySchema, display(1e3), [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  ["rows null", gameDisplaySchema, display(null), [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  ["rows absent", gameDisplaySchema, { name: "Pinball", description: "", data: { displays: [{ title: "Top" }] } }, [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  ["rows empty", gameDisplaySchema, display(""), [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  ["rows not a number", gameDisplaySchema, display("ten"), [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  ["rows negative", gameDisplaySchema, display("-3"), [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  ["rows fractional", gameDisplaySchema, display("2.5"), [["data.displays.0.rows", "Rows must be a whole number from 1 to 100."]]],
  ["display without title", gameDisplaySchema, { name: "Pinball", description: "", data: { displays: [{ rows: "5" }] } }, [["data.displays.0.title", "Required"]]],
  ["displays not a list", gameDisplaySchema, { name: "Pinball", description: "", data: { displays: {} } }, [["data.displays", "Expected array, received object"]]],
  ["player name of 3", playerSchema, { name: "Ann" }, []],
  ["player name of 2", playerSchema, { name: "Al" }, [["name", "Please supply a player name."]]],
  ["roster name of 2", rosterSchema, { name: "AB", description: "" }, [["name", "Please supply a roster name."]]],
  ["roster edit with lists", rosterEditSchema, { name: "Team", description: "", allow: [PLAYER], deny: [] }, []],
  ["roster edit with null allow", rosterEditSchema, { name: "Team", description: "", allow: null, deny: [] }, [["allow", "Expected array, received null"]]],
  ["roster edit with a number in deny", rosterEditSchema, { name: "Team", description: "", allow: [], deny: [1] }, [["deny.0", "Expected string, received number"]]],
  ["delete with the exact name", deleteSchema({ name: "Pinball" }), { name: "Pinball" }, []],
  ["delete differing in case", deleteSchema({ name: "Pinball" }), { name: "pinball" }, [["name", 'Invalid literal value, expected "Pinball"']]],
  ["delete of a name with quotes", deleteSchema({ name: 'Say "hi"' }), { name: "Say hi" }, [["name", 'Invalid literal value, expected "Say \\"hi\\""']]],
  ["delete with nothing selected", deleteSchema(null), { name: "DELETE ME ANYWAY" }, []],
  ["delete with nothing selected, wrong text", deleteSchema(undefined), { name: "delete me anyway" }, [["name", 'Invalid literal value, expected "DELETE ME ANYWAY"']]],
  ["score of 1", scoreSchema, score({ amount: "1" }), []],
  ["score amount empty", scoreSchema, score({ amount: "" }), [["amount", "Please add an amount to update"]]],
  ["score amount abc", scoreSchema, score({ amount: "abc" }), [["amount", "Expected number, received nan"]]],
  ["score amount 0.5", scoreSchema, score({ amount: "0.5" }), [["amount", "Please add an amount to update"]]],
  ["score amount 0", scoreSchema, score({ amount: "0" }), [["amount", "Please add an amount to update"]]],
  ["score amount negative", scoreSchema, score({ amount: "-4" }), [["amount", "Please add an amount to update"]]],
  ["score without unit", scoreSchema, score({ units: "" }), [["units", "Please add an amount to update"]]],
  ["score without player", scoreSchema, score({ player: "" }), [["player", "Please select a player"]]],
  ["score with a 17-digit player", scoreSchema, score({ player: "12345678901234567" }), [["player", "Please select a player"]]],
  ["score without game", scoreSchema, score({ game: "" }), [["game", "Please select a game"]]],
  ["score with everything missing, in field order", scoreSchema, { units: "", amount: "", player: "", game: "" }, [
    ["units", "Please add an amount to update"],
    ["amount", "Please add an amount to update"],
    ["player", "Please select a player"],
    ["game", "Please select a game"],
  ]],
];

describe("form schemas", () => {
  it.each(cases)("%s", (_, schema, values, expected) => {
    const result = checkForm(schema, values);
    if (expected.length === 0) {
      expect(result).toEqual({ success: true, values });
    } else {
      expect(result.success).toBe(false);
      const issues = result.success ? [] : result.issues.map((issue) => [issue.path.join("."), issue.message]);
      expect(issues).toEqual(expected);
    }
  });

  it("hands the form's own values on, the amount still typed text", () => {
    const values = score({ amount: "12", extra: "kept" });
    const result = checkForm(scoreSchema, values);
    expect(result.success && result.values).toBe(values);
    expect(values.amount).toBe("12");
  });
});
