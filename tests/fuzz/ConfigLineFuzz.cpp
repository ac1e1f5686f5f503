// Fuzzes the configuration-line reading: the key search, the value rules,
// the log-level number and the log file limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/LogSettings.h"
#include "config/QuillonUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string key = input.substr(0, split == std::string::npos ? 0 : split);
  const std::string line = split == std::string::npos ? input : input.substr(split + 1);
  std::string value;
  if (!key.empty() && quilrun::QuillonUtils::parseConfigLine(line, key, value)) {
    if (value.empty() || line.find(value) == std::string::npos) __builtin_trap();
  }
  int level = 0;
  quilrun::QuillonUtils::readLogLevelNumber(line, level);
  // Whatever the text, the limits stay positive and within their caps.
  const quilrun::LogSettings log = quilrun::LogSettings::parse(input);
  if (log.maxMB < 1 || log.maxMB > quilrun::LogSettings::kMaxMBCap || log.keepFiles < 1 ||
      log.keepFiles > quilrun::LogSettings::kKeepFilesCap) {
    __builtin_trap();
  }
  return 0;
}
