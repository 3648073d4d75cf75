// window.shell for the page: the host injects this into the top frame's own script world before
// any page script runs, as a function of the window's label. It holds no channel to the host:
// requests go to the relay in the shell's isolated world through DOM events on the document, and
// only the relay can post to the host. Frames get neither script, so they cannot reach the host.
//
// Protocol with the relay (all event details are strings):
//   "shell:invoke" <id>:<message JSON>   page → relay
//   "shell:reply"  <id>:o<JSON value>    relay → page, a resolved command
//                  <id>:e<JSON string>   relay → page, the refusal text
//   "shell:event"  <JSON {event, payload}>  host → page, through the relay's world
(label) => {
  "use strict";
  const doc = document;
  const CustomEventOf = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const pending = new Map();
  const listeners = new Map();
  let next = 1;

  doc.addEventListener("shell:reply", (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    const colon = text.indexOf(":");
    const id = Number(text.slice(0, colon));
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    let value;
    try {
      value = parse(text.slice(colon + 2));
    } catch (failure) {
      waiting.reject(String(failure));
      return;
    }
    if (text[colon + 1] === "o") waiting.resolve(value);
    else waiting.reject(value);
  });

  const report = typeof reportError === "function" ? reportError : (failure) => console.error(failure);

  doc.addEventListener("shell:event", (event) => {
    if (typeof event.detail !== "string") return;
    const { event: name, payload } = parse(event.detail);
    const handlers = listeners.get(name);
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try {
        handler(payload);
      } catch (failure) {
        // One failing listener must not keep the event from the others.
        report(failure);
      }
    }
  });

  function invoke(name, args) {
    let message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const view = args instanceof ArrayBuffer ? new Uint8Array(args)
          : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      message = stringify({ cmd: String(name), bytes: Array.from(view) });
    } else {
      message = stringify({ cmd: String(name), args: args === undefined ? {} : args });
    }
    const id = next++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      dispatch.call(doc, new CustomEventOf("shell:invoke", { detail: id + ":" + message }));
    });
  }

  // Calls `handler(payload)` for every host event named `event` until the returned function runs.
  function listen(event, handler) {
    const name = String(event);
    if (typeof handler !== "function") throw new TypeError("listen needs a handler function");
    let handlers = listeners.get(name);
    if (!handlers) listeners.set(name, (handlers = new Set()));
    const entry = (payload) => handler(payload);
    handlers.add(entry);
    return () => {
      handlers.delete(entry);
    };
  }

  Object.defineProperty(window, "shell", {
    value: Object.freeze({ invoke, listen, label }),
    writable: false,
    configurable: false,
  });
  // Only the user closes a window.
  Object.defineProperty(window, "close", { value: function close() {}, writable: false, configurable: false });
}
