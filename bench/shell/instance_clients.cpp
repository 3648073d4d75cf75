// A page command's round trip while clients sit on the single-instance socket, against the same
// round trip with nobody there, in one program run. The clients are the unkind kind: ten that
// connect and send nothing, and connect again the moment the program closes them.
// Passes alternate (quiet, busy, busy, quiet, ...); each pass gives the mean round trip of its calls.
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <brotli/encode.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/stats.h"
#include "shell/app.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Twenty passes give ten quiet and ten busy results; the check after the run expects exactly
// kPasses / 2 on each side, so this count has to stay even.
constexpr int kPasses = 20;
constexpr int kWarmup = 50;
constexpr int kRounds = 400;
constexpr int kIdleClients = 10;

// The page: asks for its next pass, runs it, reports every call's time.
constexpr const char* kScript = R"(
(async () => {
  let times = null;
  for (;;) {
    const job = await window.shell.invoke("bench_next", { times });
    if (job.stop) return;
    for (let i = 0; i < job.warmup; i++) await window.shell.invoke("ping", {});
    // The page's clock is coarse (a millisecond here): time the whole pass.
    const t0 = performance.now();
    for (let i = 0; i < job.rounds; i++) await window.shell.invoke("ping", {});
    times = [(performance.now() - t0) / job.rounds];
  }
})();
)";
constexpr const char* kPage = "<!doctype html><html><body><script src=\"/bench.js\"></script></body></html>";

// Brotli quality 5 in text mode: the buffer starts at the encoder's worst-case size and is cut
// down to the size the encoder writes back through `size`.
std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// Keeps `kIdleClients` connections open while `busy`, each sending nothing and reconnecting as
// soon as the program closes it.
class IdleClients {
 public:
  // The thread starts inside the constructor and reads path_ and stop_ at once, so thread_ has to
  // stay declared after them and be initialised last.
  explicit IdleClients(std::string socket_path) : path_(std::move(socket_path)), thread_([this] { loop(); }) {}
  // The loop sees stop_ within one 5 ms sleep or one 10 ms poll, so the join waits at most about
  // that long; any sockets still open are closed on the loop's way out.
  ~IdleClients() {
    stop_ = true;
    thread_.join();
  }
  // Written by the page-command handler and read by the client thread; while it is false, every
  // client connection is closed.
  std::atomic<bool> busy{false};
  // Counts successful connects only; it appears in the printed heading as proof the clients kept
  // reconnecting.
  std::atomic<long> connects{0};

