// Serving each file of the built-in page table versus a bare one-shot Brotli decode of the same bytes
// into a buffer of the right size (the decoder's own limit), measured in one run; and the table's size.
// Goals: serving within 1.1 x the bare decode; at most 150,000 compressed bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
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

}  // namespace

int main() {
  const shell::PageTable& table = scorinda::page_table();
  std::printf("%-34s %9s %9s %10s %10s %7s\n", "file", "bytes", "brotli", "bare us", "serve us", "ratio");

  double bare_total = 0, serve_total = 0;
  std::size_t original_total = 0;
  bool served_all = true;
  for (const shell::PageFile& file : table.files()) {
    const std::string uri = std::string(kOrigin) + std::string(file.path);
    const shell::AssetResponse first = shell::serve_asset(table, uri, kOrigin);
    const std::size_t original = table.lookup(file.path).value_or("").size();
    original_total += original;
    if (first.status != 200) served_all = false;

    std::string buffer(original + 1, '\0');
    const auto bare = [&] {
      std::size_t size = buffer.size();
      BrotliDecoderDecompress(file.size, file.data, &size, reinterpret_cast<uint8_t*>(buffer.data()));
      sink = sink + size;
    };
    const auto serve = [&] { sink = sink + shell::serve_asset(table, uri, kOrigin).body.size(); };

    // Batches of a few milliseconds, bare and served taking turns so that both see the same machine.
    const int calls = std::max(1, static_cast<int>(kBatchSeconds / std::max(seconds_per_call(3, bare), 1e-9)));
    std::vector<double> bare_times, serve_times;
    for (int round = 0; round < kRounds; ++round) {
      bare_times.push_back(seconds_per_call(calls, bare));
      serve_times.push_back(seconds_per_call(calls, serve));
    }
    const double b = median(bare_times), s = median(serve_times);
    bare_total += b;
    serve_total += s;
    std::printf("%-34.*s %9zu %9zu %10.2f %10.2f %7.3f\n", static_cast<int>(file.path.size()), file.path.data(),
                original, file.size, b * 1e6, s * 1e6, s / b);
  }
  std::printf("\nserving every file once: %.1f us, bare decode %.1f us: ratio %.3f (goal <= 1.1)\n",
              serve_total * 1e6, bare_total * 1e6, serve_total / bare_total);
  std::printf("page table: %zu files, %zu bytes, %zu compressed (goal <= 150000): %s\n", table.size(),
              original_total, table.compressed_bytes(), table.compressed_bytes() <= 150000 ? "met" : "MISSED");
  if (!served_all) {
    std::printf("some file was not served with status 200\n");
    return 1;
  }
  return 0;
}
