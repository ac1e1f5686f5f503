#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/Platform.h"

namespace quilrun {
namespace {

TEST(ClockTest, UtcOfEpochSeconds) {
  struct Case {
    std::int64_t seconds;
    UtcTime utc;
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 0}},
      {951782400, {2000, 2, 29, 0, 0, 0, 0}},   // a leap day of a century year
      {1488359702, {2017, 3, 1, 9, 15, 2, 0}},
      {1796994242, {2026, 12, 11, 13, 4, 2, 0}},
      {4107542399, {2100, 2, 28, 23, 59, 59, 0}},  // 2100 is no leap year
      {4107542400, {2100, 3, 1, 0, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const UtcTime utc = Clock::utcOf(c.seconds);
    EXPECT_EQ(utc.year, c.utc.year);
    EXPECT_EQ(utc.month, c.utc.month);
    EXPECT_EQ(utc.day, c.utc.day);
    EXPECT_EQ(utc.hour, c.utc.hour);
    EXPECT_EQ(utc.minute, c.utc.minute);
    EXPECT_EQ(utc.second, c.utc.second);
  }
}

// The platform's UTC reading (the calendar by Clock::utcOf on POSIX) is the
// C library's gmtime of the current second. time() may lag the precise clock
// by a tick, so the reading may also be of the next second.
TEST(ClockTest, WallUtcIsTheCalendarOfTheCurrentSecond) {
  const std::time_t before = std::time(nullptr);
  const UtcTime utc = Platform::native().wallUtc();
  const std::time_t after = std::time(nullptr);
  bool matched = false;
  for (std::time_t second = before; second <= after + 1 && !matched; ++second) {
    std::tm fields{};
#ifdef _WIN32
    ASSERT_EQ(::gmtime_s(&fields, &second), 0);
#else
    ASSERT_NE(::gmtime_r(&second, &fields), nullptr);
#endif
    matched = utc.year == fields.tm_year + 1900 && utc.month == fields.tm_mon + 1 &&
              utc.day == fields.tm_mday && utc.hour == fields.tm_hour &&
              utc.minute == fields.tm_min && utc.second == fields.tm_sec;
  }
  EXPECT_TRUE(matched) << utc.year << "-" << utc.month << "-" << utc.day << " " << utc.hour << ":"
                       << utc.minute << ":" << utc.second << " at time() " << before;
  EXPECT_GE(utc.millisecond, 0);
  EXPECT_LE(utc.millisecond, 999);
}

}  // namespace
}  // namespace quilrun
