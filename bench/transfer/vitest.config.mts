import { fileURLToPath } from "node:url";

// Run from the pages project (npm --prefix pages run bench:transfer), whose
// packages the benchmark and the data layer resolve against. A plain object:
// nothing can be imported from the packages here, outside the project. It needs
// the SQL bridge test host ($SCORINDA_BRIDGE_HOST, else build/scorinda-bridge-host).
const pagesModule = (name: string) => fileURLToPath(new URL(`../../pages/node_modules/${name}`, import.meta.url));

export default {
  root: fileURLToPath(new URL(".", import.meta.url)),
  resolve: { alias: { "drizzle-orm": pagesModule("drizzle-orm") } },
  test: {
    include: ["transfer.bench.ts"],
    environment: "node",
    testTimeout: 600000,
    hookTimeout: 120000,
  },
};
