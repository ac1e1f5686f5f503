#include "PreviewCommand.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <system_error>

#include "ArgumentParser.h"
#include "ChildProcess.h"
#include "DynamicLibrary.h"
#include "HostError.h"
#include "ScratchInstallation.h"
#include "StopSignal.h"
#include "platform/Platform.h"

namespace reporthost {

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
constexpr const char* erpSimFileName = "erp-sim.exe";
#else
constexpr const char* erpSimFileName = "erp-sim";
#endif
constexpr const char* demoFixturesFileName = "demo-fixtures.xml";
// How long erp-sim may take to print its URL.
constexpr int erpSimStartMilliseconds = 10000;
// How often --watch looks at the files.
constexpr int watchMilliseconds = 500;

bool isReadableFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && std::ifstream(path).good();
}

std::string besideReportHost(const char* fileName) {
  const std::string folder = DynamicLibrary::executableFolder();
  if (folder.empty()) {
    throw HostError(ExitCode::Failure, "cannot find the report-host executable's folder");
  }
  return folder + DynamicLibrary::pathSeparator() + fileName;
}

std::string findErpSim() {
  const std::string path = besideReportHost(erpSimFileName);
  if (!isReadableFile(path)) {
    throw HostError(ExitCode::Failure, "no " + std::string(erpSimFileName) + " at " + path +
                                           ": preview runs erp-sim from report-host's folder");
  }
  return path;
}

// The demo fixtures: a copy beside report-host (the build puts one there),
// else the source tree's that report-host was built from.
std::string findDemoFixtures() {
  const std::string beside = besideReportHost(demoFixturesFileName);
  if (isReadableFile(beside)) return beside;
  const std::string source = QUILRUN_SOURCE_DEMO_FIXTURES;
  if (isReadableFile(source)) return source;
  throw HostError(ExitCode::Failure,
                  "no demo fixtures at " + beside + " nor at " + source + "; pass --fixtures FILE");
}

// The session and data file a preview renders for: the fixtures' first
// session and the first data file it serves.
struct PreviewSession {
  std::string id;
  std::string dataFile;
};

PreviewSession firstSession(const std::string& fixtures) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(fixtures.c_str());
  if (!parsed) {
    throw HostError(ExitCode::Usage,
                    "cannot read the fixtures " + fixtures + ": " + parsed.description());
  }
  const pugi::xml_node session = document.child("erpSimFixtures").child("session");
  if (!session) {
    throw HostError(ExitCode::Usage,
                    fixtures + ": no <session> in <erpSimFixtures> to preview with");
  }
  PreviewSession found{session.attribute("id").value(),
                       session.child("dataFile").attribute("name").value()};
  if (found.dataFile.empty()) {
    throw HostError(ExitCode::Usage, fixtures + ": the first <session> (id \"" + found.id +
                                         "\") names no <dataFile name=\"...\"/>");
  }
  // The name becomes a file name in the data share.
  if (found.dataFile.find_first_of("/\\:") != std::string::npos || found.dataFile == "." ||
      found.dataFile == "..") {
    throw HostError(ExitCode::Usage, fixtures + ": the data file name \"" + found.dataFile +
                                         "\" is not a file name");
  }
  return found;
}

// erp-sim on a free port with the fixtures, and the base URL it printed.
struct RunningErpSim {
  std::unique_ptr<ChildProcess> process;
  std::string url;
};

RunningErpSim startErpSim(const std::string& program, const std::string& fixtures) {
  RunningErpSim sim;
  sim.process = std::make_unique<ChildProcess>(
      program, std::vector<std::string>{"--port", "0", "--data", fixtures}, true);
  if (!sim.process->readLine(sim.url, erpSimStartMilliseconds) ||
      sim.url.compare(0, 4, "http") != 0) {
    const int exitCode = sim.process->stop();
    throw HostError(ExitCode::Failure, "erp-sim did not start with " + fixtures + " (exit code " +
                                           std::to_string(exitCode) +
                                           "; its own message, if any, is above)");
  }
  return sim;
}

// A file's state as far as --watch looks at it.
struct Stamp {
  bool exists = false;
  fs::file_time_type time;
  std::uintmax_t size = 0;

  bool operator!=(const Stamp& other) const {
    return exists != other.exists || time != other.time || size != other.size;
  }
};

Stamp stampOf(const std::string& path) {
  Stamp stamp;
  std::error_code error;
  stamp.time = fs::last_write_time(path, error);
  if (error) return Stamp();
  stamp.size = fs::file_size(path, error);
  stamp.exists = !error;
  return stamp;
}

void say(const std::string& message) {
  std::fprintf(stderr, "preview: %s\n", message.c_str());
  std::fflush(stderr);
}

