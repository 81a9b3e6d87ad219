// Times whole conversions in-process on files of 1, 2, 4 and 8 times a base
// size and reports the cost per input event, so that growth faster than the
// input shows. A file with a single note is timed as well: what a run costs
// whatever its input (buffers, opening and closing the files, the song
// frame). The files are generated into a temporary folder at start.
//
// After the runs a summary gives, for each size, the time per event and the
// time per event once the cost of the single-note run is taken off, and
// compares the largest size with the smallest on both; the exit status is 1
// when either grew by more than half.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/run.h"
#include "builder/songs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFactors[] = {1, 2, 4, 8};
constexpr int kMinimal = 0;  // the factor under which the single-note file is kept
constexpr double kMaxGrowth = 1.5;

struct Input {
  int factor;
  std::string name;  // benchmark name
  std::string path;
  std::size_t events;
  std::size_t bytes;
};

std::FILE* g_console = nullptr;
std::string g_output;

void convert(benchmark::State& state, const Input& in) {
  std::string prog = "peltrix", src = in.path, dst = g_output;
  std::vector<char*> argv = {prog.data(), src.data(), dst.data(), nullptr};
  for (auto _ : state) {
    const int status = peltrix::run(3, argv.data(), g_console, peltrix::Charset::kShiftJis, g_console);
    if (status != 0) {
      state.SkipWithError(("conversion ended with status " + std::to_string(status)).c_str());
      break;
    }
  }
  const double events = static_cast<double>(in.events);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.events));
  state.counters["events"] = benchmark::Counter(events);
  state.counters["time_per_event"] =
      benchmark::Counter(events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Shows the usual console table and keeps each input's seconds per run,
// taking the median when repetitions are asked for.
class Collector : public benchmark::ConsoleReporter {
 public:
  explicit Collector(const std::vector<Input>& inputs)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), inputs_(inputs) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // Per iteration, as the table shows it (in milliseconds), in seconds.
      const double seconds = run.GetAdjustedRealTime() / 1e3;
      for (const Input& in : inputs_) {
        if (run.run_name.function_name != in.name) continue;
        if (median || !has_median_[in.factor]) per_run_[in.factor] = seconds;
        if (median) has_median_[in.factor] = true;
      }
    }
  }

  // Prints the summary; false when the cost per event grew too much.
  bool summarise() const {
    const auto fixed_it = per_run_.find(kMinimal);
    const double fixed = fixed_it == per_run_.end() ? 0.0 : fixed_it->second;
    std::printf("\nfixed cost of a run (one-note file): %.3f ms\n", fixed * 1e3);
    std::printf("%-6s %9s %9s %10s %13s %17s\n", "size", "events", "bytes", "ms/run", "ns/event", "ns/event net");
    std::map<int, std::pair<double, double>> cost;  // factor -> (per event, per event net)
    for (const Input& in : inputs_) {
      const auto it = per_run_.find(in.factor);
      if (in.factor == kMinimal || it == per_run_.end()) continue;
      const double ev = static_cast<double>(in.events);
      cost[in.factor] = {it->second / ev, (it->second - fixed) / ev};
      std::printf("%-6s %9zu %9zu %10.3f %13.1f %17.1f\n", (std::to_string(in.factor) + "x").c_str(), in.events,
                  in.bytes, it->second * 1e3, it->second / ev * 1e9, (it->second - fixed) / ev * 1e9);
    }
    if (cost.size() < 2) return true;
    const auto& [small, large] = std::pair{cost.begin()->second, cost.rbegin()->second};
    const double growth = large.first / small.first;
    const double growth_net = large.second / small.second;
    const bool ok = growth <= kMaxGrowth && growth_net <= kMaxGrowth;
    std::printf("cost per event, largest / smallest: %.2f, net of the fixed cost: %.2f (limit %.1f): %s\n", growth,
                growth_net, kMaxGrowth, ok ? "ok" : "MISSED");
    return ok;
  }

 private:
  const std::vector<Input>& inputs_;
  std::map<int, double> per_run_;
  std::map<int, bool> has_median_;
};

}  // namespace

int main(int argc, char** argv) {
  // A memory-backed folder keeps the disk's writeback out of the timings:
  // rewriting the same output file over and over would otherwise make some
  // iterations wait for the flush of the previous one.
  std::error_code shm_ec;
  const bool shm = fs::is_directory("/dev/shm", shm_ec) && access("/dev/shm", W_OK) == 0;
  std::string dir_template = shm ? "/dev/shm/peltrix_bench.XXXXXX" : "/tmp/peltrix_bench.XXXXXX";
  if (!mkdtemp(dir_template.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path dir = dir_template;
  g_output = (dir / "out.s").string();
  g_console = std::fopen("/dev/null", "w");
  if (!g_console) {
    std::perror("/dev/null");
    return 2;
  }

  std::vector<Input> inputs;
  auto add = [&](int factor, const std::string& name, const peltrix::test::MidiFile& f) {
    const std::string path = (dir / (name + ".mid")).string();
    if (!peltrix::test::write_file(path, f.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return false;
    }
    inputs.push_back({factor, "convert/" + name, path, f.events, f.bytes.size()});
    return true;
  };
  bool written = add(kMinimal, "one_note", peltrix::test::minimal_song());
  for (int n : kFactors) written = written && add(n, std::to_string(n) + "x", peltrix::test::scaled_song(n));
  if (!written) return 2;
  for (const Input& in : inputs) {
    benchmark::RegisterBenchmark(in.name.c_str(), [&in](benchmark::State& s) { convert(s, in); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector reporter(inputs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const bool ok = reporter.summarise();

  std::fclose(g_console);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
