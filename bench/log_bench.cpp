// log_bench: the cost of one log line at log level 4, written through QLOG to
// the log file, beside a floor measured in the same run: one bare write(2) of
// the same bytes to a file opened the same way (O_WRONLY | O_CREAT |
// O_APPEND, as fopen's "a" opens the log file). The goal is a line within
// 1.3x of the floor. Prints Google Benchmark's table and then the RESULT
// lines of bench/BenchResult.h; never fails on speed.
//
//   log_bench [Google Benchmark flags, e.g. --benchmark_repetitions=15]
//
// The line is a report function's "Params: " line (the getLabel one: a data
// file name, a label code and two numbers), 176 bytes. Both files lie in a
// temporary folder: the log file where the library puts it, in the "logs"
// folder beside the folder of a stand-in executable, chosen and opened by the
// first line as in the library. Each file is emptied at the start of every
// timed run, so the files stay small (and the log file's size limit is set
// out of reach, since the stream does not see that emptying). Google
// Benchmark runs each case in repetitions (15 of at least 0.1 s by default)
// interleaved at random, so that a busy moment of the (usually shared)
// machine hits both alike. The
// times are the thread's CPU time per line (user and system, so the write(2)
// counts; neither case sleeps, and on a busy machine the wall-clock time also
// counts the moments the thread was not running); each figure is the best
// repetition, with the median beside it (and the wall-clock medians). A third
// figure, without a floor, is the same line sent to a sink that drops it: the
// statement's own work (clock, formatting, lock, and the copy into the string
// a sink receives) without the file.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BenchResult.h"
#include "diagnostics/LogRecord.h"
#include "diagnostics/LogStream.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

namespace {

using quilrun::LogSink;
using quilrun::LogStream;
namespace LogType = quilrun::LogType;

constexpr const char* kBench = "log_bench";
constexpr const char* kDataFile = "/srv/rundel/share/reports/R004711/order_confirmation_0815.xml";
constexpr const char* kLabelCode = "tdsls.orno";
constexpr const char* kLineCase = "level-4 line through QLOG to the log file";
constexpr const char* kFloorCase = "bare write(2) of the same bytes";
constexpr const char* kSinkCase = "level-4 line through QLOG to a sink that drops it";

// The statement timed: a report function's parameters line.
inline void logParamsLine(int length, int height) {
  QLOG("ToolsFunctions::getLabel", 4, LogType::Info)
      << "Params: " << kDataFile << ", " << kLabelCode << ", " << length << ", " << height
      << std::endl;
}

// Keeps the last line it is given, or drops every line.
class Sink final : public quilrun::LogSink {
 public:
  explicit Sink(bool keep) : keep_(keep) {}
  void writeLine(const std::string& line) override {
    if (keep_) last_ = line;
    benchmark::DoNotOptimize(line.data());
  }
  const std::string& last() const { return last_; }

