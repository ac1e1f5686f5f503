// The line prefix is formatted by hand; it must be byte for byte what the
// former snprintf formatter wrote, for every time, type, function name and
// line number.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/LogRecord.h"
#include "platform/Clock.h"

namespace quilrun {
namespace {

// The former formatter, as it stood in LogRecord.cpp.
std::string formerPrefix(const UtcTime& now, int type, const char* functionName, int sourceLine) {
  const char* function = functionName != nullptr ? functionName : "";
  const char* format = "[%04d-%02d-%02d %02d:%02d:%02d.%03d], [%-7s], [%-37s], [%5i]: ";
  const int length =
      std::snprintf(nullptr, 0, format, now.year, now.month, now.day, now.hour, now.minute,
                    now.second, now.millisecond, LogRecord::levelWord(type), function, sourceLine);
  std::string prefix(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&prefix[0], prefix.size(), format, now.year, now.month, now.day, now.hour,
                now.minute, now.second, now.millisecond, LogRecord::levelWord(type), function,
                sourceLine);
  prefix.resize(static_cast<std::size_t>(length));
  return prefix;
}

// A clock whose UTC reading a test sets, as milliseconds since the epoch.
class SettableClock final : public Clock {
 public:
  SettableClock() : previous_(Clock::replace(this)) {}
  ~SettableClock() override { Clock::replace(previous_); }

  void set(std::int64_t epochMilliseconds) { milliseconds_ = epochMilliseconds; }
  static UtcTime utcOfMilliseconds(std::int64_t epochMilliseconds) {
    UtcTime utc = Clock::utcOf(epochMilliseconds / 1000);
    utc.millisecond = static_cast<int>(epochMilliseconds % 1000);
    return utc;
  }

  std::int64_t nowSeconds() override { return milliseconds_ / 1000; }
  UtcTime nowUtc() override { return utcOfMilliseconds(milliseconds_); }
  std::int64_t nowMilliseconds() override { return milliseconds_; }
  bool sleepFor(std::int64_t, const std::atomic<bool>& interrupted) override {
    return interrupted.load();
  }
  void wakeSleepers() override {}

