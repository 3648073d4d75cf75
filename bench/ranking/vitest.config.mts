import { fileURLToPath } from "node:url";

// Run from the pages project (npm --prefix pages run bench:ranking), whose
// packages the benchmark and the ranking code resolve against. A plain object:
// nothing can be imported from the packages here, outside the project.
export default {
  root: fileURLToPath(new URL(".", import.meta.url)),
  test: {
    include: ["ranking.bench.ts"],
    environment: "node",
    testTimeout: 120000,
  },
};
