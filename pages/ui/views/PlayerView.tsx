import { PersonIcon } from "@radix-ui/react-icons";
import { useEffect, useMemo } from "react";
import { useExperienceStore } from "../../data/experience";
import { useGameStore } from "../../data/games";
import type { Game, Player, Roster } from "../../data/records";
import { useRosterStore } from "../../data/rosters";
import { useScoreStore } from "../../data/scores";
import { Stamps } from "../lists/Stamps";
import { openGameScores } from "./GameView";

/** Per game: how many scores, the best and the latest; each row opens that game's score list for the player. */
function PlayerScores({ player }: { player: string }) {
  const summary = useScoreStore((s) => (s.playerSummary?.player === player ? s.playerSummary.games : undefined));
  const games = useGameStore((s) => s.games);
  useEffect(() => {
    void useScoreStore.getState().fetchPlayerSummary(player);
    if (useGameStore.getState().games.length === 0) void useGameStore.getState().fetchGames();
  }, [player]);

  return (
    <section className="rounded-xl border border-slate-700 bg-slate-900/60 p-4" data-testid="player-scores">
      <h3 className="mb-1 text-lg font-semibold">Scores</h3>
      <p className="mb-3 text-sm text-slate-400">
        Deleting this player keeps these scores stored, but they leave every board.
      </p>
      {!summary ? (
        <p className="text-slate-400">Loading...</p>
      ) : summary.length === 0 ? (
        <p className="text-slate-400">No scores yet.</p>
      ) : (
        <table className="w-full text-left">
          <thead className="text-xs tracking-wider text-slate-400 uppercase">
            <tr>
              <th className="py-1 font-normal">Game</th>
              <th className="py-1 text-right font-normal">Best</th>
              <th className="py-1 text-right font-normal">Latest</th>
              <th className="py-1 text-right font-normal">Scores</th>
            </tr>
          </thead>
          <tbody>
            {summary.map((row) => {
              const game = games.find((g) => g.snowflake === row.game);
              const name = row.name ?? "Deleted game";
              return (
                <tr key={row.game} className="border-t border-slate-800">
                  <td className="py-1.5">
                    {game ? (
                      <button type="button" className="cursor-pointer text-sky-300 hover:underline" onClick={() => openGameScores(game, player)}>
                        {name}
                      </button>
                    ) : (
                      <span className="text-slate-500 italic">{name}</span>
                    )}
                  </td>
                  <td className="py-1.5 text-right tabular-nums">
                    {row.best} <span className="text-slate-400">{row.units}</span>
                  </td>
                  <td className="py-1.5 text-right tabular-nums">{row.latest}</td>
                  <td className="py-1.5 text-right tabular-nums">{row.count}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </section>
  );
}

const listed = (list: unknown, snowflake: string) => Array.isArray(list) && list.includes(snowflake);

export interface Memberships {
  includedGames: Game[];
  bannedGames: Game[];
  includedRosters: Roster[];
  bannedRosters: Roster[];
}

/**
 * The rosters that name the player as a participant or ban them, and the games those rosters
 * govern. A ban wins over being named a participant, as it does on the boards.
 */
export function memberships(snowflake: string, games: Game[], rosters: Roster[]): Memberships {
  const bannedRosters = rosters.filter((r) => listed(r.deny, snowflake));
  const includedRosters = rosters.filter((r) => listed(r.allow, snowflake) && !listed(r.deny, snowflake));
  const banning = new Set(bannedRosters.map((r) => r.snowflake));
  const including = new Set(includedRosters.map((r) => r.snowflake));
  return {
    includedGames: games.filter((g) => g.roster != null && including.has(g.roster)),
    bannedGames: games.filter((g) => g.roster != null && banning.has(g.roster)),
    includedRosters,
    bannedRosters,
  };
}

function open(record: { game: Game } | { roster: Roster }) {
  const experience = useExperienceStore.getState();
  experience.setExpSelected(record);
  experience.setExpView("game" in record ? "game" : "roster");
}

function Membership({ heading, records, empty, onOpen }: { heading: string; records: (Game | Roster)[]; empty: string; onOpen(record: Game | Roster): void }) {
  return (
    <section className="min-w-0 rounded-xl border border-slate-700 bg-slate-900/60 p-4" data-section={heading}>
      <h3 className="mb-2 text-lg font-semibold">{heading}</h3>
      {records.length === 0 ? (
        <p className="text-slate-400">{empty}</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {records.map((record) => (
            <li key={record.snowflake} className="min-w-0">
              <button type="button" title={record.name} onClick={() => onOpen(record)} className="max-w-full cursor-pointer truncate text-left text-sky-300 hover:underline">
                {record.name}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/** Where the player is named: the games and rosters that include or ban them. */
function PlayerMemberships({ player }: { player: string }) {
  const games = useGameStore((s) => s.games);
  const rosters = useRosterStore((s) => s.rosters);
  useEffect(() => {
    void useRosterStore.getState().fetchRosters();
  }, []);
  const found = useMemo(() => memberships(player, games, rosters), [player, games, rosters]);
  const game = (record: Game | Roster) => open({ game: record as Game });
  const roster = (record: Game | Roster) => open({ roster: record as Roster });
  return (
    <div className="grid grid-cols-2 gap-4">
      <Membership heading="Included in Games" records={found.includedGames} empty="No games found." onOpen={game} />
      <Membership heading="Banned in Games" records={found.bannedGames} empty="No games found." onOpen={game} />
      <Membership heading="Included in Rosters" records={found.includedRosters} empty="No rosters found." onOpen={roster} />
      <Membership heading="Banned in Rosters" records={found.bannedRosters} empty="No rosters found." onOpen={roster} />
    </div>
  );
}

function PlayerPanel({ player }: { player: Partial<Player> }) {
  return (
    <div className="flex h-full w-full flex-col gap-6 overflow-auto p-8">
      <div className="flex flex-col gap-2 rounded-2xl bg-slate-800/70 p-6">
        <h2 className="flex flex-wrap items-center gap-3 text-3xl font-semibold">
          <PersonIcon width={28} height={28} aria-hidden />
          {player.name}
          {player.snowflake ? <small className="text-base font-normal text-slate-400">#{player.snowflake}</small> : null}
        </h2>
        <Stamps created={player.created_at} updated={player.updated_at} align="left" />
      </div>
      {player.snowflake ? <PlayerScores player={player.snowflake} /> : null}
      <PlayerMemberships player={player.snowflake ?? ""} />
    </div>
  );
}

/** A player's detail. */
export function PlayerView() {
  const player = useExperienceStore((state) => ("player" in state.experience.selected ? state.experience.selected.player : undefined));
  const shown: Partial<Player> = player ?? {};
  return <PlayerPanel key={`${shown.id}:${shown.name}`} player={shown} />;
}
