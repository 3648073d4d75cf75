import { EntityForm, type EntityFormProps } from "./EntityForm";
import { PLAYER_FAMILY } from "./families";

export function PlayerForm(props: Omit<EntityFormProps, "extra">) {
  return <EntityForm {...props} family={PLAYER_FAMILY} />;
}
