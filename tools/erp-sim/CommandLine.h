#ifndef QUILRUN_ERPSIM_COMMANDLINE_H
#define QUILRUN_ERPSIM_COMMANDLINE_H

#include <cstddef>
#include <string>

namespace erpsim {

// erp-sim's command line, in one of two modes:
//   erp-sim [--port N] --data FILE [--tls CERT KEY] [--threads N]
//   erp-sim record --upstream URL --out FILE [--port N] [--replace] [--verify]
//                  [--data-file NAME] [--tls CERT KEY] [--threads N]
// A bad command line throws a usage SimError.
class CommandLine {
 public:
  enum class Mode {
    // Answers from a fixture file.
    Serve,
    // Forwards to a live web service and records its answers.
    Record,
  };

  // The port of the web service the library falls back to when a data file
  // names none, so that such data files reach the simulator too.
  static constexpr int defaultPort = 8312;
  // Each open keep-alive connection holds one worker for as long as it stays
  // open, so there are enough for many data files' connections at once.
  static constexpr std::size_t defaultThreads = 32;

  CommandLine(int argc, const char* const* argv);

  bool helpRequested() const { return help_; }
  Mode mode() const { return mode_; }
  // 0 lets the system pick a free port.
  int port() const { return port_; }
  const std::string& dataFile() const { return dataFile_; }
  bool tls() const { return !certificateFile_.empty(); }
  const std::string& certificateFile() const { return certificateFile_; }
  const std::string& keyFile() const { return keyFile_; }
  std::size_t threads() const { return threads_; }
  // Record mode: the web service's base URL, such as https://erp:8443/svcgw.
  const std::string& upstream() const { return upstream_; }
  // Record mode: the fixture file to write.
  const std::string& outFile() const { return outFile_; }
  // Record mode: start from nothing instead of merging into the out file.
  bool replace() const { return replace_; }
  // Record mode: verify the upstream's certificate and host name.
  bool verify() const { return verify_; }
  // Record mode: a data file the recorded session serves even when no
  // answer for it is learnt; "" for none.
  const std::string& servedDataFile() const { return servedDataFile_; }

  static std::string helpText();

 private:
  bool help_ = false;
  Mode mode_ = Mode::Serve;
  int port_ = defaultPort;
  std::string dataFile_;
  std::string certificateFile_;
  std::string keyFile_;
  std::size_t threads_ = defaultThreads;
  std::string upstream_;
  std::string outFile_;
  bool replace_ = false;
  bool verify_ = false;
  std::string servedDataFile_;
};

}  // namespace erpsim

#endif
