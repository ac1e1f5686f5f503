/*
 * Runs the record command. It reads the live data file, starts erp-sim record against the upstream
 * web service, and writes into a scratch installation a copy of the data file pointing at the
 * recorder. It renders the template through that installation, then stops the recorder and passes
 * its summary lines on to stderr. The exit code then follows, in this order, from the recorder's
 * failure, a stop signal, the rendering's exit code and the count of failed requests.
 */
#include "RecordCommand.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "ErpSimChild.h"
#include "HostError.h"
#include "HostFiles.h"
#include "LiveDataFile.h"
#include "ScratchInstallation.h"
#include "StopSignal.h"
#include "platform/Platform.h"

namespace reporthost {

namespace {

void say(const std::string& message) {
  std::fprintf(stderr, "record: %s\n", message.c_str());
  std::fflush(stderr);
}

// The failures counted in erp-sim record's summary, whose first line is
// "recorded N answers into FILE, M failures"; none when no line is that.
std::optional<unsigned long long> failuresIn(const std::vector<std::string>& summary) {
  static const std::string head = "recorded ";
  static const std::string tail = " failures";
  for (const std::string& line : summary) {
    // rfind takes the last ", ", so a comma in the file name does not matter: "recorded 12 answers
    // into a, b.xml, 3 failures" gives "3".
    const std::size_t comma = line.rfind(", ");
    if (line.compare(0, head.size(), head) != 0 || comma == std::string::npos ||
        line.size() < tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
      continue;
    }
    const std::string number = line.substr(comma + 2, line.size() - tail.size() - (comma + 2));
    // Only digits pass, so a line that merely looks like the summary yields no count instead of a
    // wrong one.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    return std::strtoull(number.c_str(), nullptr, 10);
  }
  return std::nullopt;
}

}  // namespace

RecordCommand::Options RecordCommand::parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw HostError(ExitCode::Usage, word + " needs a value");
      return arguments[++i];
    };
    if (word == "--upstream") {
      options.upstream = value();
    } else if (word == "--out") {
      options.out = value();
    } else if (word == "--replace") {
      options.replace = true;
    } else if (word == "--verify") {
      options.verify = true;
    } else if (options.scratch.take(word, value)) {
      // --keep, --lib or --size, taken
    } else if (word.size() > 1 && word[0] == '-' && word[1] == '-') {
      throw HostError(ExitCode::Usage, "record: unknown option " + word);
    } else {
      files.push_back(word);
    }
  }
  // Words that are not options are positional, and exactly two are needed: first the template,
  // then the data file.
  if (files.size() != 2) {
    throw HostError(ExitCode::Usage, "record needs a template and a data file, " +
                                         std::to_string(files.size()) + " given");
  }
  options.templatePath = files[0];
  options.dataFile = files[1];
  if (options.upstream.empty()) {
    throw HostError(ExitCode::Usage, "record needs --upstream URL, the live web service");
  }
  if (options.out.empty()) {
    throw HostError(ExitCode::Usage, "record needs --out FILE, the fixture file to write");
  }
  return options;
}

int RecordCommand::run(const CommandLine& commandLine) {
  const Options options = parseOptions(commandLine.arguments());
  if (!HostFiles::isReadableFile(options.templatePath)) {
    throw HostError(ExitCode::Usage, "cannot read the template " + options.templatePath);
  }
  // The data file is read and parsed before the recorder starts, so a bad one ends with a usage
  // error before any child process runs.
  const LiveDataFile dataFile(options.dataFile);
  const std::string library = commandLine.commandLibrary(options.scratch.libraryPath);
  const int resultSize = commandLine.commandResultSize(options.scratch.resultSize);
  const std::string erpSim = ErpSimChild::program("record");

  const StopSignal stop;
  ScratchInstallation installation(quilrun::Platform::current().executablePath(), library);
  if (options.scratch.keep) installation.keep();
  // The recorder serves the data file's name even when nothing is learnt
  // for it, so that a replay renders for the same data file.
  std::vector<std::string> arguments{"record", "--upstream",  options.upstream,
                                     "--out",  options.out,   "--port",
                                     "0",      "--data-file", dataFile.name()};
  if (options.replace) arguments.push_back("--replace");
  if (options.verify) arguments.push_back("--verify");
  ErpSimChild recorder(erpSim, arguments, "erp-sim record");
  // The copy can only be written once the recorder runs, since it must carry the recorder's URL;
  // the session id and everything else stay as in the live file.
  installation.writeDataFileText(dataFile.name(), dataFile.pointedAt(recorder.url()));

  // A signal during startup skips the rendering but still stops the recorder below, which reports
  // what it has.
  const bool stopped = stop.requested();
  const int renderExitCode =
      stopped ? static_cast<int>(ExitCode::Failure)
              : installation.render(options.templatePath, dataFile.name(), resultSize);

  std::vector<std::string> summary;
  // The recorder is stopped whatever the rendering did, since its summary, and the count of
  // failures in it, only come once it stops.
  const int recorderExitCode = recorder.stop(summary);
  for (const std::string& line : summary) std::fprintf(stderr, "%s\n", line.c_str());
  if (options.scratch.keep) say("the scratch installation is kept in " + installation.root());
  const std::optional<unsigned long long> failures = failuresIn(summary);
  // This is checked first, because then no fixture file exists and the other outcomes would name a
  // file that is not there.
  if (recorderExitCode != 0 || !failures) {
    throw HostError(ExitCode::Failure,
                    "erp-sim record failed (exit code " + std::to_string(recorderExitCode) +
                        "; its own message, if any, is above): " + options.out + " is not written");
  }
  // A signal during the rendering counts too, even when the rendering and the recorder both
  // finished.
  if (stopped || stop.requested()) {
    throw HostError(ExitCode::Failure,
                    "record stopped by a signal; " + options.out + " holds what was recorded");
  }
  if (renderExitCode != 0) {
    say("the rendering failed (exit code " + std::to_string(renderExitCode) + "); " + options.out +
        " holds what was recorded");
    // The rendering's own exit code is passed on rather than a report-host code.
    return renderExitCode;
  }
  // Failed requests come after a successful rendering, so exit code 5 means an incomplete
  // recording, not a failed report.
  if (*failures > 0) {
    say(std::to_string(*failures) +
        " requests failed (listed above) and their answers are not in " + options.out +
        "; it holds the others");
    return static_cast<int>(ExitCode::Incomplete);
  }
  return static_cast<int>(ExitCode::Success);
}

}  // namespace reporthost
