import { EntityForm, type EntityFormProps } from "./EntityForm";
import { ROSTER_FAMILY } from "./families";

export function RosterForm(props: Omit<EntityFormProps, "extra">) {
  return <EntityForm {...props} family={ROSTER_FAMILY} />;
}
