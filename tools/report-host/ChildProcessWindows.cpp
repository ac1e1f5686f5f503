// ChildProcess on Windows: not built. preview, its only user, runs erp-sim,
// which is built for Linux only.
#include "ChildProcess.h"
#include "HostError.h"

namespace reporthost {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>&, bool) {
  throw HostError(ExitCode::Failure,
                  "cannot start " + program + ": report-host starts programs on Linux only");
}

ChildProcess::~ChildProcess() = default;

bool ChildProcess::readLine(std::string&, int) { return false; }

int ChildProcess::wait() { return exitCode_; }

int ChildProcess::stop() { return exitCode_; }

}  // namespace reporthost
