// The controller page's first script: the database starts loading at once, and the games list's
// selects after it, while the screens' code is fetched and parsed.
import { FIRST_SCREEN_SELECTS, loadDatabaseEarly } from "../data/opening";

loadDatabaseEarly(FIRST_SCREEN_SELECTS);
void import("./controller");
