/*
 * Finds and caches process-wide configuration: the configuration file's name, the data share and
 * the configured log level, all held in one shared Settings object. A configuration line yields a
 * key's value when the key appears before any '#', an '=' follows it and something other than
 * blanks follows the '='. getDataShare runs readDataShare once. That tries the server and share
 * elements of properties.xml, then the DataShare key of the configuration file, and keeps the
 * result, empty included, until reset. reloadLogLevel rereads LogLevel and the log-file limits and
 * hands them to the logging globals.
 */
#include "config/QuillonUtils.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <mutex>
#include <pugixml.hpp>

#include "config/LogSettings.h"
#include "diagnostics/LogRecord.h"
#include "diagnostics/LogStream.h"
#include "platform/NoDestructor.h"
#include "platform/PathRules.h"
#include "platform/Platform.h"

namespace quilrun {

namespace {

const char* const kConfigFileName = "corvane_talm_Quilrun.config";
const char* const kServerXPath = "/rundel/serverconfig/reportservice/datasourceparm1";
const char* const kShareXPath = "/rundel/serverconfig/reportservice/datasourceparm2";

struct Settings {
  std::mutex mutex;  // guards the strings and the flag
  std::string configFileName;
  std::string dataShare;
  bool dataShareRead = false;
  // Taken only before mutex (in getDataShare and reset), never while mutex is held, so the two
  // locks cannot deadlock.
  std::mutex dataShareMutex;  // held while the data share is determined
  // Atomic, so reading or setting the level needs neither lock.
  std::atomic<int> configuredLogLevel{0};
};

// Never destroyed: report calls may still run while statics are destroyed.
Settings& settings() {
  static NoDestructor<Settings> instance;
  return instance.get();
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string QuillonUtils::initConfigFileName() {
  QLOG("QuillonUtils::initConfigFileName", 4, LogType::Info) << "Params: " << std::endl;
  Platform& platform = Platform::current();
  const char separator = platform.pathSeparator();
  const std::string folder = PathRules::configurationFolder(platform.executablePath(), separator);
  Settings& s = settings();
  std::string stored;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // When the folder is missing, the stored name stays as it was: empty after reset, or the name
    // an earlier call stored.
    if (platform.isDirectory(folder)) {
      s.configFileName = PathRules::configurationFile(folder, separator);
    }
    stored = s.configFileName;
  }
  QLOG("QuillonUtils::initConfigFileName", 4, LogType::Info) << "Returns: " << stored << std::endl;
  return stored;
}

std::string QuillonUtils::getConfigFileName() {
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.configFileName;
}

bool QuillonUtils::parseConfigLine(const std::string& line, const std::string& key,
                                   std::string& value) {
  // The key matches anywhere as a substring. For "LogLevel = 3 # x": at=0, the '#' at 13 comes
  // after the key, '=' is at 9, the blank is skipped, and the value is "3 # x".
  const std::string::size_type at = line.find(key);
  if (at == std::string::npos) return false;
  const std::string::size_type hash = line.find('#');
  // A '#' at or before the key makes the line a comment; a '#' after the key stays part of the
  // value.
  if (hash != std::string::npos && hash <= at) return false;
  const std::string::size_type equals = line.find('=', at + 1);
  if (equals == std::string::npos) return false;
  std::string::size_type start = equals + 1;
  while (start < line.size() && isBlank(line[start])) ++start;
  // An '=' followed only by blanks yields nothing, so a later line can still give the key.
  if (start >= line.size()) return false;
  // Trailing blanks and any trailing text are kept; callers trim or parse the value.
  value = line.substr(start);
  return true;
}

std::string QuillonUtils::getConfigProperty(const std::string& fileName, const std::string& key) {
  const char* const function = "QuillonUtils::getConfigProperty";
  QLOG(function, 4, LogType::Info) << "Params: " << fileName << ", " << key << std::endl;
  std::string value;
  if (!fileName.empty()) {
    const FileRead file = Platform::current().readFile(fileName);
    if (file.status == FileRead::Status::Ok) value = findConfigValue(file.contents, key);
  }
  // Reached when the name is empty, the file cannot be read, or no line gives the key.
  if (value.empty()) {
    QLOG(function, 2, LogType::Warning)
        << "No value found for property '" << key << "'" << std::endl;
  }
  QLOG(function, 4, LogType::Info) << "Returns: " << value << std::endl;
  return value;
}

std::string QuillonUtils::findConfigValue(const std::string& text, const std::string& key) {
  std::string value;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without LF is still read.
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A line written with CR LF reads the same everywhere.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first line that yields a value wins; later lines are not looked at.
    if (parseConfigLine(line, key, value)) return value;
  }
  return std::string();
}

// Skips leading white space and one sign, then reads digits up to the first non-digit, so "12abc"
// reads 12. On failure number is left unchanged.
bool QuillonUtils::readLogLevelNumber(const std::string& text, int& number) {
  std::string::size_type i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::string::size_type digitsStart = i;
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // The cap at INT_MAX+1 keeps the sum from overflowing and still lets "-2147483648" read as
    // INT_MIN.
    if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (i == digitsStart) return false;
  const long long signedValue = negative ? -magnitude : magnitude;
  // "+2147483648" passes the loop but fails here.
  if (signedValue > INT_MAX || signedValue < INT_MIN) return false;
  number = static_cast<int>(signedValue);
  return true;
}

std::string QuillonUtils::getPropertiesFileName() {
  const char* const function = "QuillonUtils::getPropertiesFileName";
  Platform& platform = Platform::current();
  const std::string executable = platform.executablePath();
  QLOG(function, 5, LogType::Debug) << "Current executable is " << executable << std::endl;
  const char separator = platform.pathSeparator();
  std::string path;
  if (PathRules::propertiesFileName(executable, separator, path)) return path;
  QLOG(function, 1, LogType::Error)
      << "Executable (" << executable << ") is not located in 'platform\\bin' folder" << std::endl;
  // Used when the executable is not where propertiesFileName expects it.
  return PathRules::fallbackPropertiesFileName(separator);
}

void QuillonUtils::readDataShare() {
  const char* const function = "QuillonUtils::readDataShare";
  const std::string path = getPropertiesFileName();
  QLOG(function, 5, LogType::Debug)
      << "Trying to parse properties file '" << path << "'" << std::endl;
  const char separator = Platform::current().pathSeparator();
  std::string share;
  pugi::xml_document document;
  const FileRead file = Platform::current().readFile(path);
  // When the file could not be read, only the status is set, so description() names a file error
  // rather than a parse error.
  pugi::xml_parse_result parsed;
  if (file.status == FileRead::Status::Ok) {
    parsed = document.load_buffer(file.contents.data(), file.contents.size());
  } else {
    // The parser's words for a file it could not open or read.
    parsed.status = file.status == FileRead::Status::NotFound ? pugi::status_file_not_found
                                                              : pugi::status_io_error;
  }
  if (!parsed) {
    QLOG(function, 1, LogType::Error)
        << "The 'properties.xml' file could not be parsed: " << parsed.description() << std::endl;
  } else {
    const pugi::xml_node server = document.select_node(kServerXPath).node();
    const pugi::xml_node shareName = document.select_node(kShareXPath).node();
    if (!server || !shareName) {
      QLOG(function, 1, LogType::Error)
          << "The 'properties.xml' file does not contain the location of the data share"
          << std::endl;
    } else if (*server.child_value() == '\0' || *shareName.child_value() == '\0') {
      QLOG(function, 1, LogType::Error)
          << "'properties.xml' contains empty value for data share" << std::endl;
    } else {
      // With separator '\' and the values srv and data, this gives \\srv\data; with '/' it gives
      // //srv/data.
      share =
          std::string(2, separator) + server.child_value() + separator + shareName.child_value();
      QLOG(function, 5, LogType::Debug)
          << "Data share was read from 'properties.xml': '" << share << "'" << std::endl;
    }
  }
  if (share.empty()) {
    // Also refreshes the stored configuration file name as a side effect.
    const std::string configFile = initConfigFileName();
    QLOG(function, 5, LogType::Debug)
        << "Trying to read data share from configuration file: '" << configFile << "'" << std::endl;
    share = getConfigProperty(configFile, "DataShare");
    if (share.empty()) {
      QLOG(function, 1, LogType::Error)
          << "Data share is not configured in '" << kConfigFileName << "'" << std::endl;
    } else {
      QLOG(function, 5, LogType::Debug)
          << "Data share was read from '" << kConfigFileName << "': '" << share << "'" << std::endl;
    }
  }
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Stored even when empty; getDataShare then marks it read, so an empty result is not retried
  // before reset.
  s.dataShare = share;
}

std::string QuillonUtils::getDataShare() {
  Settings& s = settings();
  // A second caller waits for the first one's result instead of reading the
  // files again.
  std::lock_guard<std::mutex> determining(s.dataShareMutex);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // A cached empty share is returned too, without reading the files again.
    if (s.dataShareRead) return s.dataShare;
  }
  // Runs with dataShareMutex held; it takes mutex itself, so mutex must not be held here.
  readDataShare();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.dataShareRead = true;
  return s.dataShare;
}

