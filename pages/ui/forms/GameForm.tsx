import { useMemo } from "react";
import { useRosterStore } from "../../data/rosters";
import { EntityForm, type EntityFormProps } from "./EntityForm";
import { GAME_FAMILY } from "./families";
import { SelectField } from "./SelectField";

const EVERYONE = "everyone";

function RosterChoice({ value, onChoose }: { value: string | null | undefined; onChoose: (roster: string | null) => void }) {
  const rosters = useRosterStore((state) => state.rosters);
  const selections = useMemo(
    () => [{ label: "All Players", value: EVERYONE }, ...rosters.map((roster) => ({ label: roster.name, value: roster.snowflake }))],
    [rosters],
  );
  return (
    <div className="flex w-full flex-col gap-1 py-2 text-left">
      <h3 className="text-sm font-medium text-slate-300">Roster</h3>
      <SelectField
        selections={selections}
        defaultValue={value || EVERYONE}
        selectPlaceholder="Select a roster"
        handleSelect={(chosen) => onChoose(chosen === EVERYONE ? null : chosen)}
      />
    </div>
  );
}

export function GameForm(props: Omit<EntityFormProps, "extra">) {
  return (
    <EntityForm
      {...props}
      family={GAME_FAMILY}
      extra={(record, update) => (
        <RosterChoice
          value={record.roster as string | null | undefined}
          onChoose={(roster) =>
            update((draft) => {
              draft.roster = roster;
            })
          }
        />
      )}
    />
  );
}
