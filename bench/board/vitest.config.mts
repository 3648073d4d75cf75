import { fileURLToPath } from "node:url";

const pagesModule = (name: string) => fileURLToPath(new URL(`../../pages/node_modules/${name}`, import.meta.url));

// Run from the pages project (npm --prefix pages run bench:board). A plain
// object: nothing can be imported from the packages here, outside the project,
// so the component runtime is pointed at the pages' own copy.
export default {
  root: fileURLToPath(new URL(".", import.meta.url)),
  resolve: { alias: { react: pagesModule("react"), "react-dom": pagesModule("react-dom") } },
  test: {
    include: ["board.bench.ts"],
    environment: "jsdom",
    testTimeout: 300000,
  },
};
