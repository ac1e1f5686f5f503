// report_bench: the cost of a report function call through the exported
// entry point, in the setting of the report server: the library loaded with
// dlopen by a host in <root>/platform/bin of a report server installation,
// its exports resolved by name, the ERP web service simulated by erp-sim.
//
//   warm   every export on a warm cache (the value was fetched before), in
//          ns per call with one thread, beside the floor measured in the same
//          run: a bare std::unordered_map<std::string, std::string> find and
//          a copy of the value into a char buffer; and beside the design's
//          floor (DesignFloor below), what a warm call of this design must do
//          at the least, to show where the rest goes. Then the throughput of two
//          threads against one, once with both threads on one data file and
//          once with a data file each.
//   cold   the first call for a data file (tt_getProperty, which makes one
//          properties request) beside the raw transport: the same request
//          posted with libcurl on a kept-alive connection, and on a new one.
//
// The program builds the installation and starts erp-sim, then runs a copy
// of itself from the installation's platform/bin, which loads the library
// and measures. The configured log level is 1 (errors only), as in
// production. A one-thread figure is the best of several runs; the export,
// its floor and the two-thread runs take turns in rounds, and a two-thread
// figure is the median of the rounds' ratios.
//
//   report_bench [--only EXPORT [--pair same|own]]
//       just the warm loop of EXPORT (in two threads with --pair), for a profiler
//   QUILRUN_BENCH_RUNNER="valgrind --tool=callgrind"  runs the copy under it
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "BenchResult.h"
#include "RawRequest.h"
#include "support/HostInstallation.h"

namespace {

using quilrun::BoundCall;
using quilrun::ExportCall;
using quilrun::LoadedLibrary;
using quilrun::bench::RawRequest;
using Clock = std::chrono::steady_clock;

constexpr int kColdDataFiles = 100;
constexpr int kRepetitions = 5;
// Rounds of the export, its floor and the two-thread runs, taking turns.
constexpr int kRounds = 7;
constexpr auto kMinimumLoop = std::chrono::milliseconds(30);

std::string coldDataFile(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "C%04d", index);
  return name;
}

double nanoseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::nano>(duration).count();
}

// The number of calls of call() that lasts at least kMinimumLoop: doubled
// from 64 until one run lasts that long.
long calibrate(const std::function<void()>& call) {
  long count = 64;
  for (;;) {
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < count; ++i) call();
    if (Clock::now() - start >= kMinimumLoop) return count;
    count *= 2;
  }
}

// Nanoseconds per call of one run of count calls.
double timeOnce(const std::function<void()>& call, long count) {
  const Clock::time_point start = Clock::now();
  for (long i = 0; i < count; ++i) call();
  return nanoseconds(Clock::now() - start) / static_cast<double>(count);
}

// Nanoseconds per call of call(), best of the repetitions.
double timePerCall(const std::function<void()>& call) {
  const long count = calibrate(call);
  double best = 1e300;
  for (int r = 0; r < kRepetitions; ++r) best = std::min(best, timeOnce(call, count));
  return best;
}

// Calls per second of two threads at once, each making count calls of its
// own call, in one run.
double pairOnce(const std::function<void()>& first, const std::function<void()>& second,
                long count) {
  std::atomic<int> ready{0};
  auto run = [&](const std::function<void()>& call) {
    ready.fetch_add(1);
    while (ready.load() < 3) {
    }
    for (long i = 0; i < count; ++i) call();
  };
  std::thread a(run, std::cref(first));
  std::thread b(run, std::cref(second));
  while (ready.load() < 2) {
  }
  const Clock::time_point start = Clock::now();
  ready.fetch_add(1);
  a.join();
  b.join();
  const double seconds = nanoseconds(Clock::now() - start) / 1e9;
  return 2.0 * static_cast<double>(count) / seconds;
}

// The calls each thread makes in a two-thread run: about 60 ms of calls.
long pairCount(double singleNanoseconds) {
  return std::max(1000L, static_cast<long>(60e6 / std::max(singleNanoseconds, 1.0)));
}

// Calls per second of two threads at once, each calling its own call; best
// of the repetitions.
double pairThroughput(const std::function<void()>& first, const std::function<void()>& second,
                      double singleNanoseconds) {
  double best = 0;
  for (int r = 0; r < kRepetitions; ++r) {
    best = std::max(best, pairOnce(first, second, pairCount(singleNanoseconds)));
  }
  return best;
}

