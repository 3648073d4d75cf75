// Serving each file of the built-in page table versus a bare one-shot Brotli decode of the same bytes
// into one buffer reused by every call (the decoder's own limit, touching no fresh memory), measured in
// one run; and the sizes: what the controller fetches before its games list is drawn, and the whole
// table. Goals: serving within 1.1 x that decode; at most 120,000 and 230,000 compressed bytes.
//
// Serving decodes each file once and then hands out the shared bytes, so a request after the first
// costs the path lookup and the content type only. A decode into a new buffer per call is shown too:
// that is what serving cost while every answer owned a body of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <brotli/decode.h>

#include "page_table.h"
#include "shell/asset_server.h"

namespace {

constexpr std::string_view kOrigin = "scorinda://localhost";
constexpr int kRounds = 21;
constexpr double kBatchSeconds = 0.004;

using Clock = std::chrono::steady_clock;
volatile std::size_t sink = 0;

template <class F>
double seconds_per_call(int calls, F&& f) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) f();
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The files a page fetches before it can draw: what its HTML names (scripts, module preloads, style
// sheets, icon), what those scripts import dynamically (the controller's first script loads its
// screens that way, after starting the database load), and from each script the modules it
// imports statically, transitively. Chunks only imported dynamically by other chunks (screens
// opened later) are left out.
std::set<std::string> fetched_at_start(const shell::PageTable& table, const std::string& page) {
  static const std::regex named(R"re(<(?:script|link)\b[^>]*?\b(?:src|href)="(/[^"]+)")re");
  static const std::regex imported(R"re((?:\bimport|\bexport)\s*(?:[^"'();]*?\bfrom\s*)?"(\./[^"]+)")re");
  static const std::regex loaded(R"re(\bimport\(\s*["'`](\./[^"'`]+)["'`]\s*\))re");
  std::set<std::string> seen{page};
  std::vector<std::string> todo;
  const std::string html = table.lookup(page).value_or("");
  for (std::sregex_iterator it(html.begin(), html.end(), named), end; it != end; ++it) todo.push_back((*it)[1]);
  for (const std::string& path : std::vector<std::string>(todo)) {
    if (!path.ends_with(".js")) continue;
    const std::string code = table.lookup(path).value_or("");
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    for (std::sregex_iterator it(code.begin(), code.end(), loaded), end; it != end; ++it)
      todo.push_back(dir + (*it)[1].str().substr(2));
  }
  while (!todo.empty()) {
    const std::string path = todo.back();
    todo.pop_back();
    if (!seen.insert(path).second || !path.ends_with(".js")) continue;
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    const std::string code = table.lookup(path).value_or("");
    for (std::sregex_iterator it(code.begin(), code.end(), imported), end; it != end; ++it)
      todo.push_back(dir + (*it)[1].str().substr(2));
  }
  return seen;
}

}  // namespace

int main() {
  const shell::PageTable& table = scorinda::page_table();
  std::printf("%-34s %8s %7s %10s %10s %10s %7s\n", "file", "bytes", "brotli", "reused us", "fresh us",
              "serve us", "ratio");

  double reused_total = 0, bare_total = 0, serve_total = 0;
  std::size_t original_total = 0;
  bool served_all = true;
  for (const shell::PageFile& file : table.files()) {
    const std::string uri = std::string(kOrigin) + std::string(file.path);
    const shell::AssetResponse first = shell::serve_asset(table, uri, kOrigin);
    const std::size_t original = table.lookup(file.path).value_or("").size();
    original_total += original;
    if (first.status != 200) served_all = false;

    std::string buffer(original, '\0');
    const auto reused = [&] {
      std::size_t size = buffer.size();
      BrotliDecoderDecompress(file.size, file.data, &size, reinterpret_cast<uint8_t*>(buffer.data()));
      sink = sink + size;
    };
    const auto bare = [&] {
      std::string fresh(original, '\0');
      std::size_t size = fresh.size();
      BrotliDecoderDecompress(file.size, file.data, &size, reinterpret_cast<uint8_t*>(fresh.data()));
      sink = sink + size;
    };
    const auto serve = [&] { sink = sink + shell::serve_asset(table, uri, kOrigin).body.size(); };

    // Batches of a few milliseconds, bare and served taking turns so that both see the same machine.
    const int calls = std::max(1, static_cast<int>(kBatchSeconds / std::max(seconds_per_call(3, bare), 1e-9)));
    std::vector<double> reused_times, bare_times, serve_times;
    for (int round = 0; round < kRounds; ++round) {
      reused_times.push_back(seconds_per_call(calls, reused));
      bare_times.push_back(seconds_per_call(calls, bare));
      serve_times.push_back(seconds_per_call(calls, serve));
    }
    const double r = median(reused_times), b = median(bare_times), s = median(serve_times);
    reused_total += r;
    bare_total += b;
    serve_total += s;
    std::printf("%-34.*s %8zu %7zu %10.2f %10.2f %10.3f %7.3f\n", static_cast<int>(file.path.size()),
                file.path.data(), original, file.size, r * 1e6, b * 1e6, s * 1e6, s / r);
  }
  std::printf("\nserving every file once: %.2f us; bare decode %.1f us into one reused buffer, %.1f us into fresh ones\n",
              serve_total * 1e6, reused_total * 1e6, bare_total * 1e6);
  std::printf("ratio %.3f against a decode into a reused buffer (goal <= 1.1), medians of %d rounds\n",
              serve_total / reused_total, kRounds);
  // What the controller fetches before its games list is drawn at most 120 KB once compressed; screens
  // opened later come as chunks of their own, and the whole table stays within 230 KB.
  constexpr std::size_t kStartBudget = 120 * 1000, kBudget = 230 * 1000;
  std::size_t start_bytes = 0;
  const std::set<std::string> start = fetched_at_start(table, "/index.html");
  for (const shell::PageFile& file : table.files())
    if (start.contains(std::string(file.path))) start_bytes += file.size;
  std::printf("controller start: %zu files, %zu compressed (goal <= %zu): %s\n", start.size(), start_bytes,
              kStartBudget, start_bytes <= kStartBudget ? "met" : "MISSED");
  std::printf("page table: %zu files, %zu bytes, %zu compressed (goal <= %zu): %s\n", table.size(), original_total,
              table.compressed_bytes(), kBudget, table.compressed_bytes() <= kBudget ? "met" : "MISSED");
  if (!served_all) {
    std::printf("some file was not served with status 200\n");
    return 1;
  }
  return 0;
}
