// Loaded first by the controller and display pages of bench_shipped_probe (the program as shipped
// plus this file), driven by bench/display/night_shipped.mjs through real key presses only:
//   F2  opens the display windows of the first 20 seeded games
//   F3  times 30 round trips of a command (a select of one game), one after the other
//   F4  opens the 20 display windows and times the same round trips while they load
//   F5  opens the view of the game with most scores and puts the focus in its score entry's amount
//   F6  1000 writes that change the settings table: the change event reaches every page, which
//       reloads nothing for it (what delivering events costs)
//   F7  1000 writes that touch a score of the game on screen: each reloads the boards shown
// Each result is reported as one JSON line. Display pages report their board painted.
// night_shipped.mjs puts `seeded` (what bench/db/make noted about the database) in front of it.
(() => {
  const report = (what) => window.shell.invoke("bench_report", { line: JSON.stringify(what) });
  const label = window.shell.label;
  if (label.startsWith("display-")) {
    new PerformanceObserver((list, observer) => {
      if (!list.getEntries().some((e) => e.name === "board-painted")) return;
      observer.disconnect();
      report({ painted: label });
    }).observe({ type: "mark" });
    return;
  }
  const DB = "sqlite:scorin.db";
  const games = seeded.firstGames;
  const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  const roundTrip = async () => {
    const start = performance.now();
    await window.shell.invoke("plugin:sql|select", { db: DB, query: "select * from games where snowflake = ?", values: [games[0]] });
    return performance.now() - start;
  };
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const open = () => Promise.allSettled(games.map((game) => window.shell.invoke("create_display_window", { game, width: 1024, height: 800 })));
  const waitFor = async (check) => {
    for (;;) {
      const found = check();
      if (found) return found;
      await pause(50);
    }
  };
  const writes = async (sql, values) => {
    for (let i = 0; i < 1000; i++) {
      await window.shell.invoke("plugin:sql|execute", { db: DB, query: sql, values: values(i) });
      await pause(5);
    }
  };
  const actions = {
    async F6() {
      await writes("insert or replace into settings (key, value) values ('bench', ?)", (i) => [String(i)]);
      report({ written: "settings" });
    },
    async F7() {
      const shown = seeded.scoredGame.snowflake;
      await writes("update scores set amount = amount where id = (select max(id) from scores where game = ?)", () => [shown]);
      report({ written: "scores" });
    },
    async F2() {
      const made = await open();
      report({ opened: made.filter((m) => m.status === "fulfilled").length });
    },
    async F3() {
      const times = [];
      for (let i = 0; i < 30; i++) (times.push(await roundTrip()), await pause(10));
      report({ idle: median(times) });
    },
    async F4() {
      const times = [];
      let running = true;
      const probing = (async () => {
        while (running) (times.push(await roundTrip()), await pause(10));
      })();
      // How long this page's own event loop was held at most meanwhile (its web process's main
      // thread), to tell it from a busy host.
      let lag = 0;
      let last = performance.now();
      const ticking = setInterval(() => {
        const now = performance.now();
        lag = Math.max(lag, now - last);
        last = now;
      }, 5);
      const made = await open();
      await pause(1500);
      running = false;
      await probing;
      clearInterval(ticking);
      report({ loading: median(times), lag, calls: times.length, opened: made.filter((m) => m.status === "fulfilled").length });
    },
    async F5() {
      // The list draws only the cards near the view: search for the game, as an operator would.
      const search = await waitFor(() => document.querySelector('input[type="search"]'));
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(search, seeded.scoredGame.name);
      search.dispatchEvent(new Event("input", { bubbles: true }));
      const card = await waitFor(() => [...document.querySelectorAll("h3")].find((h) => h.textContent.trim() === seeded.scoredGame.name));
      card.click();
      const amount = await waitFor(() => document.querySelector('[data-testid="score-entry"] input[name="amount"]'));
      amount.focus();
      new MutationObserver(() => {
        const text = document.querySelector('[data-testid="last-added"] span')?.textContent;
        if (text && text !== this.last) report({ added: (this.last = text), nodes: document.getElementsByTagName("*").length });
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
      report({ ready: document.activeElement === amount });
    },
  };
  window.addEventListener(
    "keydown",
    (event) => {
      const action = actions[event.key];
      if (!action) return;
      event.preventDefault();
      action.call(actions).catch((failure) => report({ failure: String(failure) }));
    },
    true,
  );
  report({ loaded: location.pathname });
})();
