// The controller page's first script: the database starts loading at once, and the games list's
// selects after it, while the screens' code is fetched and parsed. When there is no database file
// but copies of one, the operator first chooses between the newest copy and an empty database.
import { noDatabaseButCopies } from "../data/startCheck";
import { FIRST_SCREEN_SELECTS, loadDatabaseEarly } from "../data/opening";

void noDatabaseButCopies()
  .then((offer) => offer && import("./app/NoDatabase").then(({ askForCopy }) => askForCopy(offer)))
  .catch((failure) => console.error(failure))
  .then(() => {
    loadDatabaseEarly(FIRST_SCREEN_SELECTS);
    void import("./controller");
  });
