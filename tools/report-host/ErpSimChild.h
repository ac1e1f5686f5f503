#ifndef QUILRUN_REPORTHOST_ERPSIMCHILD_H
#define QUILRUN_REPORTHOST_ERPSIMCHILD_H

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace reporthost {

// erp-sim run by report-host (serving fixtures for preview, recording for
// record): started with its arguments, its base URL read from its first line
// of output. Its standard error is report-host's. Destroying it stops it.
// Thread-safety: one thread at a time.
class ErpSimChild {
 public:
  // erp-sim in report-host's folder. Throws a HostError when it is not
  // there; command names the command that needs it.
  static std::string program(const std::string& command);

  // Starts program with arguments and waits for the URL it prints. Throws a
  // HostError naming description ("erp-sim with FILE") when erp-sim ends or
  // prints no URL first.
  ErpSimChild(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& description);

  ErpSimChild(const ErpSimChild&) = delete;
  ErpSimChild& operator=(const ErpSimChild&) = delete;

  // The web service URL erp-sim printed, such as http://127.0.0.1:PORT/svcgw.
  const std::string& url() const { return url_; }

  // Stops erp-sim (SIGTERM) and waits for it; its exit code. The lines it
  // printed after its URL (a recording's summary) go to output.
  int stop(std::vector<std::string>& output);

 private:
  ChildProcess process_;
  std::string url_;
};

}  // namespace reporthost

#endif
