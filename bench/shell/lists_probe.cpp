// The program as it ships, but for one script added to the head of the controller page. It notes
// when the page's first script runs, waits until the games list shows its first screenful of cards
// for every stored game (aria-setsize) and that screenful is painted (requestAnimationFrame, then a
// task), clicks the first card and waits until the answer (the game's name in the header) is
// painted too. Then it hands its marks (epoch milliseconds) and the page's resource timings to the
// host, which writes them to the marks file and creates the marker directory. It also notes the
// page's first command (the database load) and its reply.
//   lists_probe <marker directory> <number of games> <marks file>
#include <sys/stat.h>

#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/builder.h"
#include "migrations/schema.h"
#include "page_table.h"
#include "src/app_config.h"
#include "src/commands.h"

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
    window.shell.invoke('bench_lists_drawn', { marks, resources });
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

std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <marker directory> <number of games> <marks file>\n", argv[0]);
    return 2;
  }
  static std::string marker = argv[1];
  static std::string marks_file = argv[3];

  const shell::PageTable& shipped = scorinda::page_table();
  std::vector<shell::PageFile> files(shipped.files().begin(), shipped.files().end());
  std::string index = shipped.lookup("/index.html").value_or("");
  const std::size_t head = index.find("<head>");
  if (head == std::string::npos) {
    std::fprintf(stderr, "the controller page has no <head>\n");
    return 1;
  }
  // The pages allow scripts of their own origin only: the probe is a file of its own.
  index.insert(head + 6, "<script src=\"/bench-lists-probe.js\"></script>");
  static const std::vector<unsigned char> patched = compress(index);
  static const std::string script = probe_script(argv[2]);
  static const std::vector<unsigned char> probe = compress(script);
  for (auto& file : files) {
    if (file.path == "/index.html") file = {file.path, patched.data(), patched.size(), index.size()};
  }
  files.push_back({"/bench-lists-probe.js", probe.data(), probe.size(), script.size()});
  const shell::PageTable table(files.data(), files.size());

  shell::Builder app;
  app.plugin(bridge::Builder().add_migrations(scorinda::kDatabase, scorinda::app_migrations()).build());
  app.invoke_handler([](shell::Invocation& invocation, shell::App& host) {
    if (invocation.command == "bench_lists_drawn") {
      std::ofstream(marks_file) << invocation.args.json().dump();
      mkdir(marker.c_str(), 0700);
      invocation.reply.resolve(nullptr);
      return true;
    }
    return scorinda::dispatch_command(invocation, host);
  });
  shell::AppConfig config = scorinda::build_config(false);
  config.pages = &table;
  if (auto ran = app.run(std::move(config)); !ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}
