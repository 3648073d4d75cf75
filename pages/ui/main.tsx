import { App } from "./app/App";
import { startPage } from "./start";

startPage(() => <App />);
