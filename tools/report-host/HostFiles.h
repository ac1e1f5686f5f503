#ifndef QUILRUN_REPORTHOST_HOSTFILES_H
#define QUILRUN_REPORTHOST_HOSTFILES_H

#include <string>

namespace reporthost {

// The files report-host's commands look for: those in report-host's own
// folder (erp-sim, the demo fixtures), and whether a path can be read.
class HostFiles {
 public:
  // The path of fileName in the folder of the running report-host. Throws a
  // HostError when that folder cannot be found out.
  static std::string besideReportHost(const char* fileName);

  // True when path is a regular file that can be opened for reading.
  static bool isReadableFile(const std::string& path);
};

}  // namespace reporthost

#endif