// One preview's installation and erp-sim, and how it renders.
class Preview {
 public:
  Preview(const PreviewCommand::Options& options, const std::string& library,
          const std::string& fixtures, int resultSize)
      : options_(options),
        fixtures_(fixtures),
        resultSize_(resultSize),
        installation_(quilrun::Platform::current().executablePath(), library) {
    if (options.keep) installation_.keep();
  }

  ~Preview() {
    erpSim_.process.reset();
    if (options_.keep) say("the scratch installation is kept in " + installation_.root());
  }

  // (Re)starts erp-sim with the fixtures and points the data file at it.
  void startErpSim() {
    erpSim_.process.reset();
    const PreviewSession session = firstSession(fixtures_);
    erpSim_ = reporthost::startErpSim(erpSimProgram_, fixtures_);
    installation_.writeDataFile(session.dataFile, session.id, erpSim_.url);
    dataFile_ = session.dataFile;
  }

  bool erpSimRuns() const { return erpSim_.process != nullptr; }

  // Renders the template with report-host's copy in the installation; its
  // exit code.
  int render() const {
    std::fflush(stdout);
    ChildProcess host(installation_.hostProgram(),
                      {"--lib", installation_.library(), "--size", std::to_string(resultSize_),
                       "render", options_.templatePath, dataFile_, "--fallbacks"},
                      false);
    return host.wait();
  }

 private:
  const PreviewCommand::Options& options_;
  const std::string fixtures_;
  const int resultSize_;
  const std::string erpSimProgram_ = findErpSim();
  RunningErpSim erpSim_;
  ScratchInstallation installation_;
  std::string dataFile_;
};

}  // namespace

PreviewCommand::Options PreviewCommand::parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw HostError(ExitCode::Usage, word + " needs a value");
      return arguments[++i];
    };
    if (word == "--fixtures") {
      options.fixtures = value();
    } else if (word == "--watch") {
      options.watch = true;
    } else if (word == "--keep") {
      options.keep = true;
    } else if (word == "--lib") {
      options.libraryPath = value();
    } else if (word == "--size") {
      options.resultSize = ArgumentParser::parseSize(value(), "--size");
    } else if (word.size() > 1 && word[0] == '-' && word[1] == '-') {
      throw HostError(ExitCode::Usage, "preview: unknown option " + word);
    } else if (options.templatePath.empty()) {
      options.templatePath = word;
    } else {
      throw HostError(ExitCode::Usage, "preview takes one template; '" + word + "' is one more");
    }
  }
  if (options.templatePath.empty()) throw HostError(ExitCode::Usage, "preview needs a template");
  return options;
}

int PreviewCommand::run(const CommandLine& commandLine) {
  const Options options = parseOptions(commandLine.arguments());
  if (!isReadableFile(options.templatePath)) {
    throw HostError(ExitCode::Usage, "cannot read the template " + options.templatePath);
  }
  const std::string fixtures = options.fixtures.empty() ? findDemoFixtures() : options.fixtures;
  if (!isReadableFile(fixtures)) {
    throw HostError(ExitCode::Usage, "cannot read the fixtures " + fixtures);
  }
  std::string library = options.libraryPath;
  if (library.empty()) library = commandLine.libraryPath();
  if (!isReadableFile(library)) {
    throw HostError(ExitCode::Load, "cannot read the library " + library);
  }
  const int resultSize = options.resultSize >= 0 ? options.resultSize : commandLine.resultSize();

  const StopSignal stop;
  Preview preview(options, library, fixtures, resultSize);
  Stamp templateStamp = stampOf(options.templatePath);
  Stamp fixturesStamp = stampOf(fixtures);
  preview.startErpSim();
  if (stop.requested()) throw HostError(ExitCode::Failure, "preview stopped by a signal");
  const int exitCode = preview.render();
  if (!options.watch) return exitCode;

  say("watching " + options.templatePath + " and " + fixtures + "; Ctrl-C ends");
  while (!stop.sleep(watchMilliseconds)) {
    const Stamp newTemplate = stampOf(options.templatePath);
    const Stamp newFixtures = stampOf(fixtures);
    const bool fixturesChanged = newFixtures != fixturesStamp;
    if (!fixturesChanged && !(newTemplate != templateStamp)) continue;
    templateStamp = newTemplate;
    fixturesStamp = newFixtures;
    try {
      if (fixturesChanged) {
        say(fixtures + " changed: erp-sim starts again, then the template is rendered again");
        preview.startErpSim();
      } else {
        say(options.templatePath + " changed: rendering again");
      }
      if (preview.erpSimRuns()) preview.render();
    } catch (const HostError& error) {
      // Broken fixtures while watching: say so and wait for the next change.
      std::fprintf(stderr, "report-host: %s\n", error.what());
    }
  }
  return static_cast<int>(ExitCode::Success);
}

}  // namespace reporthost