 private:
  // Returns -1 when the connect fails, for example before the program has created the socket; the
  // loop then simply tries again on a later turn.
  int connect_one() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    ++connects;
    return fd;
  }
  // Each busy turn tops the set back up to kIdleClients, waits up to 10 ms, and drops every socket
  // that reports an event but yields no byte, so the next turn replaces it at once.
  void loop() {
    std::vector<pollfd> open;
    while (!stop_) {
      if (!busy) {
        for (auto& p : open) close(p.fd);
        open.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      while (open.size() < kIdleClients) {
        int fd = connect_one();
        if (fd < 0) break;
        open.push_back({fd, POLLIN, 0});
      }
      // A timeout, an error or an empty set (poll then just sleeps 10 ms) goes straight back to
      // re-checking busy and stop_ and to topping the set up again.
      if (poll(open.data(), open.size(), 10) <= 0) continue;
      for (auto it = open.begin(); it != open.end();) {
        char byte;
        if (it->revents && recv(it->fd, &byte, 1, MSG_DONTWAIT) <= 0) {
          close(it->fd);
          it = open.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& p : open) close(p.fd);
  }
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Run {
  int pass = 0;
  // The times of a pass arrive with the next bench_next call, so this is read then to file them
  // under the side that produced them.
  int side = 0;  // of the pass running now
  std::vector<double> pass_medians[2];  // mean call per pass: [0] quiet, [1] with idle clients
  IdleClients* clients = nullptr;
};

}  // namespace

int main() {
  // A private HOME and config directory, so the program's files and its instance socket live in a
  // fresh temporary directory that is removed afterwards.
  std::string pattern = (fs::temp_directory_path() / "scorinda-instance-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path home = pattern;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "needs a display (run under xvfb-run)\n");
    return 1;
  }
  const std::string script = kScript;
  // The PageTable below points into js, index and script, so they must stay alive until app.run
  // returns; each PageFile pairs the compressed bytes with the uncompressed size.
  const std::vector<std::uint8_t> js = compress(script), index = compress(kPage);
  shell::PageFile files[] = {{"/bench.js", js.data(), js.size(), script.size()},
                             {"/index.html", index.data(), index.size(), std::string_view(kPage).size()}};
  shell::PageTable table(files, 2);

  // The socket path uses the same name as config.identifier below.
  IdleClients clients((home / "scorinda-bench-instance" / "instance.sock").string());
  Run run;
  run.clients = &clients;
  shell::Builder app;
  app.invoke_handler([&run](shell::Invocation& inv, shell::App&) {
    if (inv.command == "ping") {
      inv.reply.resolve("pong");
      return true;
    }
    if (inv.command != "bench_next") return false;
    // On the page's first call `times` is null, so the value is not an array and nothing is
    // recorded.
    const json times = inv.args.json().value("times", json());
    // times holds a single number, the pass mean, so the median taken here is that mean.
    if (times.is_array() && run.pass > 0) {
      const int side = run.side;
      std::vector<double> pass;
      for (const auto& t : times) pass.push_back(t.get<double>());
      run.pass_medians[side].push_back(bench::median(pass));
    }
    // The call after the last pass records that pass and stops everything: the clients are
    // released first, and the main loop quits 100 ms after the stop reply rather than at once.
    if (run.pass == kPasses) {
      run.clients->busy = false;
      inv.reply.resolve(json{{"stop", true}});
      g_timeout_add(100, +[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      }, nullptr);
      return true;
    }
    // Pairs of passes, the order flipping every pair: quiet+busy, busy+quiet, ...
    run.side = run.pass % 2 == (run.pass / 2) % 2 ? 0 : 1;
    run.clients->busy = run.side == 1;
    ++run.pass;
    // Let the clients settle on the socket before the pass starts.
    g_timeout_add(200, +[](gpointer data) -> gboolean {
      auto* reply = static_cast<shell::Reply*>(data);
      reply->resolve(json{{"warmup", kWarmup}, {"rounds", kRounds}});
      delete reply;
      return G_SOURCE_REMOVE;
    }, new shell::Reply(inv.reply));
    return true;
  });
  shell::AppConfig config;
  config.product_name = "bench";
  config.scheme = "scorinda";
  config.version = "0.0.0";
  config.identifier = "scorinda-bench-instance";
  config.single_instance = true;
  config.windows.push_back({.label = "main", .page = "index.html", .title = "bench", .width = 400, .height = 300});
  config.pages = &table;
  if (auto ran = app.run(std::move(config)); !ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  fs::remove_all(home);
  // Fewer results mean the page stopped early or the run ended before the last bench_next.
  if (run.pass_medians[0].size() != kPasses / 2 || run.pass_medians[1].size() != kPasses / 2) {
    std::printf("instance clients: the passes did not finish\n");
    return 1;
  }
  std::vector<double> ratios;
  // Pair i holds passes 2i and 2i+1, one quiet and one busy from the same adjacent pair, so slow
  // drift over the run largely cancels out of the ratio.
  for (std::size_t i = 0; i < run.pass_medians[0].size(); ++i) ratios.push_back(run.pass_medians[1][i] / run.pass_medians[0][i]);
  std::printf("host command round trip with %d idle clients on the instance socket (reconnecting when closed, %ld "
              "connects) vs none; %d alternating passes of %d calls\n",
              kIdleClients, clients.connects.load(), kPasses, kRounds);
  std::printf("%-22s %12s %12s %12s\n", "per-pass mean call", "median ms", "q1 ms", "q3 ms");
  const char* names[2] = {"no clients", "10 idle clients"};
  for (int side = 0; side < 2; ++side) {
    const auto& t = run.pass_medians[side];
    std::printf("%-22s %12.4f %12.4f %12.4f\n", names[side], bench::median(t), bench::quantile(t, 0.25),
                bench::quantile(t, 0.75));
  }
  const double ratio = bench::median(ratios);
  std::printf("ratio of per-pass medians: %.2f (quartiles %.2f-%.2f), goal <= 1.5%s\n", ratio,
              bench::quantile(ratios, 0.25), bench::quantile(ratios, 0.75), ratio <= 1.5 ? "" : " (missed)");
  // The exit status carries the goal: the run fails when the median busy/quiet ratio exceeds 1.5.
  return ratio <= 1.5 ? 0 : 1;
}
