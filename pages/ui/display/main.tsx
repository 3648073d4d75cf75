// The display page: what a display window loads, one board and nothing of the controller.
import { startPage } from "../start";
import { DisplayApp } from "./DisplayApp";

startPage(() => <DisplayApp />);