// The bare lookup: find the call's key in a map of all answers, copy the
// value into the buffer (bounded, NUL-terminated), as an export must.
struct Floor {
  explicit Floor(const std::vector<ExportCall>& calls) {
    for (const ExportCall& call : calls) answers[call.describe()] = call.answer;
  }
  std::function<void()> lookup(const ExportCall& call, char* buffer, int size) const {
    const std::string key = call.describe();
    return [this, key, buffer, size] {
      const auto it = answers.find(key);
      if (it == answers.end()) return;
      const std::size_t count = std::min(it->second.size(), static_cast<std::size_t>(size) - 1);
      std::memcpy(buffer, it->second.data(), count);
      buffer[count] = '\0';
    };
  }
  std::unordered_map<std::string, std::string> answers;
};

// What a warm call of this library's design does at the least, built of
// the standard library alone: the clock read in whole seconds (for expiry
// and the configuration reload), the registry's and the store's reader
// locks (an atomic count up and down each), two map finds (the data file's
// cache by its name, the value by its key, each key made a std::string from
// the caller's C string, as an unordered_map of std::string keys needs), the
// answer copied out of the locked store into the std::string a function
// returns, and that copied into the buffer. The keys are the call's
// arguments after the data file, joined with '|', about the length of the
// library's own keys. Direct: the same with the answer copied straight from
// the locked store into the buffer, no std::string between (the least any
// design with these locks and lookups could do).
struct DesignFloor {
  using Values = std::unordered_map<std::string, std::string>;
  using Files = std::unordered_map<std::string, Values>;

  explicit DesignFloor(const std::vector<ExportCall>& calls) {
    for (const ExportCall& call : calls) {
      byExport[call.function][call.args[0]][keyOf(call)] = call.answer;
    }
  }
  static std::string keyOf(const ExportCall& call) {
    std::string key;
    for (std::size_t i = 1; i < call.args.size(); ++i) key += (i > 1 ? "|" : "") + call.args[i];
    return key;
  }
  std::function<void()> lookup(const ExportCall& call, char* buffer, int size, bool direct) {
    Files* files = &byExport[call.function];
    const std::string dataFile = call.args[0];
    const std::string key = keyOf(call);
    if (direct) {
      return [this, files, dataFile, key, buffer, size] {
        sink = static_cast<long long>(std::time(nullptr));
        const char* fileName = dataFile.c_str();
        const char* keyName = key.c_str();
        std::size_t count = 0;
        fileReaders.fetch_add(1);
        const auto file = files->find(std::string(fileName));
        if (file != files->end()) {
          valueReaders.fetch_add(1);
          const auto value = file->second.find(std::string(keyName));
          if (value != file->second.end()) {
            count = std::min(value->second.size(), static_cast<std::size_t>(size) - 1);
            std::memcpy(buffer, value->second.data(), count);
          }
          valueReaders.fetch_sub(1);
        }
        fileReaders.fetch_sub(1);
        buffer[count] = '\0';
      };
    }
    return [this, files, dataFile, key, buffer, size] {
      sink = static_cast<long long>(std::time(nullptr));
      const char* fileName = dataFile.c_str();
      const char* keyName = key.c_str();
      fileReaders.fetch_add(1);
      const auto file = files->find(std::string(fileName));
      std::string answer;
      if (file != files->end()) {
        valueReaders.fetch_add(1);
        const auto value = file->second.find(std::string(keyName));
        if (value != file->second.end()) answer = value->second;
        valueReaders.fetch_sub(1);
      }
      fileReaders.fetch_sub(1);
      const std::size_t count = std::min(answer.size(), static_cast<std::size_t>(size) - 1);
      std::memcpy(buffer, answer.data(), count);
      buffer[count] = '\0';
    };
  }

