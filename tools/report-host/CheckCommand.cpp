/*
 * Runs the check command on one data file as a fixed series of steps, each printed as one line of
 * step, verdict and detail. The steps go from the executable and library through the
 * configuration, log level, log folder, data share and data file to a live request for the web
 * service's properties. The library's own functions do the work, and LogCapture gathers what they
 * log. capture.take() is called after each step so that the lines a step is judged by are only its
 * own. A failed step does not stop the later ones.
 */
#include "CheckCommand.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DynamicLibrary.h"
#include "HostError.h"
#include "LogCapture.h"
#include "cache/DataFileCache.h"
#include "config/QuillonUtils.h"
#include "platform/PathRules.h"
#include "platform/Platform.h"
#include "server/CurlHelper.h"
#include "server/WebServiceClient.h"

namespace reporthost {

namespace {

using quilrun::PathRules;
using quilrun::Platform;
using quilrun::QuillonUtils;

// Prints the check's lines and remembers whether one failed.
class Report {
 public:
  void ok(const std::string& step, const std::string& detail) { print(step, "OK", detail); }
  void warn(const std::string& step, const std::string& detail) { print(step, "WARN", detail); }
  void fail(const std::string& step, const std::string& detail) {
    failed_ = true;
    print(step, "FAIL", detail);
  }
  bool failed() const { return failed_; }

