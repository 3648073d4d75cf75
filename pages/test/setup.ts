import { afterAll } from "vitest";

// Page code reaches the host through window.shell; outside a browser environment
// the global object stands in for the window.
if (typeof (globalThis as { window?: unknown }).window === "undefined") {
  (globalThis as { window?: unknown }).window = globalThis;
}

// Preact runs effects after the next frame, or after 35 ms if no frame comes; a file's last render can
// leave that timer pending when its DOM is taken down, and the timer then finds no
// cancelAnimationFrame. The timers run out while the window is still there.
if (typeof document !== "undefined") {
  afterAll(() => new Promise((done) => setTimeout(done, 60)));
}
