#ifndef QUILRUN_REPORTHOST_LOGTAIL_H
#define QUILRUN_REPORTHOST_LOGTAIL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace reporthost {

// Follows the library's log files (Quilrun_*.log) in a folder and hands out
// the lines written to them since it last looked, also across a change to a
// new file. The library writes each line with one write, so a line that a
// finished call wrote is whole.
// Thread-safety: one thread at a time.
class LogTail {
 public:
  // Starts at the current end of every log file in folder: what is there
  // already is never handed out. A missing folder has no lines.
  explicit LogTail(std::string folder);

  // The lines appended since the last call (or the construction), oldest
  // file first, without their line breaks.
  std::vector<std::string> newLines();

 private:
  // The size of each log file in the folder now, by path.
  std::map<std::string, std::uintmax_t> sizes() const;

  std::string folder_;
  std::map<std::string, std::uintmax_t> read_;  // bytes handed out (or skipped), by path
};

}  // namespace reporthost

#endif
