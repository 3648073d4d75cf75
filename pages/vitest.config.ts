import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { reactOnPreact } from "./preact.config";

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  plugins: [react()],
  resolve: {
    alias: [
      { find: /^react$/, replacement: fileURLToPath(new URL("./test/react.ts", import.meta.url)) },
      // Its package entry is CommonJS, which would require React itself; use its module build.
      { find: /^@radix-ui\/react-icons$/, replacement: "@radix-ui/react-icons/dist/react-icons.esm.js" },
      // These name only a CommonJS entry for Node; their module builds import React through the alias.
      { find: /^(react-remove-scroll|react-remove-scroll-bar|use-sidecar|use-callback-ref|react-style-singleton)$/, replacement: "$1/dist/es2015/index.js" },
      ...reactOnPreact,
    ],
  },
  test: {
    include: ["{data,shell,ui,viewer,board}/**/*.test.{ts,tsx}"],
    environment: "node",
    // Libraries that import React must see the same Preact the pages run on.
    server: { deps: { inline: [/@radix-ui/, /@tanstack/, /downshift/, /zustand/, /wouter/, /react-colorful/, /use-sync-external-store/, /@floating-ui/, /react-remove-scroll/, /react-style-singleton/, /use-callback-ref/, /use-sidecar/, /aria-hidden/] } },
    setupFiles: ["./test/setup.ts"],
    // The data layer logs every statement; show the log only for failing tests.
    silent: "passed-only",
    testTimeout: 15000,
    hookTimeout: 15000,
  },
});
