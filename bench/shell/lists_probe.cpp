// The program as it ships, but for one script added to the head of the controller page. It notes
// when the page's first script runs, waits until the games list shows its first screenful of cards
// for every stored game (aria-setsize) and that screenful is painted (requestAnimationFrame, then a
// task), clicks the first card and waits until the answer (the game's name in the header) is
// painted too. Then it hands its marks (epoch milliseconds) and the page's resource timings to the
// host, which writes them to the marks file and creates the marker directory. It also notes the
// page's first command (the database load) and its reply.
//   lists_probe <marker directory> <number of games> <marks file>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "probe.h"

namespace {

std::string probe_script(const std::string& games) {
  return R"js((() => {
  const want = )js" + games + R"js(;
  const now = () => performance.timeOrigin + performance.now();
  const marks = { firstScript: now() };
  // The controller's first command is the database load, sent as soon as its module has been
  // fetched, parsed and run: the split between loading the code and the start's own work.
  // (window.shell is frozen: its transport's DOM events tell when a command leaves and answers.)
  document.addEventListener('shell:invoke', () => { marks.firstCommand ??= now(); }, true);
  document.addEventListener('shell:reply', () => { marks.firstReply ??= now(); }, true);
  const painted = (then) => requestAnimationFrame(() => setTimeout(then));
  const rows = () => document.querySelectorAll('[role="list"] > li');
  const screenful = () => {
    const first = document.querySelector('[role="list"] > li[aria-posinset="1"]');
    if (!first || first.getAttribute('aria-setsize') !== String(want)) return false;
    if (!first.textContent.includes('Bench Game 0001')) return false;
    const box = first.closest('[data-scroll-viewport]');
    const all = rows();
    return all[all.length - 1].getBoundingClientRect().bottom >= box.getBoundingClientRect().bottom;
  };
  const report = () => {
    const resources = performance.getEntriesByType('resource').map((r) => ({
      name: r.name.replace(/^.*\/\/[^/]*/, ''), start: performance.timeOrigin + r.startTime,
      end: performance.timeOrigin + r.responseEnd }));
    window.shell.invoke('bench_report', { line: JSON.stringify({ marks, resources }) });
  };
  const answered = () => {
    const header = document.querySelector('h1');
    if (!header || header.textContent !== 'Bench Game 0001') return false;
    marks.clickAnswered = now();
    painted(() => { marks.clickPainted = now(); report(); });
    return true;
  };
  const watch = new MutationObserver(() => {
    if (!marks.firstCard && document.querySelector('[role="list"] > li')) marks.firstCard = now();
    if (marks.drawn) return;
    if (!screenful()) return;
    marks.drawn = now();
    painted(() => {
      marks.painted = now();
      const answer = new MutationObserver(() => { if (answered()) answer.disconnect(); });
      answer.observe(document, { childList: true, subtree: true, characterData: true });
      marks.click = now();
      document.querySelector('[role="list"] > li[aria-posinset="1"] [role="button"]').click();
      if (answered()) answer.disconnect();
    });
  });
  watch.observe(document, { childList: true, subtree: true });
})();
)js";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <marker directory> <number of games> <marks file>\n", argv[0]);
    return 2;
  }
  const std::string marker = argv[1];
  const std::string marks_file = argv[3];
  return bench::run_probed(probe_script(argv[2]), {"/index.html"}, [marker, marks_file](const std::string& line) {
    std::ofstream(marks_file) << line;
    mkdir(marker.c_str(), 0700);
  });
}
