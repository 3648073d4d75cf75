// Serving each file of the built-in page table versus a bare one-shot Brotli decode of the same bytes,
// measured in one run; and the table's size. Goals: serving within 1.1 x the bare decode; at most
// 150,000 compressed bytes.
//
// The bare decode is timed twice: into one buffer reused by every call (the decoder's own limit), and
// into a new buffer of the right size per call (the least any server must do, since each answer owns
// its body). On machines where fresh pages are dear (virtual machines, sandboxes) the two differ a lot;
// serving is held to the second and the first is shown for reference.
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
  std::printf("%-34s %8s %7s %10s %10s %10s %7s %7s\n", "file", "bytes", "brotli", "reused us", "fresh us",
              "serve us", "ratio", "reused");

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
    std::printf("%-34.*s %8zu %7zu %10.2f %10.2f %10.2f %7.3f %7.3f\n", static_cast<int>(file.path.size()),
                file.path.data(), original, file.size, r * 1e6, b * 1e6, s * 1e6, s / b, s / r);
  }
  std::printf("\nserving every file once: %.1f us; bare decode %.1f us into fresh buffers, %.1f us into one reused\n",
              serve_total * 1e6, bare_total * 1e6, reused_total * 1e6);
  std::printf("ratio %.3f against fresh buffers (goal <= 1.1), %.3f against a reused buffer\n",
              serve_total / bare_total, serve_total / reused_total);
  std::printf("page table: %zu files, %zu bytes, %zu compressed (goal <= 150000): %s\n", table.size(),
              original_total, table.compressed_bytes(), table.compressed_bytes() <= 150000 ? "met" : "MISSED");
  if (!served_all) {
    std::printf("some file was not served with status 200\n");
    return 1;
  }
  return 0;
}