  std::unordered_map<std::string, Files> byExport;
  alignas(64) std::atomic<int> fileReaders{0};
  alignas(64) std::atomic<int> valueReaders{0};
  volatile long long sink = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The measuring run, inside the installation ---------------------------------------

int measure(const std::string& only, const std::string& pair) {
  LoadedLibrary library(quilrun::libraryBesideExecutable());
  const std::vector<ExportCall>& calls = quilrun::demoCalls();
  char buffer[4096];
  char other[4096];
  auto bound = [&](const ExportCall& call, char* into) {
    const BoundCall function = quilrun::bindExport(library, call.function, call.args);
    return [function, into] { function(into, 4096); };
  };
  // Warm up both data files and check the answers.
  for (const ExportCall& call : calls) {
    for (const char* dataFile : {"R1001", "R1002"}) {
      const ExportCall own = call.asks.empty() ? call : call.forDataFile(dataFile);
      bound(own, buffer)();
      if (own.answer != buffer) {
        std::fprintf(stderr, "%s answered \"%s\"\n", own.describe().c_str(), buffer);
        return 1;
      }
    }
  }
  if (!only.empty()) {
    for (const ExportCall& call : calls) {
      if (call.function != only) continue;
      const std::function<void()> warm = bound(call, buffer);
      auto loop = [](std::function<void()> function) {
        for (long i = 0; i < 1000000; ++i) function();
      };
      if (pair.empty()) {
        loop(warm);
      } else {
        std::thread second(loop, bound(pair == "own" ? call.forDataFile("R1002") : call, other));
        loop(warm);
        second.join();
      }
      return 0;
    }
    std::fprintf(stderr, "no export %s\n", only.c_str());
    return 2;
  }

  // What two threads can give at all here: a loop that shares nothing.
  auto spin = [] {
    static thread_local volatile unsigned long sink = 1;
    unsigned long x = sink;
    for (int i = 0; i < 64; ++i) x = x * 6364136223846793005UL + 1442695040888963407UL;
    sink = x;
  };
  const double spinSingle = timePerCall(spin);
  const double machine = pairThroughput(spin, spin, spinSingle) / (1e9 / spinSingle);

  const Floor floor(calls);
  DesignFloor designFloor(calls);
  std::printf(
      "Warm calls through the exports (log level 1), ns per call; floor: unordered_map\n"
      "find + copy of the same answer; design: the least a warm call of this design\n"
      "does (clock read, two reader locks, two finds with std::string keys, the answer\n"
      "returned as a std::string, copy); direct: the same with the answer copied\n"
      "straight into the buffer; 2 threads: throughput against 1 thread, both\n"
      "threads on data file R1001 (same file) or on R1001 and R1002 (own file).\n"
      "Two threads of a loop that shares nothing: %.2fx (the machine's parallelism now).\n\n",
      machine);
  std::printf("%-24s %9s %8s %8s %8s %8s %8s | %9s %9s %9s\n", "export", "1 thread", "floor",
              "x floor", "design", "x design", "direct", "same file", "own file", "floor 2t");
  // The table's figures as bench/run's result lines, printed at the end:
  // the one-thread rows, then the two-thread rows.
  struct Result {
    std::string name;
    double figure;
    const char* unit;
    double floor;  // 0: none
    std::string floorName;
    std::string goal = "-";
  };
  std::vector<Result> singleRows;
  std::vector<Result> pairRows;
  std::vector<Result> designRows;
  pairRows.push_back({"2 threads of a loop that shares nothing", machine, "x 1 thread", 0, ""});
  for (const ExportCall& call : calls) {
    const std::function<void()> warm = bound(call, buffer);
    double single = timePerCall(warm);
    if (!call.cached) {
      std::printf("%-24s %9.0f %8s %8s %8s %8s %8s | %9s %9s %9s  %s\n", call.function.c_str(),
                  single, "-", "-", "-", "-", "-", "-", "-", "-",
                  call.asks.empty() ? "(no cache, no server)" : "(asks the server every call)");
      // No floor here: render_bench has one for the calls that ask every
      // time (raw POSTs taking turns with them). The filters are set beside
      // a warm cached lookup below; filter_bench has their throughput.
      singleRows.push_back({"warm " + call.function, single, "ns/call", 0, ""});
      continue;
    }
    // The export, its floor and the two-thread runs take turns, round after
    // round, so that a busy moment of the (usually shared) machine falls on
    // one round of each rather than on all the runs of one figure. The one
    // thread figures are the best round's; each two-thread figure is the
    // median of the rounds' ratios against the same round's one-thread run.
    const std::function<void()> floorCall = floor.lookup(call, buffer, 4096);
    const std::function<void()> floorOther = floor.lookup(call, other, 4096);
    const std::function<void()> sameOther = bound(call, other);
    const std::function<void()> ownOther = bound(call.forDataFile("R1002"), other);
    const long count = calibrate(warm);
    const long floorCount = calibrate(floorCall);
    const long pairCalls = pairCount(single);
    const long floorPairCalls = pairCount(timeOnce(floorCall, floorCount));
    double bestSingle = single;
    double floorSingle = 1e300;
    const std::function<void()> designCall = designFloor.lookup(call, buffer, 4096, false);
    const long designCount = calibrate(designCall);
    double designSingle = 1e300;
    const std::function<void()> directCall = designFloor.lookup(call, buffer, 4096, true);
    const long directCount = calibrate(directCall);
    double directSingle = 1e300;
    std::vector<double> sameRatios, ownRatios, floorRatios;
    for (int round = 0; round < kRounds; ++round) {
      const double once = timeOnce(warm, count);
      bestSingle = std::min(bestSingle, once);
      sameRatios.push_back(pairOnce(warm, sameOther, pairCalls) / (1e9 / once));
      ownRatios.push_back(pairOnce(warm, ownOther, pairCalls) / (1e9 / once));
      const double floorOnce = timeOnce(floorCall, floorCount);
      floorSingle = std::min(floorSingle, floorOnce);
      floorRatios.push_back(pairOnce(floorCall, floorOther, floorPairCalls) / (1e9 / floorOnce));
      designSingle = std::min(designSingle, timeOnce(designCall, designCount));
      directSingle = std::min(directSingle, timeOnce(directCall, directCount));
    }
    const double same = median(sameRatios);
    const double own = median(ownRatios);
    const double floorPair = median(floorRatios);
    single = bestSingle;
    std::printf("%-24s %9.0f %8.1f %7.1fx %8.1f %7.1fx %8.1f | %8.2fx %8.2fx %8.2fx\n",
                call.function.c_str(), single, floorSingle, single / floorSingle, designSingle,
                single / designSingle, directSingle, same, own, floorPair);
    singleRows.push_back({"warm " + call.function, single, "ns/call", floorSingle,
                          "unordered_map find + copy of the same answer", "<=3"});
    designRows.push_back({"warm " + call.function + " beside the design's floor", single, "ns/call",
                          designSingle,
                          "clock read, 2 reader locks, 2 finds with std::string keys, the "
                          "answer returned as a std::string, copy"});
    designRows.push_back(
        {"design's floor for " + call.function + ", the answer copied straight into the buffer",
         directSingle, "ns/call", floorSingle, "unordered_map find + copy of the same answer"});
    // Two threads against one of the same export: the floor is 1.
    pairRows.push_back({"warm " + call.function + ", 2 threads, same file", same, "x 1 thread", 1.0,
                        "1 thread of the same export", ">=1.7"});
    pairRows.push_back({"warm " + call.function + ", 2 threads, own file", own, "x 1 thread", 1.0,
                        "1 thread of the same export", ">=1.7"});
  }

  // Cold calls: the first tt_getProperty for each of the fresh data files.
  const ExportCall property{"tt_getProperty",
                            {"C0000", "ReportTitle"},
                            "Sales Order Acknowledgement",
                            "properties",
                            true};
  std::vector<double> cold;
  for (int i = 0; i < kColdDataFiles; ++i) {
    const BoundCall call =
        quilrun::bindExport(library, property.function, property.forDataFile(coldDataFile(i)).args);
    const Clock::time_point start = Clock::now();
    call(buffer, sizeof buffer);
    cold.push_back(nanoseconds(Clock::now() - start));
    if (property.answer != buffer) {
      std::fprintf(stderr, "cold call %d answered \"%s\"\n", i, buffer);
      return 1;
    }
  }
  const int port = quilrun::installedErpPort();
  RawRequest raw(port, "properties");
  std::vector<double> keptAlive;
  std::vector<double> fresh;
  CURL* handle = curl_easy_init();
  raw.post(handle);  // connects
  for (int i = 0; i < 1000; ++i) {
    const Clock::time_point start = Clock::now();
    if (!raw.post(handle)) return 1;
    keptAlive.push_back(nanoseconds(Clock::now() - start));
  }
  curl_easy_cleanup(handle);
  for (int i = 0; i < kColdDataFiles; ++i) {
    const Clock::time_point start = Clock::now();
    CURL* once = curl_easy_init();
    const bool ok = raw.post(once);
    curl_easy_cleanup(once);
    fresh.push_back(nanoseconds(Clock::now() - start));
    if (!ok) return 1;
  }
  std::printf("\nCold call beside the raw transport, microseconds (median / min):\n");
  auto row = [](const char* what, const std::vector<double>& values) {
    std::printf("  %-58s %8.1f / %8.1f\n", what, median(values) / 1e3,
                *std::min_element(values.begin(), values.end()) / 1e3);
  };
  row("tt_getProperty, first call for a data file", cold);
  row("raw libcurl POST of the properties request, kept-alive", keptAlive);
  row("raw libcurl POST of the properties request, new connection", fresh);

  // A filter call on the sample report's short texts should cost about
  // what a cached lookup through its export costs, not a compilation.
  double lookup = 0;
  for (const Result& result : singleRows) {
    if (result.name == "warm tt_getProperty") lookup = result.figure;
  }
  for (Result& result : singleRows) {
    if (result.name.rfind("warm tt_filterText", 0) == 0 && lookup > 0) {
      result.floor = lookup;
      result.floorName = "warm tt_getProperty (a cached lookup through its export)";
      result.goal = "<=10";
    }
  }
  // An amount through a cached display format should cost about what a
  // cached lookup costs: the format is compiled when it is cached.
  for (const Result& result : std::vector<Result>(singleRows)) {
    if (result.name == "warm tt_formatAmount" && lookup > 0) {
      singleRows.push_back({"warm tt_formatAmount beside tt_getProperty", result.figure, "ns/call",
                            lookup, "warm tt_getProperty (a cached lookup through its export)",
                            "<=2"});
    }
  }

  // The same figures for bench/run's table.
  for (const std::vector<Result>* rows : {&singleRows, &designRows, &pairRows}) {
    for (const Result& result : *rows) {
      quilrun::bench::printResult("report_bench", result.name, result.figure, result.unit,
                                  result.floor, result.floorName, result.goal);
    }
  }
  quilrun::bench::printResult("report_bench", "cold tt_getProperty, first call, median",
                              median(cold) / 1e3, "us/call", median(fresh) / 1e3,
                              "raw libcurl POST, same request, new connection, median");
  return 0;
}

// The setting-up run ---------------------------------------------------------------

int setUp(int argc, char** argv) {
  quilrun::HostInstallation installation(1);
  // The demo fixtures, with the cold calls' data files added to the first session.
  std::string fixtures = quilrun::TempFolder::readFile(QUILRUN_DEMO_FIXTURES);
  const std::string anchor = "<dataFile name=\"R1002\"/>";
  std::string extra;
  for (int i = 0; i < kColdDataFiles; ++i) extra += "<dataFile name=\"" + coldDataFile(i) + "\"/>";
  fixtures.insert(fixtures.find(anchor) + anchor.size(), extra);
  const std::string fixtureFile = (installation.root() / "bench-fixtures.xml").string();
  quilrun::HostInstallation::writeFile(fixtureFile, fixtures);
  // A worker for each kept-alive connection: one per data file and the raw ones.
  const quilrun::DemoErp erp(installation, QUILRUN_ERP_SIM, fixtureFile,
                             {"--threads", std::to_string(kColdDataFiles + 16)});
  for (int i = 0; i < kColdDataFiles; ++i) {
    installation.writeSession(coldDataFile(i), quilrun::DemoErp::kFirstSession,
                              erp.process().url());
  }

  installation.install(QUILRUN_LIBRARY, "libquilrun.so");
  const std::string copy = installation.install(quilrun::currentExecutable());
  // Through env, so that a runner is found on the PATH.
  std::vector<std::string> words;
  if (const char* runner = std::getenv("QUILRUN_BENCH_RUNNER")) {
    std::istringstream split(runner);
    for (std::string word; split >> word;) words.push_back(word);
  }
  words.push_back(copy);
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  quilrun::ProcessOptions options;
  options.capture = false;
  options.workDir = installation.root().string();
  options.env = {{quilrun::kInstalledRootVariable, installation.root().string()},
                 {quilrun::kErpPortVariable, std::to_string(erp.port())}};
  return quilrun::runProgram("/usr/bin/env", words, options).exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (quilrun::installedRoot().empty()) return setUp(argc, argv);
  const std::string only = argc >= 3 && std::string(argv[1]) == "--only" ? argv[2] : "";
  const std::string pair = argc >= 5 && std::string(argv[3]) == "--pair" ? argv[4] : "";
  return measure(only, pair);
}
