#include "config/LogSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "config/QuillonUtils.h"
#include "platform/Platform.h"

namespace quilrun {

namespace {

// A positive count from the start of text, read as LogLevel is: fallback
// when there is no number or it is zero or negative; cap when it is larger,
// beyond the 32-bit range too.
int readCount(const std::string& text, int fallback, int cap) {
  int number = 0;
  if (QuillonUtils::readLogLevelNumber(text, number)) {
    return number <= 0 ? fallback : std::min(number, cap);
  }
  // No number, or one outside the 32-bit range: a positive one is huge.
  std::string::size_type i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9' ? cap : fallback;
}

}  // namespace

LogLimits LogSettings::limits() const {
  LogLimits limits;
  limits.maxBytes = static_cast<std::uint64_t>(maxMB) << 20;
  limits.keepFiles = keepFiles;
  return limits;
}

LogSettings LogSettings::parse(const std::string& text) {
  LogSettings settings;
  settings.maxMB =
      readCount(QuillonUtils::findConfigValue(text, "LogMaxMB"), settings.maxMB, kMaxMBCap);
  settings.keepFiles = readCount(QuillonUtils::findConfigValue(text, "LogKeepFiles"),
                                 settings.keepFiles, kKeepFilesCap);
  return settings;
}

LogSettings LogSettings::read(const std::string& fileName) {
  if (fileName.empty()) return LogSettings();
  const FileRead file = Platform::current().readFile(fileName);
  if (file.status != FileRead::Status::Ok) return LogSettings();
  return parse(file.contents);
}

}  // namespace quilrun