 private:
  bool keep_;
  std::string last_;
};

struct Files {
  std::string logPath;    // the library's log file
  std::string floorPath;  // the file of the bare writes
  int floorDescriptor = -1;
  std::string line;  // the bytes of one line
};

Files* files = nullptr;

void emptyFile(const std::string& path) {
  if (::truncate(path.c_str(), 0) != 0) std::perror(path.c_str());
}

void lineToLogFile(benchmark::State& state) {
  emptyFile(files->logPath);
  int i = 0;
  for (auto _ : state) {
    logParamsLine(5 + (i & 7), 1);
    ++i;
  }
}

void bareWrite(benchmark::State& state) {
  if (::ftruncate(files->floorDescriptor, 0) != 0) std::perror("ftruncate");
  const char* data = files->line.data();
  const std::size_t size = files->line.size();
  for (auto _ : state) {
    if (::write(files->floorDescriptor, data, size) != static_cast<ssize_t>(size)) {
      state.SkipWithError("write failed");
      break;
    }
  }
}

void lineToSink(benchmark::State& state) {
  Sink sink(false);
  LogSink* previous = LogStream::redirect(&sink);
  int i = 0;
  for (auto _ : state) {
    logParamsLine(5 + (i & 7), 1);
    ++i;
  }
  LogStream::redirect(previous);
}

// Google Benchmark's console table, plus each repetition's time per
// iteration kept by case for the best and the median: the thread's CPU time
// (user and system, so the write(2) counts) and the wall-clock time.
class Reporter final : public benchmark::ConsoleReporter {
 public:
  explicit Reporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
      const double iterations = static_cast<double>(run.iterations);
      cpu_[run.run_name.function_name].push_back(run.cpu_accumulated_time * 1e9 / iterations);
      real_[run.run_name.function_name].push_back(run.real_accumulated_time * 1e9 / iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The best and the median of a case's repetitions in ns, 0 when it did
  // not run.
  double cpuBest(const std::string& name) const { return order(cpu_, name, false); }
  double cpuMedian(const std::string& name) const { return order(cpu_, name, true); }
  double realMedian(const std::string& name) const { return order(real_, name, true); }

 private:
  using Times = std::map<std::string, std::vector<double>>;

  static double order(const Times& times, const std::string& name, bool median) {
    auto found = times.find(name);
    if (found == times.end() || found->second.empty()) return 0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (!median) return values[0];
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  Times cpu_;
  Times real_;
};

}  // namespace

int main(int argc, char** argv) {
  // Defaults that the command line may override: 15 repetitions of at least
  // 0.1 s, interleaved at random.
  std::vector<char*> arguments(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=15";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string minTime = "--benchmark_min_time=0.1";
  arguments.insert(arguments.begin() + 1, {&repetitions[0], &interleave[0], &minTime[0]});
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 2;

  // The installation: <root>/platform/bin/log_bench, with <root>/platform/logs.
  quilrun::TempFolder root;
  root.makeFolder("platform/bin");
  root.makeFolder("platform/logs");
  LogStream::resetForTesting();
  // The timed runs empty the log file behind the stream's back, so the
  // stream's count of the file's size only grows: the largest limit keeps
  // it from going on in a new file. Each line is still checked against it.
  LogStream::setLimits({std::uint64_t{1} << 40, quilrun::LogLimits::kDefaultKeepFiles});
  quilrun::logLevel.store(4);

  Files chosen;
  {
    // One line through a sink gives the bytes of the floor.
    Sink sink(true);
    LogSink* previous = LogStream::redirect(&sink);
    logParamsLine(5, 1);
    LogStream::redirect(previous);
    chosen.line = sink.last();
  }
  {
    // The first line chooses and opens the log file, beside a stand-in
    // executable; the lines timed then run on the real platform.
    quilrun::FakePlatform platform((root.path() / "platform" / "bin" / "log_bench").string());
    logParamsLine(5, 1);
  }
  chosen.logPath = LogStream::filePath();
  if (chosen.logPath.empty()) {
    std::fprintf(stderr, "log_bench: the log file could not be opened\n");
    return 1;
  }
  chosen.floorPath = (root.path() / "floor.log").string();
  chosen.floorDescriptor = ::open(chosen.floorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (chosen.floorDescriptor < 0) {
    std::perror(chosen.floorPath.c_str());
    return 1;
  }
  files = &chosen;
  std::printf("log_bench: line of %zu bytes: %s", chosen.line.size(), chosen.line.c_str());
  std::printf("log_bench: log file %s\n", chosen.logPath.c_str());
  std::fflush(stdout);

  benchmark::RegisterBenchmark("qlog_line_to_file", lineToLogFile)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("bare_write", bareWrite)->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("qlog_line_to_sink", lineToSink)->Unit(benchmark::kNanosecond);
  Reporter reporter(::isatty(STDOUT_FILENO) ? Reporter::OO_Defaults : Reporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::cout.flush();

  LogStream::close();
  ::close(chosen.floorDescriptor);
  quilrun::logLevel.store(3);

  const double line = reporter.cpuBest("qlog_line_to_file");
  const double floor = reporter.cpuBest("bare_write");
  const double sink = reporter.cpuBest("qlog_line_to_sink");
  const auto ratio = [](double figure, double base) { return base > 0 ? figure / base : 0.0; };
  std::printf(
      "\nCPU time per line, best repetition: QLOG line to the log file %.1f ns, bare "
      "write(2) %.1f ns, ratio %.3f (goal <= 1.3); QLOG line to a dropping sink %.1f ns\n",
      line, floor, ratio(line, floor), sink);
  const double lineMedian = reporter.cpuMedian("qlog_line_to_file");
  const double floorMedian = reporter.cpuMedian("bare_write");
  std::printf(
      "CPU time per line, median: QLOG line to the log file %.1f ns, bare write(2) %.1f "
      "ns, ratio %.3f; QLOG line to a dropping sink %.1f ns\n",
      lineMedian, floorMedian, ratio(lineMedian, floorMedian),
      reporter.cpuMedian("qlog_line_to_sink"));
  const double lineReal = reporter.realMedian("qlog_line_to_file");
  const double floorReal = reporter.realMedian("bare_write");
  std::printf(
      "wall-clock time per line, median: QLOG line to the log file %.1f ns, bare write(2) "
      "%.1f ns, ratio %.3f\n",
      lineReal, floorReal, ratio(lineReal, floorReal));
  if (line > 0) {
    quilrun::bench::printResult(kBench, kLineCase, line, "ns", floor, kFloorCase, "<=1.3");
  }
  if (sink > 0) quilrun::bench::printResult(kBench, kSinkCase, sink, "ns");
  return 0;
}
