#ifndef QUILRUN_REPORTHOST_COMMANDLINE_H
#define QUILRUN_REPORTHOST_COMMANDLINE_H

#include <string>
#include <vector>

namespace reporthost {

// report-host's command line: options first, then a command and the
// command's own arguments, which are taken as they are (so they may start
// with '-').
//   report-host [--lib PATH] [--size N] COMMAND ARG...
//   report-host --help
//   report-host [--lib PATH] --version
class CommandLine {
 public:
  static constexpr int defaultResultSize = 4096;

  // Reads argv. Throws a usage HostError for an unknown option, an option
  // without its value, a bad size or a missing command (none is needed
  // with --help or --version).
  CommandLine(int argc, const char* const* argv);

  bool helpRequested() const { return helpRequested_; }
  bool versionRequested() const { return versionRequested_; }
  const std::string& command() const { return command_; }
  const std::vector<std::string>& arguments() const { return arguments_; }
  int resultSize() const { return resultSize_; }

  // The library to load: --lib, else the library file beside the report-host
  // executable. Throws a load HostError when there is no --lib and no
  // library beside the executable.
  std::string libraryPath() const;

  // For a command that takes its own --lib and --size (preview, record):
  // the library, its own when given (else libraryPath()), checked to be
  // readable (a load HostError when not); and the result buffer's size, its
  // own when 0 or more (else resultSize()).
  std::string commandLibrary(const std::string& ownLibrary) const;
  int commandResultSize(int ownResultSize) const;

  // The --help text; commandList lists the commands, one per line.
  static std::string helpText(const std::string& commandList);

 private:
  bool helpRequested_ = false;
  bool versionRequested_ = false;
  std::string libraryPath_;
  int resultSize_ = defaultResultSize;
  std::string command_;
  std::vector<std::string> arguments_;
};

}  // namespace reporthost

#endif