 private:
  std::int64_t milliseconds_ = 0;
  Clock* previous_;
};

class LogPrefixTest : public ::testing::Test {
 protected:
  void TearDown() override { logLevel.store(3); }
};

// The line a record writes at the clock's time.
std::string lineOf(int type, const char* function, int sourceLine) {
  std::ostringstream out;
  LogRecord(__FILE__, sourceLine, function, 1, type, &out) << "m" << std::endl;
  return out.str();
}

TEST_F(LogPrefixTest, SameAsTheFormerFormatterAcrossBoundaries) {
  SettableClock clock;
  // Milliseconds since the epoch just before and after boundaries of the
  // second, minute, hour, day, month, year and a leap day, and plain times
  // with the milliseconds 0, 9, 99 and 999.
  const std::int64_t boundaries[] = {
      1488359702000,  // 2017-03-01 09:15:02.000
      1488359722999,  // 09:15:22.999, a second ends
      1488359759999,  // 09:15:59.999, a minute ends
      1488362399999,  // 09:59:59.999, an hour ends
      1488412799999,  // 2017-03-01 23:59:59.999, a day ends
      1488326399999,  // 2017-02-28 23:59:59.999, a month ends
      1514764799999,  // 2017-12-31 23:59:59.999, a year ends
      1456703999999,  // 2016-02-28 23:59:59.999, the leap day comes
      951868799999,   // 2000-02-29 23:59:59.999
      946684799999,   // 1999-12-31 23:59:59.999
      0,              // 1970-01-01 00:00:00.000
      4102444799999,  // 2099-12-31 23:59:59.999
  };
  std::vector<std::int64_t> times;
  for (const std::int64_t boundary : boundaries) {
    for (std::int64_t step = -2; step <= 2; ++step) {
      if (boundary + step >= 0) times.push_back(boundary + step);
    }
  }
  for (const std::int64_t milliseconds : {0, 9, 99, 999, 10, 100, 500, 990}) {
    times.push_back(1796994242000 + milliseconds);
  }
  std::string previousLine;
  for (const std::int64_t time : times) {
    SCOPED_TRACE(time);
    clock.set(time);
    const std::string line = lineOf(LogType::Info, "ToolsFunctions::getLabel", 57);
    EXPECT_EQ(line, formerPrefix(SettableClock::utcOfMilliseconds(time), LogType::Info,
                                 "ToolsFunctions::getLabel", 57) +
                        "m\n");
    EXPECT_NE(line, previousLine);
    previousLine = line;
  }
  clock.set(1514764799999);
  EXPECT_EQ(lineOf(LogType::Info, "F::g", 1).substr(0, 26), "[2017-12-31 23:59:59.999],");
  clock.set(1514764800000);
  EXPECT_EQ(lineOf(LogType::Info, "F::g", 1).substr(0, 26), "[2018-01-01 00:00:00.000],");
  clock.set(1456704000009);
  EXPECT_EQ(lineOf(LogType::Info, "F::g", 1).substr(0, 26), "[2016-02-29 00:00:00.009],");
}

TEST_F(LogPrefixTest, SameAsTheFormerFormatterForEveryField) {
  SettableClock clock;
  clock.set(1488359702123);
  const std::string name37(37, 'f');
  const std::string name38 = "ThirtyEightCharacterClass::methodNames";
  const std::string name300 = "VeryLong::" + std::string(290, 'n');
  const char* functions[] = {"",
                             "F::g",
                             "DllMain",
                             "ToolsFunctions::getLabel",
                             name37.c_str(),
                             name38.c_str(),
                             name300.c_str(),
                             nullptr};
  const int types[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 99};
  const int lines[] = {0, 1, 7, 57, 9999, 12345, 99999, 123456, -1, -9999, -12345,
                       INT_MAX, INT_MIN};
  for (const char* function : functions) {
    for (const int type : types) {
      for (const int line : lines) {
        SCOPED_TRACE(std::string(function != nullptr ? function : "(null)") + " type " +
                     std::to_string(type) + " line " + std::to_string(line));
        const std::string expected =
            formerPrefix(SettableClock::utcOfMilliseconds(1488359702123), type, function, line);
        EXPECT_EQ(lineOf(type, function, line), expected + "m\n");
        std::string prefix = "before";
        LogRecord::appendPrefix(prefix, SettableClock::utcOfMilliseconds(1488359702123), type,
                                function, line);
        EXPECT_EQ(prefix, "before" + expected);
      }
    }
  }
}

// Field values no clock gives, for the formatter's sake: printf's rules
// for widths, zeros and signs hold for them too.
TEST_F(LogPrefixTest, SameAsTheFormerFormatterForOddFieldValues) {
  const int years[] = {0, 1, 99, 999, 1000, 9999, 10000, 123456, -1, -5, -999, -1000,
                       INT_MAX, INT_MIN};
  const int others[] = {0, 1, 9, 10, 59, 60, 99, 100, 999, 1000, 12345, -1, -9, -10, -100,
                        INT_MAX, INT_MIN};
  for (const int year : years) {
    for (const int other : others) {
      SCOPED_TRACE(std::to_string(year) + " " + std::to_string(other));
      const UtcTime times[] = {
          {year, other, 1, 2, 3, 4, 5},     {year, 12, other, 2, 3, 4, 5},
          {year, 12, 31, other, 3, 4, 5},   {year, 12, 31, 23, other, 4, 5},
          {year, 12, 31, 23, 59, other, 5}, {year, 12, 31, 23, 59, 59, other},
      };
      for (const UtcTime& time : times) {
        std::string prefix;
        LogRecord::appendPrefix(prefix, time, LogType::Warning, "F::g", other);
        ASSERT_EQ(prefix, formerPrefix(time, LogType::Warning, "F::g", other));
      }
    }
  }
}

}  // namespace
}  // namespace quilrun
