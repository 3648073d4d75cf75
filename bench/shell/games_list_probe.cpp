// The program as it ships, but for one inline script added to the controller page: it watches the
// DOM and, once the games list holds a card for every stored game and that frame is painted (the
// next animation frame, then a task), tells the host, which creates the directory given as the
// first argument. The cold-start bench watches for that directory.
//   games_list_probe <marker directory> <number of games>
#include <sys/stat.h>

#include <brotli/encode.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/builder.h"
#include "migrations/schema.h"
#include "page_table.h"
#include "src/app_config.h"
#include "src/commands.h"

namespace {

// The seeded games are named "Bench Game 0001" ... ; every one of them must be drawn.
std::string probe_script(const std::string& games) {
  return "(() => {\n"
         "  const want = " + games + ";\n"
         "  const drawn = () => {\n"
         "    const text = document.body ? document.body.textContent : '';\n"
         "    if (!text.includes('Game Tables & Displays')) return false;\n"
         "    const names = text.match(/Bench Game \\d{4}/g);\n"
         "    return names !== null && names.length >= want && new Set(names).size === want;\n"
         "  };\n"
         "  const watch = new MutationObserver(() => {\n"
         "    if (!drawn()) return;\n"
         "    watch.disconnect();\n"
         "    requestAnimationFrame(() => setTimeout(() => window.shell.invoke('bench_games_list_drawn', {})));\n"
         "  });\n"
         "  watch.observe(document, {childList: true, subtree: true, characterData: true});\n"
         "})();\n";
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
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <marker directory> <number of games>\n", argv[0]);
    return 2;
  }
  static std::string marker = argv[1];

  const shell::PageTable& shipped = scorinda::page_table();
  std::vector<shell::PageFile> files(shipped.files().begin(), shipped.files().end());
  std::string index = shipped.lookup("/index.html").value_or("");
  const std::size_t head = index.find("<head>");
  if (head == std::string::npos) {
    std::fprintf(stderr, "the controller page has no <head>\n");
    return 1;
  }
  // The pages allow scripts of their own origin only: the probe is a file of its own.
  index.insert(head + 6, "<script src=\"/bench-probe.js\"></script>");
  static const std::vector<unsigned char> patched = compress(index);
  static const std::string script = probe_script(argv[2]);
  static const std::vector<unsigned char> probe = compress(script);
  for (auto& file : files) {
    if (file.path == "/index.html") file = {file.path, patched.data(), patched.size(), index.size()};
  }
  files.push_back({"/bench-probe.js", probe.data(), probe.size(), script.size()});
  const shell::PageTable table(files.data(), files.size());

  shell::Builder app;
  app.plugin(bridge::Builder().add_migrations(scorinda::kDatabase, scorinda::app_migrations()).build());
  app.invoke_handler([](shell::Invocation& invocation, shell::App& host) {
    if (invocation.command == "bench_games_list_drawn") {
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
