/*
 * Runs the preview command. It finds the fixtures and the session to render for, lays out a
 * scratch installation, starts erp-sim on the fixtures and writes the session's data file naming
 * erp-sim's URL, then renders the template. With --watch it polls the modification time and size
 * of the template and the fixtures. It renders again when the template changes, and it restarts
 * erp-sim before rendering when the fixtures change. This continues until a stop signal arrives. A
 * broken fixture file while watching is reported, and the loop keeps waiting.
 */
#include "PreviewCommand.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <system_error>

#include "ErpSimChild.h"
#include "HostError.h"
#include "HostFiles.h"
#include "ScratchInstallation.h"
#include "StopSignal.h"
#include "erp-sim/Recording.h"
#include "platform/Platform.h"

namespace reporthost {

namespace fs = std::filesystem;

namespace {

constexpr const char* demoFixturesFileName = "demo-fixtures.xml";
// How often --watch looks at the files.
constexpr int watchMilliseconds = 500;

// The demo fixtures: a copy beside report-host (the build puts one there),
// else the source tree's that report-host was built from.
std::string findDemoFixtures() {
  // The copy beside report-host is preferred; the source tree's path is the fallback, and with
  // neither the user is told to pass --fixtures.
  const std::string beside = HostFiles::besideReportHost(demoFixturesFileName);
  if (HostFiles::isReadableFile(beside)) return beside;
  const std::string source = QUILRUN_SOURCE_DEMO_FIXTURES;
  if (HostFiles::isReadableFile(source)) return source;
  throw HostError(ExitCode::Failure,
                  "no demo fixtures at " + beside + " nor at " + source + "; pass --fixtures FILE");
}

// What a preview renders for: a session's id and the first data file it
// serves.
struct PreviewSession {
  std::string id;
  std::string dataFile;
};

// The session a preview renders for: the recorded one when the fixtures are
// a recording (so that a replay renders as the recording run did), else the
// first.
pugi::xml_node previewedSession(const pugi::xml_document& document) {
  const pugi::xml_node fixtures = document.child("erpSimFixtures");
  // A session whose id is the recording's session id wins over the order in the file, so a replay
  // uses the same session as the recording run.
  const pugi::xml_node recorded =
      fixtures.find_child_by_attribute("session", "id", erpsim::Recording::sessionId);
  return recorded ? recorded : fixtures.child("session");
}

PreviewSession sessionToPreview(const std::string& fixtures) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(fixtures.c_str());
  if (!parsed) {
    throw HostError(ExitCode::Usage,
                    "cannot read the fixtures " + fixtures + ": " + parsed.description());
  }
  const pugi::xml_node session = previewedSession(document);
  if (!session) {
    throw HostError(ExitCode::Usage,
                    fixtures + ": no <session> in <erpSimFixtures> to preview with");
  }
  // Only the session's first dataFile child counts; a missing attribute reads as the empty text
  // and is refused below.
  PreviewSession found{session.attribute("id").value(),
                       session.child("dataFile").attribute("name").value()};
  if (found.dataFile.empty()) {
    throw HostError(ExitCode::Usage, fixtures + ": the <session> with id \"" + found.id +
                                         "\" names no <dataFile name=\"...\"/>");
  }
  // The name becomes a file name in the data share.
  if (found.dataFile.find_first_of("/\\:") != std::string::npos || found.dataFile == "." ||
      found.dataFile == "..") {
    throw HostError(ExitCode::Usage, fixtures + ": the data file name \"" + found.dataFile +
                                         "\" is not a file name");
  }
  return found;
}

// A file's state as far as --watch looks at it.
struct Stamp {
  bool exists = false;
  fs::file_time_type time;
  std::uintmax_t size = 0;

  // A file that appears, disappears, or changes in time or size compares unequal, and any of these
  // triggers a new rendering.
  bool operator!=(const Stamp& other) const {
    return exists != other.exists || time != other.time || size != other.size;
  }
};

Stamp stampOf(const std::string& path) {
  Stamp stamp;
  std::error_code error;
  stamp.time = fs::last_write_time(path, error);
  // A file that cannot be stat'ed gets the default Stamp, with exists false, so its deletion and
  // its return both count as changes.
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
    if (options.scratch.keep) installation_.keep();
  }

