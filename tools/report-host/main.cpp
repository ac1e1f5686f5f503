// report-host: stands in for the report server. Loads the Quilrun library by
// path and calls its exports from the command line; see --help.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "CallCommand.h"
#include "CheckCommand.h"
#include "CommandLine.h"
#include "DynamicLibrary.h"
#include "HostError.h"
#include "PreviewCommand.h"
#include "RecordCommand.h"
#include "RenderCommand.h"
#include "host/Version.h"

namespace {

using reporthost::CommandLine;
using reporthost::DynamicLibrary;
using reporthost::ExitCode;
using reporthost::HostError;

// One row per subcommand: name is compared exactly with the command word, summary feeds the help
// text, and run returns the process exit code.
struct Command {
  const char* name;
  const char* summary;
  int (*run)(const CommandLine&);
};

// A new command is one more row.
const Command commands[] = {
    {"call", "call one export and print its result", &reporthost::CallCommand::run},
    {"render", "render a report template through the exports", &reporthost::RenderCommand::run},
    {"check", "check the installation and a data file, step by step",
     &reporthost::CheckCommand::run},
    {"preview", "render a template against erp-sim in a scratch installation",
     &reporthost::PreviewCommand::run},
    {"record", "render a template against the live ERP, recording its answers as fixtures",
     &reporthost::RecordCommand::run},
};

std::string commandList() {
  std::string text;
  for (const Command& command : commands) {
    // Each row becomes a help line, for example "  call  call one export and print its result".
    text += std::string("  ") + command.name + "  " + command.summary + "\n";
  }
  return text;
}

int fail(ExitCode exitCode, const std::string& message) {
  // Every error is reported with the "report-host: " prefix on stderr, and the numeric exit code
  // is handed back to main.
  std::fprintf(stderr, "report-host: %s\n", message.c_str());
  return static_cast<int>(exitCode);
}

// --version: report-host's own version, then the version of the library it
// would load, read from the library's file (loading it would start a log).
int printVersions(const CommandLine& commandLine) {
  std::printf("report-host  %s\n", quilrun::Version::text());
  const std::string library = commandLine.libraryPath();
  const std::string version = DynamicLibrary::libraryVersion(library);
  // If the file names no version, opening it with an ifstream tells a readable file apart from a
  // missing or unreadable one.
  const char* shown = !version.empty()                ? version.c_str()
                      : std::ifstream(library).good() ? "(the file names no version)"
                                                      : "(the file cannot be read)";
  std::printf("library      %s  %s\n", shown, library.c_str());
  return static_cast<int>(ExitCode::Success);
}

int run(int argc, const char* const* argv) {
  const CommandLine commandLine(argc, argv);
  // Help is checked before version, so a command line asking for both prints help.
  if (commandLine.helpRequested()) {
    std::fputs(CommandLine::helpText(commandList()).c_str(), stdout);
    return static_cast<int>(ExitCode::Success);
  }
  if (commandLine.versionRequested()) return printVersions(commandLine);
  // The table is searched in order and the first matching name runs.
  for (const Command& command : commands) {
    if (commandLine.command() == command.name) return command.run(commandLine);
  }
  // Also reached when the command word matches no row, including when it is empty.
  throw HostError(ExitCode::Usage,
                  "unknown command '" + commandLine.command() + "'; see report-host --help");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const HostError& error) {
    // HostError carries its own exit code. Any other std::exception maps to Failure, and anything
    // that is not a std::exception is not caught here.
    return fail(error.exitCode(), error.what());
  } catch (const std::exception& error) {
    return fail(ExitCode::Failure, error.what());
  }
}
