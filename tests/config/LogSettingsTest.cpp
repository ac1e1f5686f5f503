/*
 * Checks that log settings read from configuration text take LogMaxMB and LogKeepFiles. They keep
 * the defaults of 256 MB and 10 files for missing, non-positive or unreadable values, and cap
 * oversized ones. The second test writes a configuration into an installation and reloads the log
 * level. It expects that same reload to set LogStream's limits, and to fall back to the default
 * limits once the keys are gone.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/LogSettings.h"
#include "config/QuillonUtils.h"
#include "diagnostics/LogStream.h"
#include "support/Installation.h"

namespace quilrun {
namespace {

TEST(LogSettingsTest, ReadsBothKeysAndKeepsTheDefaultForAnythingElse) {
  const LogSettings defaults;
  EXPECT_EQ(defaults.maxMB, 256);
  EXPECT_EQ(defaults.keepFiles, 10);
  EXPECT_EQ(defaults.limits().maxBytes, std::uint64_t{256} << 20);

  struct Case {
    const char* text;
    int maxMB;
    int keepFiles;
  };
  // The first value that reads is the one that counts: an empty LogMaxMB= is passed over for 7,
  // and the later 9 is ignored. A trailing # comment and tab or CR padding do not spoil a number.
  const Case cases[] = {
      {"LogMaxMB = 4 # small\r\nLogKeepFiles\t=\t3\n", 4, 3},
      {"LogMaxMB=\nLogMaxMB=7\nLogMaxMB=9\n", 7, 10},
      {"#LogMaxMB = 4\nLogKeepFiles = many\n", 256, 10},
      {"LogMaxMB = 0\nLogKeepFiles = -2\n", 256, 10},
      {"LogMaxMB = -99999999999\nLogKeepFiles = 0\n", 256, 10},
      // Huge values, within 32 bits and beyond, are capped, not ignored.
      {"LogMaxMB = 2000000\nLogKeepFiles = 200000\n", LogSettings::kMaxMBCap,
       LogSettings::kKeepFilesCap},
      {"LogMaxMB = +99999999999999999999\nLogKeepFiles = 99999999999\n", LogSettings::kMaxMBCap,
       LogSettings::kKeepFilesCap},
      {"LogMaxMB = 1048576\n", 1048576, 10},
      {"", 256, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LogSettings settings = LogSettings::parse(c.text);
    EXPECT_EQ(settings.maxMB, c.maxMB);
    EXPECT_EQ(settings.keepFiles, c.keepFiles);
  }
  // The largest size in bytes does not overflow.
  LogSettings largest;
  largest.maxMB = LogSettings::kMaxMBCap;
  // kMaxMBCap << 20 must equal 2^40, so the cap is 1048576 MB, the same value the case above
  // accepts uncapped.
  EXPECT_EQ(largest.limits().maxBytes, std::uint64_t{1} << 40);
}

TEST(LogSettingsTest, TheLogLevelReloadSetsTheLogLimits) {
  Installation installation;
  installation.writeConfiguration("LogLevel = 3\nLogMaxMB = 2\nLogKeepFiles = 4\n");
  reloadLogLevel();
  EXPECT_EQ(LogStream::limits().maxBytes, std::uint64_t{2} << 20);
  EXPECT_EQ(LogStream::limits().keepFiles, 4);
  EXPECT_EQ(LogSettings::read(QuillonUtils::getConfigFileName()).keepFiles, 4);

  installation.writeConfiguration("LogLevel = 3\n");
  reloadLogLevel();
  EXPECT_EQ(LogStream::limits(), LogLimits());
  // An empty file name yields the default settings.
  EXPECT_EQ(LogSettings::read(""), LogSettings());
}

}  // namespace
}  // namespace quilrun