  ~Preview() {
    // Members are destroyed in reverse order, which would remove installation_ before erpSim_;
    // resetting first stops erp-sim while its files still exist.
    erpSim_.reset();
    if (options_.scratch.keep) say("the scratch installation is kept in " + installation_.root());
  }

  // (Re)starts erp-sim with the fixtures and points the data file at it.
  void startErpSim() {
    // The old erp-sim stops before the fixtures are parsed; if parsing throws, erpSim_ stays null
    // and watch renders nothing until the fixtures are fixed.
    erpSim_.reset();
    const PreviewSession session = sessionToPreview(fixtures_);
    // Port 0 lets erp-sim take a free port, which url() then reports.
    erpSim_ = std::make_unique<ErpSimChild>(
        erpSimProgram_, std::vector<std::string>{"--port", "0", "--data", fixtures_},
        "erp-sim with " + fixtures_);
    // The data file can only be written once erp-sim runs, since it has to carry erp-sim's URL.
    installation_.writeDataFile(session.dataFile, session.id, erpSim_->url());
    dataFile_ = session.dataFile;
  }

  bool erpSimRuns() const { return erpSim_ != nullptr; }

  // Renders the template with report-host's copy in the installation; its
  // exit code.
  int render() const { return installation_.render(options_.templatePath, dataFile_, resultSize_); }

 private:
  const PreviewCommand::Options& options_;
  const std::string fixtures_;
  const int resultSize_;
  const std::string erpSimProgram_ = ErpSimChild::program("preview");
  std::unique_ptr<ErpSimChild> erpSim_;
  ScratchInstallation installation_;
  std::string dataFile_;
};

}  // namespace

PreviewCommand::Options PreviewCommand::parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Steps i past the value so the value is not read again as an option or the template; an
    // option that ends the line is a usage error.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw HostError(ExitCode::Usage, word + " needs a value");
      return arguments[++i];
    };
    if (word == "--fixtures") {
      options.fixtures = value();
    } else if (word == "--watch") {
      options.watch = true;
    } else if (options.scratch.take(word, value)) {
      // --keep, --lib or --size, taken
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
  // Both files are checked before anything is started, so a bad path ends with a usage error and
  // leaves no installation or erp-sim behind.
  if (!HostFiles::isReadableFile(options.templatePath)) {
    throw HostError(ExitCode::Usage, "cannot read the template " + options.templatePath);
  }
  const std::string fixtures = options.fixtures.empty() ? findDemoFixtures() : options.fixtures;
  if (!HostFiles::isReadableFile(fixtures)) {
    throw HostError(ExitCode::Usage, "cannot read the fixtures " + fixtures);
  }
  const std::string library = commandLine.commandLibrary(options.scratch.libraryPath);
  const int resultSize = commandLine.commandResultSize(options.scratch.resultSize);

  // The handler is in place before erp-sim starts, so a signal during startup is seen just below
  // and no rendering begins.
  const StopSignal stop;
  Preview preview(options, library, fixtures, resultSize);
  // Stamps are taken before the first rendering, so edits made while it runs are seen on the first
  // watch pass.
  Stamp templateStamp = stampOf(options.templatePath);
  Stamp fixturesStamp = stampOf(fixtures);
  preview.startErpSim();
  if (stop.requested()) throw HostError(ExitCode::Failure, "preview stopped by a signal");
  const int exitCode = preview.render();
  // Without --watch the first rendering's exit code is the command's; while watching, later exit
  // codes are not kept.
  if (!options.watch) return exitCode;

  say("watching " + options.templatePath + " and " + fixtures + "; Ctrl-C ends");
  // sleep returns true once a stop signal arrives, which ends the loop after at most one interval.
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
      // A failed restart leaves no erp-sim, so the template is rendered only once erp-sim runs
      // again.
      if (preview.erpSimRuns()) preview.render();
    } catch (const HostError& error) {
      // Broken fixtures while watching: say so and wait for the next change.
      std::fprintf(stderr, "report-host: %s\n", error.what());
    }
  }
  // Reached only through a stop signal, which ends a watch successfully whatever the renderings
  // returned.
  return static_cast<int>(ExitCode::Success);
}

}  // namespace reporthost
