/*
 * Finds erp-sim in report-host's folder, starts it with its standard output taken, and treats its
 * first output line as the web-service URL. Construction fails unless that line arrives in time
 * and starts with "http". stop ends the child, then collects what it printed after the URL.
 */
#include "ErpSimChild.h"

#include "HostError.h"
#include "HostFiles.h"

namespace reporthost {

namespace {

#if defined(_WIN32)
constexpr const char* erpSimFileName = "erp-sim.exe";
#else
constexpr const char* erpSimFileName = "erp-sim";
#endif
// How long erp-sim may take to print its URL.
constexpr int startMilliseconds = 10000;
// How long the rest of the output of an erp-sim that has ended may take.
constexpr int lastOutputMilliseconds = 2000;

}  // namespace

std::string ErpSimChild::program(const std::string& command) {
  const std::string path = HostFiles::besideReportHost(erpSimFileName);
  if (!HostFiles::isReadableFile(path)) {
    throw HostError(ExitCode::Failure, "no " + std::string(erpSimFileName) + " at " + path + ": " +
                                           command + " runs erp-sim from report-host's folder");
  }
  return path;
}

ErpSimChild::ErpSimChild(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& description)
    : process_(program, arguments, true) {
  // Anything else on the first line, or no line within the start limit, stops the child so that no
  // erp-sim is left running.
  if (!process_.readLine(url_, startMilliseconds) || url_.compare(0, 4, "http") != 0) {
    const int exitCode = process_.stop();
    throw HostError(ExitCode::Failure, description + " did not start (exit code " +
                                           std::to_string(exitCode) +
                                           "; its own message, if any, is above)");
  }
}

int ErpSimChild::stop(std::vector<std::string>& output) {
  // The child is stopped before the reads, so each read ends when the output ends rather than
  // waiting for more.
  const int exitCode = process_.stop();
  std::string line;
  while (process_.readLine(line, lastOutputMilliseconds)) output.push_back(line);
  return exitCode;
}

}  // namespace reporthost
