/*
 * Tests the rules for the log file names Quilrun_<seconds>.log and Quilrun_<seconds>_<n>.log. It
 * covers which names count as ours, how they order, and which name a new file gets within a
 * second. It also covers which old files are removed when only a given number are kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/LogFileNames.h"

namespace quilrun {
namespace {

// Both numbers must be unsigned digit runs of any length, with at most one _n part. The prefix and
// extension must match exactly, case included.
TEST(LogFileNamesTest, KnowsItsOwnNamesOnly) {
  const char* const ours[] = {"Quilrun_1700000000.log", "Quilrun_1700000000_1.log", "Quilrun_0.log",
                              "Quilrun_99999999999999999999999_12.log"};
  for (const char* name : ours) EXPECT_TRUE(LogFileNames::isLogFileName(name)) << name;
  const char* const foreign[] = {
      "Quilrun_.log",      "Quilrun_17.log.bak", "Quilrun_17.txt",   "quilrun_17.log",
      "Quilrun_17.LOG",    "Quilrun_17_.log",    "Quilrun_17_x.log", "Quilrun_17_1_2.log",
      "Quilrun_-17.log",   "Quilrun_1a.log",     "xQuilrun_17.log",  "Quilrun_ 17.log",
      "Quilrun_17_-1.log", "other.log",          "Quilrun_.log.log", "",
  };
  for (const char* name : foreign) EXPECT_FALSE(LogFileNames::isLogFileName(name)) << name;
}

// Leading zeros do not matter: 011 is 11, so it follows every name of second 10.
TEST(LogFileNamesTest, OrdersBySecondsThenByNumber) {
  // Numbers compare as numbers, of any length; the plain name comes first.
  const std::vector<std::string> ordered = {"Quilrun_9.log",
                                            "Quilrun_10.log",
                                            "Quilrun_10_1.log",
                                            "Quilrun_10_2.log",
                                            "Quilrun_10_10.log",
                                            "Quilrun_011.log",
                                            "Quilrun_99999999999999999999.log"};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(LogFileNames::older(ordered[i], ordered[i + 1])) << ordered[i];
    EXPECT_FALSE(LogFileNames::older(ordered[i + 1], ordered[i])) << ordered[i];
  }
}

// nextName(present, 500) looks only at names of second 500. None gives the plain name, and the
// plain name alone gives _1. Otherwise it gives the highest number plus one, compared as numbers,
// so _9 leads to _10.
TEST(LogFileNamesTest, NextNameIsTheNewestOfItsSecond) {
  struct Case {
    std::vector<std::string> present;
    const char* next;
  };
  const Case cases[] = {
      {{}, "Quilrun_500.log"},
      {{"Quilrun_499.log", "Quilrun_5000.log", "Quilrun_50.log"}, "Quilrun_500.log"},
      {{"Quilrun_500.log"}, "Quilrun_500_1.log"},
      {{"Quilrun_500.log", "Quilrun_500_1.log"}, "Quilrun_500_2.log"},
      {{"Quilrun_500.log", "Quilrun_500_9.log", "Quilrun_500_3.log"}, "Quilrun_500_10.log"},
      // Only a numbered file left of that second: still after it.
      {{"Quilrun_500_4.log"}, "Quilrun_500_5.log"},
      // Another spelling of the same second counts as that second.
      {{"Quilrun_0500_2.log"}, "Quilrun_500_3.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    EXPECT_EQ(LogFileNames::nextName(c.present, 500), c.next);
  }
  // A negative second is written with its sign, and its names are counted the same way.
  EXPECT_EQ(LogFileNames::nextName({"Quilrun_-5.log", "Quilrun_-5_1.log"}, -5), "Quilrun_-5_2.log");
}

// Only our names are ranked, oldest first: 50, 100, 200, 200_1, 300. The current file takes one of
// the keep places whether present or not, so keep 3 beside Quilrun_400.log leaves 200_1 and 300
// and removes the rest. A current file that sorts oldest is not removed. Keep 0 acts as 1, and
// keep 6 removes nothing.
TEST(LogFileNamesTest, RemovesTheOldestBeyondKeepButNeverTheCurrentOrForeignFiles) {
  const std::vector<std::string> present = {
      "Quilrun_300.log", "Quilrun_100.log", "notes.txt",         "Quilrun_200_1.log",
      "Quilrun_200.log", "Quilrun_50.log",  "Quilrun_20.log.gz", "quilrun_10.log"};
  using Names = std::vector<std::string>;
  EXPECT_EQ(LogFileNames::toRemove(present, "Quilrun_400.log", 3),
            (Names{"Quilrun_50.log", "Quilrun_100.log", "Quilrun_200.log"}));
  // The current file among those present takes one of the places.
  EXPECT_EQ(LogFileNames::toRemove(present, "Quilrun_300.log", 2),
            (Names{"Quilrun_50.log", "Quilrun_100.log", "Quilrun_200.log"}));
  // A current file older than the rest (a clock set back) stays.
  EXPECT_EQ(LogFileNames::toRemove(present, "Quilrun_50.log", 1),
            (Names{"Quilrun_100.log", "Quilrun_200.log", "Quilrun_200_1.log", "Quilrun_300.log"}));
  EXPECT_EQ(LogFileNames::toRemove(present, "Quilrun_400.log", 0),
            LogFileNames::toRemove(present, "Quilrun_400.log", 1));
  EXPECT_EQ(LogFileNames::toRemove(present, "Quilrun_400.log", 6), Names{});
}

}  // namespace
}  // namespace quilrun
