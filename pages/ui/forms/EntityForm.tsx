import { Pencil1Icon, PlusCircledIcon, TrashIcon } from "@radix-ui/react-icons";
import { useEffect, useState, type ChangeEvent, type FormEvent, type ReactNode } from "react";
import { selectedRecord, useExperienceStore, type Selected } from "../../data/experience";
import { checkForm, deleteSchema, type FieldIssue } from "../../data/validation";
import { ActionButton } from "../main/ActionButton";
import { errorMap, type ErrorMap } from "./errors";
import type { FormAction, FormFamily } from "./families";
import { FormPanel } from "./FormPanel";
import { TextField } from "./TextField";

type FormRecord = Record<string, unknown> & { id?: number; name?: string };

class ValidationFailure {
  constructor(readonly issues: FieldIssue[]) {}
}

export interface EntityFormProps {
  action?: FormAction;
  onSuccess?: () => void;
  /** Fields a form adds below the text fields (the game's roster choice). */
  extra?: (record: FormRecord, update: (change: (draft: FormRecord) => void) => void) => ReactNode;
  /** What the delete dialog says about the selected record before the name is typed. */
  deleteNotice?: (selected: FormRecord) => ReactNode;
}

/** One form for games, players and rosters in the modes new, edit and delete. */
export function EntityForm({ family, action = "new", onSuccess, extra, deleteNotice }: EntityFormProps & { family: FormFamily }) {
  const [selected] = useState(() => selectedRecord(family.listKind as "games") as FormRecord | null);
  const [record, setRecord] = useState<FormRecord>(() =>
    action === "delete" ? { name: "" } : ((selected ?? family.defaults) as FormRecord),
  );
  const [errors, setErrors] = useState<ErrorMap>({});
  const { loading, error } = family.useStatus();

  useEffect(() => {
    const chosen = (useExperienceStore.getState().experience.selected as Record<string, FormRecord | undefined>)[family.key];
    family.load(typeof chosen?.id === "number" ? chosen.id : undefined);
  }, [family]);

  const update = (change: (draft: FormRecord) => void) =>
    setRecord((current) => {
      const draft = structuredClone(current);
      change(draft);
      return draft;
    });
  const onChange = (event: ChangeEvent<HTMLInputElement>) => {
    const { name, value } = event.target;
    update((draft) => {
      draft[name] = value;
    });
  };

  const finish = (selection: Selected, view: typeof family.detailView) => {
    const { setExpView, setExpModal, setExpSelected } = useExperienceStore.getState();
    setExpView(view);
    setExpModal("none");
    setExpSelected(selection);
    onSuccess?.();
  };

  const fail = (failure: unknown) => {
    if (family.key === "player") console.error("Error in createNewPlayer:", failure);
    if (failure instanceof ValidationFailure) setErrors(errorMap(failure.issues));
    else setErrors({ name: (failure instanceof Error && failure.message) || family.fallbacks.other });
  };

  // A failure the store only recorded counts like one it raised.
  const storeFailure = (fallback: string) => {
    const stored = family.status().error;
    return stored !== null ? new Error(stored || fallback) : undefined;
  };

  const save = async () => {
    try {
      if (action === "delete") {
        const check = checkForm(deleteSchema(selected as { name: string } | null), { name: record.name });
        if (!check.success) throw new ValidationFailure(check.issues);
        setErrors({});
        if (!selected) return; // the "anyway" text with nothing selected does nothing
        await family.remove(selected);
        const failure = storeFailure(family.fallbacks.delete);
        if (failure) throw failure;
        finish({}, family.listView);
        return;
      }
      const check = checkForm(family.schema(action), record);
      if (!check.success) throw new ValidationFailure(check.issues);
      setErrors({});
      let done: FormRecord = record;
      if (action === "edit") {
        if (selected) await family.edit(record);
      } else {
        const created = (await family.create(record)) as FormRecord | undefined;
        if (family.createNeedsRecord && !created) throw new Error(family.fallbacks.create);
        done = created ?? record;
      }
      const failure = storeFailure(action === "edit" ? family.fallbacks.edit : family.fallbacks.create);
      if (failure) throw failure;
      if (action === "new") console.log(family.createdText, done);
      finish({ [family.key]: done } as Selected, family.detailView);
    } catch (failure) {
      fail(failure);
    }
  };

  const canSubmit = !loading && !error;
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (canSubmit) void save();
  };

  const content =
    action === "delete" ? (
      <>
        {selected && deleteNotice?.(selected)}
        <TextField label={family.deleteLabel} name="name" value={record.name ?? ""} errMsg={errors.name} changeHandler={onChange} />
      </>
    ) : (
      <>
        {family.fields.map((field) => (
          <TextField
            key={field.name}
            label={field.label}
            name={field.name}
            value={record[field.name] as string | null | undefined}
            errMsg={errors[field.name]}
            changeHandler={onChange}
          />
        ))}
        {extra?.(record, update)}
      </>
    );

  let footer: ReactNode;
  if (loading) footer = <p className="text-slate-300">Loading...</p>;
  else if (error) footer = <p className="text-red-400">{`Error: ${error}`}</p>;
  else if (action === "new")
    footer = (
      <ActionButton type="submit" icon={PlusCircledIcon}>
        Lets' Go!
      </ActionButton>
    );
  else if (action === "edit")
    footer = (
      <ActionButton type="submit" icon={Pencil1Icon}>
        Edit
      </ActionButton>
    );
  else
    footer = (
      <ActionButton type="submit" icon={TrashIcon}>
        Confirm
      </ActionButton>
    );

  return (
    <form noValidate onSubmit={onSubmit}>
      <FormPanel title={family.titles[action]} content={content}>
        {footer}
      </FormPanel>
    </form>
  );
}
