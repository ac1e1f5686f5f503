#include "diagnostics/LogFileNames.h"

#include <algorithm>
#include <cstddef>

#include "platform/PathRules.h"

namespace quilrun {

namespace {

const char kPrefix[] = "Quilrun_";
const char kSuffix[] = ".log";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;

// A log file name taken apart: its seconds and n as digit strings without
// leading zeros ("" for zero and for a name without n), so that numbers of
// any length compare exactly.
struct Parts {
  std::string seconds;
  std::string n;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string withoutLeadingZeros(const std::string& digits) {
  const std::string::size_type first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// Takes name apart; false when it is not a log file name.
bool split(const std::string& name, Parts& parts) {
  if (name.size() < kPrefixLength + 1 + kSuffixLength) return false;
  if (name.compare(0, kPrefixLength, kPrefix) != 0) return false;
  if (name.compare(name.size() - kSuffixLength, kSuffixLength, kSuffix) != 0) return false;
  const std::string middle =
      name.substr(kPrefixLength, name.size() - kPrefixLength - kSuffixLength);
  const std::string::size_type underscore = middle.find('_');
  const std::string seconds = middle.substr(0, underscore);
  const std::string n =
      underscore == std::string::npos ? std::string() : middle.substr(underscore + 1);
  if (seconds.empty() || !std::all_of(seconds.begin(), seconds.end(), isDigit)) return false;
  if (underscore != std::string::npos && (n.empty() || !std::all_of(n.begin(), n.end(), isDigit))) {
    return false;
  }
  parts.seconds = withoutLeadingZeros(seconds);
  parts.n = withoutLeadingZeros(n);
  return true;
}

// Compares two digit strings without leading zeros as numbers: <0, 0, >0.
int compareNumbers(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

bool olderParts(const Parts& a, const Parts& b) {
  const int seconds = compareNumbers(a.seconds, b.seconds);
  return seconds != 0 ? seconds < 0 : compareNumbers(a.n, b.n) < 0;
}

// digits + 1, for a digit string without leading zeros ("" is zero).
std::string increment(std::string digits) {
  std::string::size_type i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) return "1" + digits;
  ++digits[i - 1];
  return digits;
}

}  // namespace

bool LogFileNames::isLogFileName(const std::string& name) {
  Parts parts;
  return split(name, parts);
}

bool LogFileNames::older(const std::string& a, const std::string& b) {
  Parts first;
  Parts second;
  split(a, first);
  split(b, second);
  return olderParts(first, second);
}

std::string LogFileNames::nextName(const std::vector<std::string>& present, std::int64_t seconds) {
  const std::string plain = PathRules::logFileName(seconds);
  const std::string digits = std::to_string(seconds);
  bool taken = false;
  std::string largest;  // the largest n of that second, "" for none or 0
  for (const std::string& name : present) {
    Parts parts;
    if (name == plain) taken = true;
    if (!split(name, parts) || parts.seconds != withoutLeadingZeros(digits)) continue;
    taken = true;
    if (compareNumbers(parts.n, largest) > 0) largest = parts.n;
  }
  if (!taken) return plain;
  // Past names present under other spellings as well (a clock before 1970
  // gives a name that is no log file name; leading zeros another spelling).
  std::string candidate;
  std::string n = increment(largest);
  for (;; n = increment(n)) {
    candidate = kPrefix + digits + "_" + n + kSuffix;
    if (std::find(present.begin(), present.end(), candidate) == present.end()) break;
  }
  return candidate;
}

std::vector<std::string> LogFileNames::toRemove(const std::vector<std::string>& present,
                                                const std::string& current, int keep) {
  std::vector<std::pair<Parts, std::string>> others;
  for (const std::string& name : present) {
    Parts parts;
    if (name != current && split(name, parts)) others.emplace_back(parts, name);
  }
  // The current file takes one of the places; the newest others the rest.
  const std::size_t kept = static_cast<std::size_t>(std::max(keep, 1) - 1);
  std::vector<std::string> removed;
  if (others.size() <= kept) return removed;
  std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
    return olderParts(a.first, b.first) || (!olderParts(b.first, a.first) && a.second < b.second);
  });
  for (std::size_t i = 0; i < others.size() - kept; ++i) removed.push_back(others[i].second);
  return removed;
}

}  // namespace quilrun
