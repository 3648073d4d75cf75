import { afterEach, describe, expect, it, vi } from "vitest";
import { usePage } from "../test/page";
import { SQL_TIMESTAMP, recordPage } from "../test/record";
import { changeRoster, RosterService, useRosterStore, withMember, withoutMember } from "./rosters";

const store = () => useRosterStore.getState();
const EMPTY_LISTS = { allow: [], deny: [], opt_in: [], opt_out: [] };
const P1 = "132633958809604097";
const P2 = "132633958809604098";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("rosters", () => {
  const page = usePage();

  it("creates a roster from the form with four empty lists", async () => {
    const roster = await store().createRoster({ name: "Team", description: "", ...EMPTY_LISTS });
    expect(Object.keys(roster)).toEqual([
      "id", "snowflake", "name", "description", "allow", "deny", "opt_in", "opt_out", "created_at", "updated_at",
    ]);
    expect(roster).toMatchObject({ name: "Team", description: "", ...EMPTY_LISTS });
    expect(roster.created_at).toMatch(SQL_TIMESTAMP);
    expect(store()).toMatchObject({ rosters: [roster], error: null, loading: false });
  });

  it("stores absent lists as NULL", async () => {
    const roster = await store().createRoster({ name: "Bare" });
    expect(roster).toMatchObject({ description: null, allow: null, deny: null, opt_in: null, opt_out: null });
  });

  it("editRoster appends a member, returns the re-read roster and replaces it in place", async () => {
    const first = await store().createRoster({ name: "First", description: "", ...EMPTY_LISTS, allow: [P1] });
    const second = await store().createRoster({ name: "Second", description: "", ...EMPTY_LISTS });
    const updated = await store().editRoster({ ...first, allow: [...first.allow!, P2], shown: true } as typeof first);
    expect(updated).toEqual({ ...first, allow: [P1, P2] });
    expect(store()).toMatchObject({ rosters: [updated, second], error: null, loading: false });
  });

  it("updateRoster keeps updated_at as the record carries it", async () => {
    const roster = await store().createRoster({ name: "Team", description: "", ...EMPTY_LISTS });
    const updated = await RosterService.updateRoster({ ...roster, name: "Team B" });
    expect(updated).toEqual({ ...roster, name: "Team B" });
  });

  it("updateRoster without an id changes nothing and returns the stored roster", async () => {
    const roster = await store().createRoster({ name: "Team", description: "", ...EMPTY_LISTS });
    const { id: _, ...withoutId } = roster;
    expect(await RosterService.updateRoster({ ...withoutId, name: "Changed" })).toEqual(roster);
  });

  it("deleting a roster reads the row back and leaves games naming it", async () => {
    const roster = await store().createRoster({ name: "Team", description: "", ...EMPTY_LISTS });
    await page.host().sql("insert into games (snowflake, name, roster) values ('1', 'Pinball', ?)", [roster.snowflake]);
    expect(await RosterService.deleteRoster(roster)).toEqual([roster]);
    await store().deleteRoster(roster);
    expect(store()).toMatchObject({ rosters: [roster], error: null });
    await store().fetchRosters();
    expect(store().rosters).toEqual([]);
    expect(await page.host().invoke("plugin:sql|select", { db: "sqlite:scorin.db", query: "select roster from games", values: [] }))
      .toEqual([{ roster: roster.snowflake }]);
  });

  it("editRoster of a roster that is gone passes the failure on and keeps the list", async () => {
    const roster = await store().createRoster({ name: "Team", description: "", ...EMPTY_LISTS });
    await RosterService.deleteRoster(roster);
    const record = recordPage();
    await expect(store().editRoster({ ...roster, allow: [P1] })).rejects.toThrow("Failed to process roster");
    expect(store()).toMatchObject({ rosters: [roster], error: "Failed to process roster", loading: false });
    expect(record.logs("error").map(([first]) => first)).toEqual(["Error in updateRoster:", "Failed to edit roster:"]);
  });

  it("records bridge failures with the fallback texts", async () => {
    const roster = await store().createRoster({ name: "Team", description: "", ...EMPTY_LISTS });
    await page.host().sql("drop table rosters");
    recordPage();
    await expect(store().createRoster({ name: "Other" })).rejects.toThrow("Failed to process roster");
    await store().fetchRoster(roster.id);
    expect(store()).toMatchObject({ error: "Failed to fetch roster", rosters: [roster] });
    await store().deleteRoster(roster);
    expect(store()).toMatchObject({ error: "Failed to delete roster" });
    await store().fetchRosters();
    expect(store()).toMatchObject({ error: "Failed to fetch rosters", rosters: [], loading: false });
  });

  it("keeps every change of quick membership edits made before the saves answer", async () => {
    const roster = await store().createRoster({ name: "Team", description: "", ...EMPTY_LISTS, deny: [P1] });
    const players = Array.from({ length: 4 }, (_, i) => `13263395880960420${i}`);
    // Five clicks against the roster as drawn, none waiting for the one before.
    const saves = [
      ...players.map((p) => changeRoster(roster, (r) => withMember(r, "allow", p))),
      changeRoster(roster, (r) => withoutMember(r, "deny", P1)),
    ];
    const results = await Promise.all(saves);
    const stored = (await RosterService.getRoster(roster.id))[0]!;
    expect(stored).toMatchObject({ allow: players, deny: [] });
    expect(results.map((r) => r.allow!.length)).toEqual([1, 2, 3, 4, 4]);
    expect(store().rosters).toEqual([stored]);
  });

  it("a failed save leaves the next change building on the last stored roster", async () => {
    const roster = await store().createRoster({ name: "Team", description: "", ...EMPTY_LISTS });
    recordPage();
    const first = changeRoster(roster, (r) => withMember(r, "allow", P1));
    const failing = changeRoster(roster, (r) => ({ ...withMember(r, "allow", P2), name: null as unknown as string }));
    const last = changeRoster(roster, (r) => withMember(r, "deny", P2));
    await expect(failing).rejects.toThrow("Failed to process roster");
    expect(await first).toMatchObject({ allow: [P1] });
    expect(await last).toMatchObject({ allow: [P1], deny: [P2] });
  });

  it("adds a player once and removes every occurrence", () => {
    const roster = { id: 1, snowflake: "1", name: "R", description: "", allow: [P1, P2, P1], deny: null, opt_in: [], opt_out: [], created_at: "", updated_at: "" };
    expect(withMember(roster, "allow", P1)).toBe(roster);
    expect(withMember(roster, "deny", P1).deny).toEqual([P1]);
    expect(withoutMember(roster, "allow", P1).allow).toEqual([P2]);
    expect(withoutMember(roster, "deny", P1).deny).toEqual([]);
  });
});
