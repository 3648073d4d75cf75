#pragma once
// The program as it ships, but for one script file added to its pages, and one command that
// script may call: "bench_report" hands its `line` argument to `report` (on the main thread).
// Benchmarks use it to time or drive the real program without WebDriver's automation.
#include <brotli/encode.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bridge/builder.h"
#include "migrations/schema.h"
#include "page_table.h"
#include "src/app_config.h"
#include "src/commands.h"

namespace bench {

inline std::vector<unsigned char> brotli(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// Runs the program with `script` loaded first by each page named in `pages`; returns its status.
inline int run_probed(const std::string& script, const std::vector<std::string>& pages,
                      std::function<void(const std::string&)> report) {
  const shell::PageTable& shipped = scorinda::page_table();
  std::vector<shell::PageFile> files(shipped.files().begin(), shipped.files().end());
  // Kept alive for the program's run: the table points into them.
  static std::vector<std::vector<unsigned char>> kept;
  static std::vector<std::string> texts;
  texts.reserve(pages.size() + 1);
  kept.reserve(pages.size() + 1);
  for (const std::string& path : pages) {
    std::string page = shipped.lookup(path).value_or("");
    const std::size_t head = page.find("<head>");
    if (head == std::string::npos) {
      std::fprintf(stderr, "the page %s has no <head>\n", path.c_str());
      return 1;
    }
    // The pages allow scripts of their own origin only: the probe is a file of its own.
    page.insert(head + 6, "<script src=\"/bench-probe.js\"></script>");
    texts.push_back(page);
    kept.push_back(brotli(page));
    for (auto& file : files) {
      if (file.path == path) file = {file.path, kept.back().data(), kept.back().size(), texts.back().size()};
    }
  }
  texts.push_back(script);
  kept.push_back(brotli(script));
  files.push_back({"/bench-probe.js", kept.back().data(), kept.back().size(), texts.back().size()});
  static std::vector<shell::PageFile> table_files;
  table_files = files;
  static const shell::PageTable table(table_files.data(), table_files.size());

  shell::Builder app;
  app.plugin(bridge::Builder().add_migrations(scorinda::kDatabase, scorinda::app_migrations()).build());
  app.invoke_handler([report](shell::Invocation& invocation, shell::App& host) {
    if (invocation.command == "bench_report") {
      auto line = invocation.args.string("line");
      report(line ? *line : std::string());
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

}  // namespace bench
