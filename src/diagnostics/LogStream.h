#ifndef QUILRUN_DIAGNOSTICS_LOGSTREAM_H
#define QUILRUN_DIAGNOSTICS_LOGSTREAM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace quilrun {

// Receives whole log lines instead of the default stream. For tests.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Called with one complete line, newline included, under the stream's lock.
  virtual void writeLine(const std::string& line) = 0;
};

// How large a log file grows and how many of them the logs folder keeps.
struct LogLimits {
  static constexpr std::uint64_t kDefaultMaxBytes = std::uint64_t{256} << 20;
  static constexpr int kDefaultKeepFiles = 10;

  // A file never grows past this many bytes: the line that would take it
  // past goes into a new file (a single line longer than that starts a file
  // of its own). At least 1.
  std::uint64_t maxBytes = kDefaultMaxBytes;
  // At most this many of the library's log files stay in the folder, the
  // current one included. At least 1.
  int keepFiles = kDefaultKeepFiles;

  bool operator==(const LogLimits& other) const {
    return maxBytes == other.maxBytes && keepFiles == other.keepFiles;
  }
};

// The process-wide default log stream. At the first line it is chosen once
// and for good: the file "Quilrun_<seconds>.log" in the "logs" folder beside
// the host executable's folder, else that name in the current directory, else
// standard output when the file cannot be opened. The file is opened for
// appending and every line is written whole with one locked write and
// flushed, so lines of concurrent threads never interleave.
//
// The file is bounded by LogLimits: when the next line would take it past
// maxBytes, the stream ends the file with the line "Log continues in <name>"
// and goes on in a new file of the same folder, named after the current
// second (see LogFileNames), all under its lock, so no line is split or
// lost. Whenever a file is opened, and when the limits are first set or
// their keepFiles changes, the oldest of the library's log files in that
// folder are removed until keepFiles remain; a file that cannot be removed
// stays. Until the limits are first set (from the configuration) no file is
// removed, so that files a larger configured keepFiles would keep survive
// the start. The size is counted as lines are written, from the file's size
// when it was opened, without asking the file system per line.
// Thread-safety: all methods may be called from any thread.
class LogStream {
 public:
  // Writes one complete line of size bytes at data (the caller includes the
  // newline) with one write to the stream, and flushes it.
  static void writeLine(const char* data, std::size_t size);
  static void writeLine(const std::string& line) { writeLine(line.data(), line.size()); }

  // Makes limits the ones in force (values below 1 count as 1). Removes old
  // files at once when this is the first call or keepFiles changed and a
  // file is open.
  static void setLimits(const LogLimits& limits);

  // The limits in force.
  static LogLimits limits();

  // Closes the log file; later lines are dropped. Called when the library is
  // unloaded.
  static void close();

  // The path of the log file in use, "" while unchosen or when the lines go
  // to standard output.
  static std::string filePath();

  // Sends lines to sink instead of the default stream (null ends it) and
  // returns the previous sink. For tests.
  static LogSink* redirect(LogSink* sink);

  // Returns the stream to its unchosen state with the default limits, not
  // yet set, closing a file it opened. For tests of the one-time choice.
  static void resetForTesting();
};

}  // namespace quilrun

#endif