int QuillonUtils::getConfiguredLogLevel() { return settings().configuredLogLevel.load(); }

void QuillonUtils::setConfiguredLogLevel(int level) { settings().configuredLogLevel.store(level); }

void QuillonUtils::reset() {
  Settings& s = settings();
  std::lock_guard<std::mutex> determining(s.dataShareMutex);
  std::lock_guard<std::mutex> lock(s.mutex);
  // Swapping with an empty string also releases the capacity, which clear() would keep.
  std::string().swap(s.configFileName);
  std::string().swap(s.dataShare);
  s.dataShareRead = false;
  s.configuredLogLevel.store(0);
}

void reloadLogLevel() {
  const std::string value =
      QuillonUtils::getConfigProperty(QuillonUtils::initConfigFileName(), "LogLevel");
  // 1 when LogLevel is absent or empty. A value that is not a number keeps the last configured
  // level, which is 0 at start or after reset.
  int level = 1;
  if (!value.empty() && !QuillonUtils::readLogLevelNumber(value, level)) {
    level = QuillonUtils::getConfiguredLogLevel();
  }
  QuillonUtils::setConfiguredLogLevel(level);
  logLevel.store(level);
  // Reads the limits from the name initConfigFileName just stored; an empty name gives the default
  // limits.
  LogStream::setLimits(LogSettings::read(QuillonUtils::getConfigFileName()).limits());
}

}  // namespace quilrun
