import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  plugins: [react()],
  test: {
    include: ["{data,shell,ui,viewer}/**/*.test.{ts,tsx}"],
    environment: "node",
    setupFiles: ["./test/setup.ts"],
    // The data layer logs every statement; show the log only for failing tests.
    silent: "passed-only",
    testTimeout: 15000,
    hookTimeout: 15000,
  },
});
