// The shell's side of the page transport, in the top frame's isolated "shell" world: the only
// script that can post to the host's message handler. It relays the page world's requests (see
// page.js for the protocol) and hands the host's answers back.
(() => {
  "use strict";
  const doc = document;
  const handler = window.webkit.messageHandlers.shell;
  const answer = (id, reply) => doc.dispatchEvent(new CustomEvent("shell:reply", { detail: id + ":" + reply }));
  doc.addEventListener("shell:invoke", (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    const colon = text.indexOf(":");
    if (colon < 1) return;
    const id = text.slice(0, colon);
    handler.postMessage(text.slice(colon + 1)).then(
      (reply) => answer(id, reply),
      (failure) => answer(id, "e" + JSON.stringify(String(failure && failure.message ? failure.message : failure))),
    );
  });
})();
