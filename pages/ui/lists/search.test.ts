import { describe, expect, it } from "vitest";
import { filterByQuery, searchKeys } from "./search";

describe("list search", () => {
  const records = [
    { id: 1, name: "Łukasz Nowak", description: null },
    { id: 2, name: "Çağla Yılmaz", description: "Pinball wizard" },
    { id: 3, name: "Maximilian Alexander von Hohenberg-Schillingsfürst", description: "" },
    { id: 4, name: "Ève Dubois" },
    { id: 5, name: "Tom Müller", description: "Darts, Straße 5" },
    // Stored bytes that were not UTF-8, as the bridge reads them.
    { id: 6, name: "Ev\uFFFD(\uFFFD Bad", description: null },
  ];
  const keys = searchKeys(records);

  it.each([
    ["", [1, 2, 3, 4, 5, 6]],
    ["   ", [1, 2, 3, 4, 5, 6]],
    ["lukasz", [1]],
    ["ŁUKASZ", [1]],
    ["yil", [2]],
    ["YIL", [2]],
    ["eve", [4]],
    ["ève", [4]],
    ["muller", [5]],
    ["müll", [5]],
    ["strasse", [5]],
    ["straße", [5]],
    ["wizard", [2]],
    ["schillingsfurst", [3]],
    ["  nowak ", [1]],
    ["a", [1, 2, 3, 5, 6]],
    ["ev", [4, 6]],
    ["bad", [6]],
    ["zzz", []],
    // Name and description are not run together.
    ["nowak pinball", []],
  ])("%j", (query, ids) => {
    expect(filterByQuery(records, keys, query).map((record) => record.id)).toEqual(ids);
  });
});
