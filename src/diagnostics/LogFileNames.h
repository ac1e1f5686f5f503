#ifndef QUILRUN_DIAGNOSTICS_LOGFILENAMES_H
#define QUILRUN_DIAGNOSTICS_LOGFILENAMES_H

#include <cstdint>
#include <string>
#include <vector>

namespace quilrun {

// The names of the library's log files in the logs folder, as pure functions
// of the names found there. A log file is named "Quilrun_<seconds>.log" after
// the second it was started, or "Quilrun_<seconds>_<n>.log" (n = 1, 2, ...)
// when a file of that second is there already; a file is older than another
// when its seconds, then its n (0 without one), are smaller. Every other name
// belongs to someone else and is never chosen for removal.
// Thread-safety: stateless.
class LogFileNames {
 public:
  // Returns true iff name is one of the library's log file names:
  // "Quilrun_" digits ".log" or "Quilrun_" digits "_" digits ".log", exactly
  // in this case.
  static bool isLogFileName(const std::string& name);

  // Returns true iff log file name a is older than log file name b.
  // REQUIRES: both are log file names.
  static bool older(const std::string& a, const std::string& b);

  // The name for a file started at seconds in a folder holding present:
  // "Quilrun_<seconds>.log" when no log file of that second is there, else
  // "Quilrun_<seconds>_<n>.log" with n one above the largest there, so that
  // the new name is the newest of its second.
  static std::string nextName(const std::vector<std::string>& present, std::int64_t seconds);

  // The log files among present to remove so that at most keep of them stay,
  // current (the file in use, which is never removed) counted among them
  // whether it is in present or not: the oldest go first. keep below 1
  // counts as 1.
  static std::vector<std::string> toRemove(const std::vector<std::string>& present,
                                           const std::string& current, int keep);
};

}  // namespace quilrun

#endif