 private:
  // Pads the step to 16 columns and the verdict to 4 so that the details line up, as in "log
  // folder       WARN  no folder ...".
  static void print(const std::string& step, const char* verdict, const std::string& detail) {
    std::printf("%-16s %-4s  %s\n", step.c_str(), verdict, detail.c_str());
  }
  bool failed_ = false;
};

std::string orNone(const std::string& text) { return text.empty() ? "(none)" : text; }

// The level the library sets from the configuration when it is loaded:
// 1 when LogLevel has no value, the level it had (0 at start) when the value
// is not a number.
void checkLogLevel(Report& report, LogCapture& capture, const std::string& configFile) {
  const std::string value = QuillonUtils::getConfigProperty(configFile, "LogLevel");
  // Drops the lines logged while reading the property so they are not judged with a later step.
  capture.take();
  int level = 0;
  if (value.empty()) {
    report.warn("log level", "LogLevel has no value: the library logs errors only (level 1)");
  } else if (!QuillonUtils::readLogLevelNumber(value, level)) {
    report.fail("log level", "LogLevel = '" + value +
                                 "' is not a number: the library keeps its level, which is 0 "
                                 "(no log at all) when it starts");
  } else if (level <= 0) {
    // Zero and negative numbers both mean no log at all.
    report.warn("log level", std::to_string(level) + ": the library writes no log at all");
  } else {
    // Level 4 and above is described as logging every call, while levels 1 to 3 get a hint to
    // raise it.
    report.ok("log level",
              std::to_string(level) + (level >= 4 ? " (every call with its parameters and result)"
                                                  : " (raise it to 4 to see every call)"));
  }
}

// The library report-host would load (beside it, or --lib) and its version,
// read from the file: the check itself does not load it.
void checkLibrary(Report& report, const CommandLine& commandLine) {
  std::string path;
  try {
    // libraryPath throws HostError when no library can be named. The check then reports that and
    // skips the version.
    path = commandLine.libraryPath();
  } catch (const HostError& error) {
    report.fail("library", error.what());
    return;
  }
  const std::string version = DynamicLibrary::libraryVersion(path);
  if (version.empty()) {
    report.warn("library", path + " names no version (built before versions were compiled in?)");
  } else {
    report.ok("library", path + ", version " + version);
  }
}

}  // namespace

int CheckCommand::run(const CommandLine& commandLine) {
  const std::vector<std::string>& arguments = commandLine.arguments();
  // The usage error is thrown before any line is printed.
  if (arguments.size() != 1) throw HostError(ExitCode::Usage, "check needs one data file name");
  const std::string dataFile = arguments.front();

  LogCapture capture;
  Report report;
  Platform& platform = Platform::current();
  const char separator = platform.pathSeparator();

  const std::string executable = platform.executablePath();
  // An empty executable path is reported, but the run goes on, and the folders below are then
  // derived from the empty path.
  if (executable.empty()) {
    report.fail("executable", "the path of this executable cannot be found out");
  } else {
    report.ok("executable", executable);
  }
  checkLibrary(report, commandLine);

  const std::string configFolder = PathRules::configurationFolder(executable, separator);
  const std::string configFile = QuillonUtils::initConfigFileName();
  // Discards the lines logged while finding the configuration file name.
  capture.take();
  if (configFile.empty()) {
    report.fail("configuration",
                "no folder " + configFolder + ": the log level and DataShare cannot be read");
  } else if (std::FILE* file = std::fopen(configFile.c_str(), "r")) {
    std::fclose(file);
    report.ok("configuration", configFile);
    checkLogLevel(report, capture, configFile);
  } else {
    report.fail("configuration", "cannot read " + configFile);
  }

  const std::string logFolder = PathRules::logFolder(executable, separator);
  // A missing log folder is only a warning and does not change the exit code.
  if (platform.isDirectory(logFolder)) {
    report.ok("log folder", logFolder + " (the log file is " +
                                PathRules::logFileName(platform.wallSeconds()) +
                                " there, named after the second the server started)");
  } else {
    report.warn("log folder",
                "no folder " + logFolder + ": the log file goes to the server's current folder");
  }

  const std::string propertiesFile = QuillonUtils::getPropertiesFileName();
  // Discards the lines of getPropertiesFileName so that shareLines holds only those of
  // getDataShare.
  capture.take();
  const std::string share = QuillonUtils::getDataShare();
  const std::vector<LogCapture::Line> shareLines = capture.take();
  // The source of the share is told from the library's log, not from its value. This exact line
  // means properties.xml supplied it; otherwise a nonempty share came from the configuration.
  if (LogCapture::contains(shareLines, "Data share was read from 'properties.xml'")) {
    report.ok("data share", share + " (from " + propertiesFile + ")");
  } else if (!share.empty()) {
    report.ok("data share", share + " (from DataShare in the configuration; " + propertiesFile +
                                " gave none: " + LogCapture::errors(shareLines) + ")");
  } else {
    report.fail("data share", "none: " + LogCapture::errors(shareLines));
  }

  // Computed before the cache is made, so it shows the path the share gives even when loading
  // fails.
  const std::string dataFilePath = quilrun::DataFileCache::dataFilePath(share, separator, dataFile);
  quilrun::DataFileCache cache(dataFile.c_str());
  const std::vector<LogCapture::Line> dataFileLines = capture.take();
  const std::string dataFileErrors = LogCapture::errors(dataFileLines);
  // Whether the file parsed is judged only by the absence of this log text.
  const bool parsed = !LogCapture::contains(dataFileLines, "could not be parsed");
  if (parsed) {
    report.ok("data file", dataFilePath + " parses");
  } else {
    report.fail("data file", dataFileErrors);
  }
  // The session and URL are shown from the cache even when missing, since its getters give what
  // the library would send.
  if (parsed && LogCapture::contains(dataFileLines, "does not contain 'jsessionId'")) {
    report.fail("session", "the data file has no <jsessionId>: the library sends session " +
                               cache.getJsessionId());
  } else if (parsed) {
    report.ok("session", cache.getJsessionId());
  } else {
    report.fail("session", "unknown: the library sends session " + cache.getJsessionId());
  }
  if (parsed && !LogCapture::contains(dataFileLines, "does not contain 'webserviceURL'")) {
    report.ok("web service URL", cache.getWebserviceURL());
  } else {
    report.fail("web service URL",
                (parsed ? "the data file has no <webserviceURL>" : std::string("unknown")) +
                    ": the library posts to " + cache.getWebserviceURL());
  }

  // libcurl's global state is set up before the client and cleaned up only after the inner block
  // has destroyed the client.
  curl_global_init(CURL_GLOBAL_ALL);
  {
    quilrun::WebServiceClient client(std::make_unique<quilrun::CurlHelper>());
    const std::optional<quilrun::StringMap> properties = client.getProperties(cache);
    const std::vector<LogCapture::Line> requestLines = capture.take();
    // There are three outcomes. nullopt (the request failed) is FAIL with the logged errors or
    // "(none)", an empty map is WARN, and anything else is OK with the count and three named
    // properties, with missing ones shown as "(missing)".
    if (properties && !properties->empty()) {
      std::string names;
      for (const char* name : {"Language", "CompanyNumber", "DecimalSeparator"}) {
        const auto found = properties->find(name);
        names += std::string(", ") + name + " = " +
                 (found == properties->end() ? std::string("(missing)") : found->second);
      }
      report.ok("properties", std::to_string(properties->size()) + " properties" + names);
    } else if (properties) {
      report.warn("properties", "the web service answered with no properties");
    } else {
      report.fail("properties", orNone(LogCapture::errors(requestLines)));
    }
  }
  curl_global_cleanup();
  // Any FAIL line makes the exit code Failure, while warnings alone leave it Success.
  return static_cast<int>(report.failed() ? ExitCode::Failure : ExitCode::Success);
}

}  // namespace reporthost
