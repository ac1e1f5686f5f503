// erp-sim: stands in for the ERP web service that the Quilrun library asks
// on a cache miss. Answers from a fixture file, or records a live web
// service's answers into one; see --help and README.md.
#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <thread>

#include "CommandLine.h"
#include "FixtureWriter.h"
#include "Fixtures.h"
#include "Listener.h"
#include "Recorder.h"
#include "Recording.h"
#include "SimError.h"
#include "SimServer.h"

namespace {

using erpsim::CommandLine;
using erpsim::ExitCode;
using erpsim::Fixtures;
using erpsim::FixtureWriter;
using erpsim::Listener;
using erpsim::Recorder;
using erpsim::Recording;
using erpsim::SimError;
using erpsim::SimServer;

// Serves on listener until SIGINT or SIGTERM, then ends it with stop.
void serveUntilSignal(Listener& listener, const std::function<void()>& stop) {
  // SIGINT and SIGTERM are blocked in every thread, the server's included,
  // and taken by sigwait below, so that stopping runs as ordinary code.
  // A write to a connection the client has closed must fail, not end us.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const std::string url = listener.bind();

  std::atomic<bool> failed{false};
  const pthread_t mainThread = pthread_self();
  std::thread serving([&] {
    if (!listener.run()) {
      failed = true;
      pthread_kill(mainThread, SIGTERM);
    }
  });
  // The first line of output, read by tests and scripts.
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);

  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  stop();
  serving.join();
  if (failed) throw SimError(ExitCode::Failure, "the server stopped accepting connections");
}

int serve(const CommandLine& commandLine) {
  const Fixtures fixtures = Fixtures::load(commandLine.dataFile());
  SimServer server(fixtures, commandLine);
  serveUntilSignal(server.listener(), [&] { server.listener().stop(); });
  return static_cast<int>(ExitCode::Success);
}

// The answers of the out file unless it is to be replaced or is not there yet.
std::vector<erpsim::Session> startingSessions(const CommandLine& commandLine) {
  if (commandLine.replace() || !std::ifstream(commandLine.outFile())) return {};
  return Fixtures::load(commandLine.outFile()).sessions();
}

// The counts per kind on stdout, each failure on stderr.
void printSummary(const CommandLine& commandLine, const Recording::Summary& summary) {
  std::uint64_t answers = 0;
  for (const auto& kind : summary.answers) answers += kind.second;
  std::printf("recorded %llu answers into %s, %llu failures\n",
              static_cast<unsigned long long>(answers), commandLine.outFile().c_str(),
              static_cast<unsigned long long>(summary.failures));
  for (const auto& kind : summary.answers) {
    std::printf("  %-18s %llu\n", kind.first.c_str(), static_cast<unsigned long long>(kind.second));
  }
  std::fflush(stdout);
  if (summary.failures == 0) return;
  std::fprintf(stderr, "erp-sim: %llu replies were failures and are not recorded:\n",
               static_cast<unsigned long long>(summary.failures));
  for (const std::string& line : summary.failureLines) {
    std::fprintf(stderr, "erp-sim:   %s\n", line.c_str());
  }
  if (summary.failures > summary.failureLines.size()) {
    std::fprintf(stderr, "erp-sim:   and %llu more\n",
                 static_cast<unsigned long long>(summary.failures - summary.failureLines.size()));
  }
}

int record(const CommandLine& commandLine) {
  Recording recording(startingSessions(commandLine));
  if (!commandLine.servedDataFile().empty()) recording.serveDataFile(commandLine.servedDataFile());
  FixtureWriter::checkWritable(commandLine.outFile());
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    throw SimError(ExitCode::Failure, "cannot initialise libcurl");
  }
  struct CurlCleanup {
    ~CurlCleanup() { curl_global_cleanup(); }
  } cleanup;
  {
    Recorder recorder(commandLine, recording);
    serveUntilSignal(recorder.listener(), [&] { recorder.stop(); });
  }
  FixtureWriter::save(commandLine.outFile(), recording.sessions(),
                      " Recorded by erp-sim record. Every answer is in the session " +
                          std::string(Recording::sessionId) +
                          ",\n     which a data file for a replay names as its jsessionId. ");
  printSummary(commandLine, recording.summary());
  return static_cast<int>(ExitCode::Success);
}

int run(int argc, const char* const* argv) {
  const CommandLine commandLine(argc, argv);
  if (commandLine.helpRequested()) {
    std::fputs(CommandLine::helpText().c_str(), stdout);
    return static_cast<int>(ExitCode::Success);
  }
  return commandLine.mode() == CommandLine::Mode::Record ? record(commandLine) : serve(commandLine);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const SimError& error) {
    std::fprintf(stderr, "erp-sim: %s\n", error.what());
    return static_cast<int>(error.exitCode());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "erp-sim: %s\n", error.what());
    return static_cast<int>(ExitCode::Failure);
  }
}
