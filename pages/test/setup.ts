// Page code reaches the host through window.shell; outside a browser environment
// the global object stands in for the window.
if (typeof (globalThis as { window?: unknown }).window === "undefined") {
  (globalThis as { window?: unknown }).window = globalThis;
}
