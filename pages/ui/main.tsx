// The controller page's first script: the database starts loading at once, while the screens'
// code is fetched and parsed.
import { loadDatabaseEarly } from "../data/opening";

loadDatabaseEarly();
void import("./controller");
