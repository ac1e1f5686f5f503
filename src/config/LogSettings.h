#ifndef QUILRUN_CONFIG_LOGSETTINGS_H
#define QUILRUN_CONFIG_LOGSETTINGS_H

#include <string>

#include "diagnostics/LogStream.h"

namespace quilrun {

// The bounds of the log files, read from the configuration file with the same
// line rules as LogLevel (see QuillonUtils). A key that is absent, empty, not
// a number, zero or negative keeps its default, silently; a larger number
// than the cap counts as the cap:
//   LogMaxMB      size of one log file in MiB before the log goes on in a new
//                 file (256, cap 1048576 = 1 TiB)
//   LogKeepFiles  the library's log files kept in the logs folder, the
//                 current one included (10, cap 100000)
// Thread-safety: a plain value.
struct LogSettings {
  static constexpr int kMaxMBCap = 1 << 20;
  static constexpr int kKeepFilesCap = 100000;

  int maxMB = static_cast<int>(LogLimits::kDefaultMaxBytes >> 20);
  int keepFiles = LogLimits::kDefaultKeepFiles;

  // The limits for the log stream.
  LogLimits limits() const;

  // The settings of the configuration file fileName; the defaults where it
  // gives none, or when it cannot be read. Writes no log line.
  static LogSettings read(const std::string& fileName);

  // The settings that the lines of text give, the first line that yields a
  // key's value winning.
  static LogSettings parse(const std::string& text);

  bool operator==(const LogSettings& other) const {
    return maxMB == other.maxMB && keepFiles == other.keepFiles;
  }
};

}  // namespace quilrun

#endif
