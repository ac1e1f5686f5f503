/*
 * Tests DataFileCache through its public calls alone. Built from a data file name, the cache reads
 * a session id and webservice URL from that file under the data share, and logs what it cannot
 * read. Built from a null name, it reads nothing. Its in-memory stores (texts, messages, images,
 * currency formats, label variants, properties) are filled by add or set calls and answered by
 * find calls. Time comes from the fixture's FakeClock, so expiry is driven by advancing it. Each
 * case opens its own CapturingSink before building the cache, so the sink holds only that
 * construction's log lines.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cache/DataFileCache.h"
#include "cache/LabelList.h"
#include "support/CapturingSink.h"
#include "support/FakeClock.h"
#include "support/Installation.h"

namespace quilrun {
namespace {

// Each test gets a fresh clock and a fresh temporary installation, so data files, directories and
// read failures set up in one test never reach another.
class DataFileCacheTest : public ::testing::Test {
 protected:
  // The data share is determined (and its properties.xml error logged) first.
  DataFileCacheTest() { QuillonUtils::getDataShare(); }
  // Puts the global log level back to 3, because one test raises it to 5 to see trace lines and
  // later tests expect their sinks to hold no such lines.
  ~DataFileCacheTest() override { logLevel.store(3); }

  // The cache reads its time from this clock: a cache made before any advance reports 5000 as its
  // last use, and every expiry below is measured from here in the clock's own units.
  FakeClock clock_{5000};
  // Supplies the data share that data files are written under, and the platform whose reads can be
  // made to fail.
  Installation installation_;
};

// One row of the session table: the file content to write, the id and URL the getters must then
// return, and a fragment the log must contain.
struct SessionCase {
  const char* name;
  const char* content;  // null: no data file
  const char* sessionId;
  const char* url;
  const char* logged;    // a message that must be logged, or null
  bool complete = true;  // read and parsed
};

TEST_F(DataFileCacheTest, ReadsTheSessionFromTheDataFile) {
  const char* const local = DataFileCache::kDefaultWebserviceURL;
  // The rows cover the following. The first jsessionId in document order wins, even inside a
  // deeper element, and it is kept untrimmed. A CDATA URL counts. An empty or missing value logs a
  // message and falls back to "0" or the default URL while the file still counts as parsed. Only a
  // malformed or missing file leaves the session incomplete.
  const SessionCase cases[] = {
      {"both",
       "<r><jsessionId>S1</jsessionId><webserviceURL>http://erp:1/svcgw</webserviceURL></r>", "S1",
       "http://erp:1/svcgw", nullptr},
      {"nested, no URL", "<a><b><c><jsessionId>Deep</jsessionId></c></b></a>", "Deep", local,
       "[ERROR  ], [DataFileCache::readExtraData         ], ["},
      {"first of two, untrimmed",
       "<r><x><jsessionId> A </jsessionId></x><jsessionId>B</jsessionId>"
       "<webserviceURL><![CDATA[http://u]]></webserviceURL></r>",
       " A ", "http://u", nullptr},
      {"empty session text", "<r><jsessionId/><webserviceURL>http://u</webserviceURL></r>", "0",
       "http://u", "Data file does not contain 'jsessionId' value"},
      {"missing URL", "<r><jsessionId>S</jsessionId></r>", "S", local,
       "Data file does not contain 'webserviceURL' value"},
      {"malformed", "<r><jsessionId>S</jsessionId>", "0", local, "' could not be parsed: ", false},
      {"missing file", nullptr, "0", local, "' could not be parsed: File was not found\n", false},
  };
  for (const SessionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row writes a file named after itself, so no row reads another's file. The missing-file
    // row writes none.
    if (c.content != nullptr) installation_.writeDataFile(c.name, c.content);
    CapturingSink log;
    DataFileCache cache(c.name);
    EXPECT_EQ(cache.getDataFileName(), c.name);
    EXPECT_EQ(cache.getJsessionId(), c.sessionId);
    EXPECT_EQ(cache.getWebserviceURL(), c.url);
    // A row whose file parses but lacks a value is still complete, so completeness tells only
    // whether the file was read and parsed.
    EXPECT_EQ(cache.getSession().isComplete(), c.complete);
    if (c.logged != nullptr) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    } else {
      // A row with nothing to log must log nothing at all at the default level, not even a
      // warning.
      EXPECT_EQ(log.text(), "");
    }
  }
}

// A data file that cannot be read at all is logged with the system's reason,
// in the line of a file that cannot be parsed, and leaves the defaults.
TEST_F(DataFileCacheTest, NamesWhyADataFileCannotBeRead) {
  struct Case {
    const char* name;
    FileRead::Status status;  // Ok: the real file system
    const char* reason;
  };
  // The folder row uses the real file system: the directory made below sits at the path the data
  // file would have, so reading it fails with the system's own reason. The other rows make the
  // platform fail with the given status.
  const Case cases[] = {
      {"folder", FileRead::Status::Ok, "Is a directory"},
      {"denied", FileRead::Status::PermissionDenied, "Permission denied"},
      {"broken disk", FileRead::Status::IoError,
       "Error reading from file/stream: Input/output error"},
  };
  // dataFilePath puts a name N at share/Talmxmlfiles/N-i, so this directory takes the place of the
  // "folder" data file.
  std::filesystem::create_directory(installation_.share() / "Talmxmlfiles" / "folder-i");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installation_.platform().failReads(c.status, "Input/output error");
    CapturingSink log;
    DataFileCache cache(c.name);
    EXPECT_NE(log.text().find(std::string("' could not be parsed: ") + c.reason + "\n"),
              std::string::npos)
        << log.text();
    // Exactly one line is logged per failure, so the reason comes within the parse-failure line
    // and not as a separate line.
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_EQ(cache.getJsessionId(), "0");
    EXPECT_EQ(cache.getWebserviceURL(), DataFileCache::kDefaultWebserviceURL);
    EXPECT_FALSE(cache.getSession().isComplete());
  }
}

TEST_F(DataFileCacheTest, DataFilePathAndTheEmptyAndMissingName) {
  // The separator passed in joins every part. A UNC base gives
  // \\fileserver\reports\Talmxmlfiles\R1-i.
  EXPECT_EQ(DataFileCache::dataFilePath("\\\\fileserver\\reports", '\\', "R1"),
            "\\\\fileserver\\reports\\Talmxmlfiles\\R1-i");
  EXPECT_EQ(DataFileCache::dataFilePath("/mnt/reports", '/', "R1"),
            "/mnt/reports/Talmxmlfiles/R1-i");

  // Level 5 lets the "Trying to read data file" trace through. The fixture's destructor restores
  // level 3.
  logLevel.store(5);
  {
    CapturingSink log;
    // An empty name is still a name: the cache builds the path ".../Talmxmlfiles/-i", tries to
    // read it, and on failure keeps the session id "0".
    DataFileCache cache("");
    EXPECT_NE(log.text().find("Trying to read data file '" + installation_.share().string() +
                              withNativeSeparators("/Talmxmlfiles/-i'")),
              std::string::npos)
        << log.text();
    EXPECT_EQ(cache.getJsessionId(), "0");
  }
  CapturingSink log;
  // A null name reads and logs nothing and leaves both getters empty, unlike the "0" and default
  // URL of a failed read.
  DataFileCache cache(nullptr);
  EXPECT_EQ(log.text(), "");
  EXPECT_FALSE(cache.hasDataFileName());
  EXPECT_EQ(cache.getJsessionId(), "");
  EXPECT_EQ(cache.getWebserviceURL(), "");
}

TEST_F(DataFileCacheTest, StoresExpireWhenIdleAndStartAgainAtTheNextAdd) {
  DataFileCache cache(nullptr);
  cache.addText(1, "one");
  // Each find counts as a use. Here the clock is at 5299, the find succeeds and the store's last
  // use moves to 5299.
  clock_.advance(299);
  EXPECT_EQ(cache.findText(1), "one");
  // The clock is at 5598: 598 after the add but only 299 idle, so the entry is still there. Expiry
  // measures idle time, not age.
  clock_.advance(299);
  EXPECT_EQ(cache.findText(1), "one");
  // 301 idle passes the limit, so the store is emptied.
  clock_.advance(301);
  EXPECT_EQ(cache.findText(1), std::nullopt);
  // Adding after expiry starts a new store. The expired key 1 does not come back.
  cache.addText(2, "two");
  EXPECT_EQ(cache.findText(2), "two");
  EXPECT_EQ(cache.findText(1), std::nullopt);

  cache.setProperties(StringMap{{"Language", "DE"}});
  // Properties do not expire, even after this long idle time.
  clock_.advance(100000000);
  EXPECT_EQ(cache.findProperty("Language"), "DE");
}

TEST_F(DataFileCacheTest, AddingAKeyAgainKeepsTheFirstValue) {
  DataFileCache cache(nullptr);
  cache.addText(7, "first");
  cache.addText(7, "second");
  // A second add under an existing key is ignored, in every store shown here.
  EXPECT_EQ(cache.findText(7), "first");
  cache.addMessage("M1", "first");
  cache.addMessage("M1", "second");
  EXPECT_EQ(cache.findMessage("M1"), "first");
  // Message keys are case-sensitive.
  EXPECT_EQ(cache.findMessage("m1"), std::nullopt);

  ImageData first;
  first.setGuid("G");
  first.setUrl("http://first");
  ImageData second = first;
  second.setUrl("http://second");
  cache.addApplicationImage(first);
  cache.addApplicationImage(second);
  EXPECT_EQ(cache.findApplicationImage("G"), "http://first");
}

TEST_F(DataFileCacheTest, ImageStoresFindByTheirKeysOnly) {
  DataFileCache cache(nullptr);
  ImageData sensitivity;
  sensitivity.setHeight(10);
  sensitivity.setWidth(20);
  sensitivity.setUrl("http://s");
  cache.addSensitivityImage(sensitivity);
  ImageData enumImage;
  enumImage.setDomain("Status");
  enumImage.setValue(3);
  enumImage.setUrl("http://e");
  cache.addEnumImage(enumImage);
  ImageData file;
  file.setPackage("pk");
  file.setModule("mo");
  file.setName("a.pdf");
  file.setUrl("http://f");
  cache.addAdditionalFile(file);

  // Sensitivity images are keyed by height then width, so swapping the two does not match.
  EXPECT_EQ(cache.findSensitivityImage(10, 20), "http://s");
  EXPECT_EQ(cache.findSensitivityImage(20, 10), std::nullopt);
  EXPECT_EQ(cache.findEnumImage("Status", 3), "http://e");
  EXPECT_EQ(cache.findEnumImage("Status", 4), std::nullopt);
  // Enum image domains are compared case-sensitively.
  EXPECT_EQ(cache.findEnumImage("status", 3), std::nullopt);
  EXPECT_EQ(cache.findAdditionalFile("pk", "mo", "a.pdf"), "http://f");
  // The package, module and name are matched as separate parts, so the same letters split another
  // way, as here and in the next line, find nothing.
  EXPECT_EQ(cache.findAdditionalFile("pkm", "o", "a.pdf"), std::nullopt);
  EXPECT_EQ(cache.findAdditionalFile("pk", "moa.pdf", ""), std::nullopt);
  EXPECT_EQ(cache.findApplicationImage("G"), std::nullopt);
  // Each store is its own: an enum image is not a sensitivity image.
  EXPECT_EQ(cache.findSensitivityImage(0, 0), std::nullopt);
  EXPECT_EQ(cache.getCompanyLogo(), std::nullopt);
  cache.setCompanyLogo("http://logo");
  EXPECT_EQ(cache.getCompanyLogo(), "http://logo");
}

TEST_F(DataFileCacheTest, DisplayFormatSetsTheFlagOnlyOnAMatch) {
  DataFileCache cache(nullptr);
  bool decimalPoint = true;
  EXPECT_EQ(cache.findDisplayFormat("A", "EUR", decimalPoint), std::nullopt);
  FormatData format;
  format.setCode("A");
  format.setCurrency("EUR");
  format.setDecimalPoint(false);
  format.setDisplayFormat("ZZZ9D99");
  cache.addCurrencyFormat(format);
  EXPECT_EQ(cache.findDisplayFormat("A", "USD", decimalPoint), std::nullopt);
  // A miss leaves the flag as it was. Only a match writes the stored decimal point into it.
  EXPECT_TRUE(decimalPoint);
  EXPECT_EQ(cache.findDisplayFormat("A", "EUR", decimalPoint), "ZZZ9D99");
  EXPECT_FALSE(decimalPoint);
}

FormatData currencyFormat(const char* code, const char* currency, bool decimalPoint,
                          const char* displayFormat) {
  FormatData format;
  format.setCode(code);
  format.setCurrency(currency);
  format.setDecimalPoint(decimalPoint);
  format.setDisplayFormat(displayFormat);
  return format;
}

// The plan comes out as a copy of its own, compiled when the format was
// stored, found under the same code and currency as findDisplayFormat.
TEST_F(DataFileCacheTest, FindFormatPlanCopiesThePlanOut) {
  DataFileCache cache(nullptr);
  EXPECT_FALSE(cache.findFormatPlan("A", "EUR").has_value());
  // "A"/"BEUR" and "AB"/"EUR" would read alike if joined, so these two adds show that code and
  // currency stay apart in the key. The third add repeats a key and is ignored.
  cache.addCurrencyFormat(currencyFormat("A", "BEUR", true, "Z9"));
  cache.addCurrencyFormat(currencyFormat("AB", "EUR", false, "ZZ9VD99-  "));
  cache.addCurrencyFormat(currencyFormat("AB", "EUR", true, "later, never found"));
  EXPECT_FALSE(cache.findFormatPlan("ABE", "UR").has_value());
  EXPECT_FALSE(cache.findFormatPlan(nullptr, nullptr).has_value());

  std::optional<DataFileCache::FoundFormat> found = cache.findFormatPlan("AB", "EUR");
  ASSERT_TRUE(found.has_value());
  EXPECT_FALSE(found->decimalPoint);
  // The stored display format keeps its trailing spaces, while the rendered format drops them.
  EXPECT_EQ(found->plan.displayFormat(), "ZZ9VD99-  ");
  EXPECT_EQ(found->plan.renderedFormat(), "ZZ9VD99-");
  EXPECT_EQ(found->plan.decimals(), 2);
  found = cache.findFormatPlan("A", "BEUR");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->decimalPoint);
  EXPECT_EQ(found->plan.displayFormat(), "Z9");

  // The copy outlives the store it came from.
  cache.setCurrencyFormats({currencyFormat("N", "EUR", true, "(ZZZTZZ9VD99)")});
  EXPECT_FALSE(cache.findFormatPlan("AB", "EUR").has_value());
  found = cache.findFormatPlan("N", "EUR");
  ASSERT_TRUE(found.has_value());
  // The store is emptied before rendering, so the rendering can use only the plan copied out into
  // `found`.
  cache.setCurrencyFormats({});
  char out[16];
  const DisplayFormatPlan::Rendered rendered =
      found->plan.render(-1234.5, DisplayFormatPlan::Company::kThreeDigits, true, out);
  EXPECT_EQ(std::string(out, rendered.length), "  (1,234.50)");
  EXPECT_TRUE(rendered.formatted);

  // An expired store answers nothing, as findDisplayFormat.
  cache.setCurrencyFormats({currencyFormat("N", "EUR", true, "Z9")});
  // The store was set at this clock time, so 301 idle expires it just as for texts.
  clock_.advance(301);
  EXPECT_FALSE(cache.findFormatPlan("N", "EUR").has_value());
}

// Readers copy plans out and render them while a writer replaces and extends
// the store: a copy depends on nothing in the cache (ASan and TSan builds
// would see an access that escaped the lock).
TEST_F(DataFileCacheTest, FormatPlansAreCopiedOutWhileTheStoreChanges) {
  DataFileCache cache(nullptr);
  // Longer than a plan keeps inline.
  const std::string wide = std::string(100, 'Z') + "9VD99";
  std::atomic<bool> done{false};
  // The clock never moves, so the store never expires here. Between a replace and the next add,
  // "C" is briefly missing.
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      cache.setCurrencyFormats({currencyFormat("L", "EUR", true, wide.c_str()),
                                currencyFormat("S", "EUR", false, "ZZ9VD99")});
      cache.addCurrencyFormat(currencyFormat("C", "EUR", true, "ZZZC"));
    }
    done.store(true);
  });
  // Expected renderings of 12.5, listed in the order L, S, C. S stores no decimal point, so it
  // renders with a comma.
  const std::string expected[] = {std::string(99, ' ') + "12.50", " 12,50", "   0012"};
  std::atomic<long> renderings{0};
  std::atomic<long> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      char out[128];
      // At least one round after the writer is done, so a reader that
      // started late still renders what the store holds then.
      bool last = false;
      while (!last) {
        // `done` is read before the round, so the round that follows the writer's finish still
        // runs in full.
        last = done.load();
        int index = 0;
        for (const char* code : {"L", "S", "C"}) {
          const std::optional<DataFileCache::FoundFormat> found = cache.findFormatPlan(code, "EUR");
          // A find may miss while the writer is between calls, so only plans that were found are
          // rendered and checked.
          if (found) {
            const DisplayFormatPlan::Rendered rendered = found->plan.render(
                12.5, DisplayFormatPlan::Company::kFourDigits, found->decimalPoint, out);
            if (std::string(out, rendered.length) != expected[index]) wrong.fetch_add(1);
            renderings.fetch_add(1);
          }
          ++index;
        }
      }
    });
  }
  writer.join();
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
  // Makes sure the readers did render something, so a zero count of wrong results means something.
  EXPECT_GT(renderings.load(), 0);
}

LabelData variant(const char* code, int length, int height, const char* text) {
  LabelData label;
  label.setCode(code);
  label.setLength(length);
  label.setHeight(height);
  label.setText(text);
  return label;
}

struct LabelCase {
  const char* name;
  std::vector<LabelData> variants;
  const char* code;
  int length;
  int height;
  const char* expected;  // null: nothing fits
};

// A variant fits when its code matches exactly and its length and height are at most those asked
// for. Among the fits, the text length less two per line scores highest. "abcd" at height 1 scores
// 2, "abcdef" at height 2 also scores 2, and the taller one wins such a tie whatever the order.
// With score and height equal, the earlier variant is kept.
TEST_F(DataFileCacheTest, FindLabelChoosesTheBestFittingVariant) {
  const LabelCase cases[] = {
      {"longest text that fits",
       {variant("L", 5, 1, "Qty"), variant("L", 10, 1, "Quantity"),
        variant("L", 20, 1, "Quantity ordered")},
       "L",
       10,
       1,
       "Quantity"},
      {"equal score: the higher wins, height 1 first",
       {variant("L", 9, 1, "abcd"), variant("L", 9, 2, "abcdef")},
       "L",
       9,
       2,
       "abcdef"},
      {"equal score: the higher wins, height 2 first",
       {variant("L", 9, 2, "abcdef"), variant("L", 9, 1, "abcd")},
       "L",
       9,
       2,
       "abcdef"},
      {"equal score and height: the earlier stays",
       {variant("L", 9, 1, "abcd"), variant("L", 8, 1, "wxyz")},
       "L",
       9,
       1,
       "abcd"},
      {"score counts two per line",
       {variant("L", 9, 1, "abcd"), variant("L", 9, 3, "abcdefg")},
       "L",
       9,
       3,
       "abcd"},
      {"too long", {variant("L", 11, 1, "abcdefghijk")}, "L", 10, 1, nullptr},
      {"too high", {variant("L", 5, 2, "ab")}, "L", 5, 1, nullptr},
      {"other code", {variant("L", 5, 1, "ab")}, "l", 5, 1, nullptr},
      {"limits are inclusive", {variant("L", 5, 2, "ab")}, "L", 5, 2, "ab"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    DataFileCache cache(nullptr);
    cache.addLabelVariants(c.variants);
    const std::optional<std::string> found = cache.findLabel(c.code, c.length, c.height);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, std::nullopt);
    } else {
      EXPECT_EQ(found, c.expected);
    }
  }
}

TEST_F(DataFileCacheTest, VariantsAskedForAgainAreKeptOnce) {
  DataFileCache cache(nullptr);
  const std::vector<LabelData> variants = {variant("L", 30, 1, "A rather long label text"),
                                           variant("L", 20, 2, "Two\nlines")};
  cache.addLabelVariants(variants);
  // Neither variant fits a length of 10, so the find stays empty however often the same variants
  // are added again.
  ASSERT_EQ(cache.findLabel("L", 10, 1), std::nullopt);
  for (int i = 0; i < 100; ++i) {
    cache.addLabelVariants(variants);
    ASSERT_EQ(cache.findLabel("L", 10, 1), std::nullopt);
  }
  // A new variant still counts, after the ones already held.
  cache.addLabelVariants({variant("L", 10, 1, "Short")});
  // A new variant is added after the ones already held and is found.
  EXPECT_EQ(cache.findLabel("L", 10, 1), "Short");
  // The store holds each variant once.
  LabelList list;
  for (int i = 0; i < 100; ++i) {
    for (const LabelData& each : variants) list.add(each);
  }
  // 200 adds of the same two variants leave two entries in the list.
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(DataFileCacheTest, StoreOperationsRecordUseAndSessionGettersDoNot) {
  DataFileCache cache(nullptr);
  clock_.advance(100);
  cache.markAsOld();
  cache.getJsessionId();
  cache.getWebserviceURL();
  cache.getRequestHold();
  // markAsOld and the session getters leave the last use at the construction time of 5000.
  EXPECT_EQ(cache.getLastUsed(), 5000);
  EXPECT_TRUE(cache.isMarkedAsOld());
  EXPECT_EQ(cache.findMessage("none"), std::nullopt);
  // A store find records the use even when it misses: it sets the last use to the clock's 5100 and
  // clears the old mark.
  EXPECT_EQ(cache.getLastUsed(), 5100);
  EXPECT_FALSE(cache.isMarkedAsOld());
}

}  // namespace
}  // namespace quilrun
