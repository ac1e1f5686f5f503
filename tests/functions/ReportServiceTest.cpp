/*
 * Tests ReportService on an in-memory DataCache, a FakeWebServiceClient that counts requests per
 * key and a FakeClock that moves only when advanced. Each test sets the client's answers, calls
 * the service and checks three things: the returned strings, how often the client was asked
 * (client_.asks), and the lines the CapturingSink caught. The fixture puts the shared logLevel at
 * 4 so the INFO lines can be captured. Tests that need a clean cache build their own registry,
 * client and service for each case, because values are cached per datafile and would otherwise
 * leak from one case into the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cache/DataCache.h"
#include "diagnostics/LogRecord.h"
#include "functions/ReportService.h"
#include "support/CapturingSink.h"
#include "support/FakeClock.h"
#include "support/FakeWebServiceClient.h"

namespace quilrun {
namespace {

// Builds one label variant as the client hands it out; getLabel chooses among the variants of a
// code by the length and height asked for.
LabelData variant(const char* code, int length, int height, const char* text) {
  LabelData data;
  data.setCode(code);
  data.setLength(length);
  data.setHeight(height);
  data.setText(text);
  return data;
}

// Builds one currency format record: the format code, the currency and the display format that
// formatAmount renders with.
FormatData format(const char* code, const char* currency, const char* displayFormat) {
  FormatData data;
  data.setCode(code);
  data.setCurrency(currency);
  data.setDisplayFormat(displayFormat);
  return data;
}

// The report functions on a registry and a client in memory, on a clock
// that moves only when told.
class ReportServiceTest : public ::testing::Test {
 protected:
  // Level 4 lets the INFO lines ("Returns ...", "Remembered from an earlier answer: ...") reach
  // the sink. The destructor stores 3 so that later tests do not run at 4.
  ReportServiceTest() { logLevel.store(4); }
  ~ReportServiceTest() override { logLevel.store(3); }

  // The log lines written so far that contain text (and also, when given, more).
  int linesWith(const std::string& text, const std::string& more = "") const {
    // Counts matching lines, not occurrences. When more is empty, find("") is 0 on every line, so
    // only text decides.
    int count = 0;
    for (const std::string& line : log_.lines()) {
      count += line.find(text) != std::string::npos && line.find(more) != std::string::npos;
    }
    return count;
  }

  // reports_ is declared last so that clock_, registry_ and client_ are already constructed when
  // it takes references to them; moving it up would hand it unbuilt members.
  FakeClock clock_;
  CapturingSink log_;
  DataCache registry_;
  FakeWebServiceClient client_;
  ReportService reports_{registry_, client_, clock_};
};

// One report function, the key the client counts it under, and what it
// answers with a value and without one.
struct Function {
  // key is the request key the fake client counts. fallback is what call returns when the server
  // has no value: empty for URLs and texts, the code itself for a message. missLine is the text
  // logged when that miss is first learnt.
  const char* name;
  std::function<std::string(ReportService&)> call;
  const char* key;
  const char* value;
  const char* fallback;
  const char* missLine;
};

const std::vector<Function>& cachedFunctions() {
  // Built once as a function-local static and shared by the caching tests; every entry asks for
  // datafile "R1".
  static const std::vector<Function> functions = {
      {"logo", [](ReportService& r) { return r.getCompanyLogo("R1"); }, "logo", "http://l", "",
       "Didn't find a valid URL for companylogo"},
      {"sensitivity", [](ReportService& r) { return r.getSensitivityImage("R1", 16, 64); },
       "sensitivity 16x64", "http://s", "",
       "Didn't find a valid URL for sensitivity image (height = 16, width = 64)"},
      {"application", [](ReportService& r) { return r.getApplicationImage("R1", "{G}"); },
       "application {G}", "http://a", "",
       "Didn't find a valid URL for application image (guid = \"{G}\")"},
      {"enum", [](ReportService& r) { return r.getEnumImage("R1", "yesno", 2); }, "enum yesno 2",
       "http://e", "", "Didn't find a valid URL for enum image (domain = \"yesno\", value = 2)"},
      {"file", [](ReportService& r) { return r.getAdditionalFile("R1", "tc", "mcs", "a.pdf"); },
       "file tc/mcs/a.pdf", "http://f", "",
       "Didn't find a valid URL for additional file (package = \"tc\", module = \"mcs\", file = "
       "\"a.pdf\")"},
      {"cached text", [](ReportService& r) { return r.getCachedText("R1", 1001); }, "text 1001",
       "Terms", "", "No text found (text number = 1001)"},
      {"message", [](ReportService& r) { return r.getMessage("R1", "M-1"); }, "message M-1",
       "Hello", "M-1", "Didn't find a valid Message (code = \"M-1\")"},
  };
  return functions;
}

// Each TEST_F gets a fresh fixture, and every function uses its own key, so the count of 1 shows
// that the second call came from the cache.
TEST_F(ReportServiceTest, AValueIsAskedForOnceAndThenComesFromTheCache) {
  for (const Function& f : cachedFunctions()) {
    SCOPED_TRACE(f.name);
    client_.answer(f.key, f.value);
    EXPECT_EQ(f.call(reports_), f.value);
    EXPECT_EQ(f.call(reports_), f.value);
    EXPECT_EQ(client_.asks(f.key), 1);
  }
}

// No answer is set, so the server has none. Of three calls, only the first asks and logs the
// ERROR; the other two each log an INFO line with the remembered miss, which gives 1 and 2.
TEST_F(ReportServiceTest, TheServersNoneIsRememberedAndLoggedAsAnErrorOnlyWhenLearnt) {
  for (const Function& f : cachedFunctions()) {
    SCOPED_TRACE(f.name);
    for (int call = 0; call < 3; ++call) EXPECT_EQ(f.call(reports_), f.fallback);
    EXPECT_EQ(client_.asks(f.key), 1);
    EXPECT_EQ(linesWith("[ERROR  ]", f.missLine), 1);
    EXPECT_EQ(
        linesWith("[INFO   ]", std::string("Remembered from an earlier answer: ") + f.missLine), 2);
  }
}

// A failing client is not the same as an answer of "none". Every call asks again and returns the
// fallback. Here that is the code for a label, empty for a property, and a "** 1.50 **" frame with
// two decimals for an amount.
TEST_F(ReportServiceTest, AFailedRequestIsNotRememberedAndAskedAgain) {
  client_.setFailing(true);
  for (const Function& f : cachedFunctions()) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.call(reports_), f.fallback);
    EXPECT_EQ(f.call(reports_), f.fallback);
    EXPECT_EQ(client_.asks(f.key), 2);
  }
  EXPECT_EQ(reports_.getLabel("R1", "L", 10, 1), "L");
  EXPECT_EQ(reports_.getLabel("R1", "L", 10, 1), "L");
  EXPECT_EQ(client_.asks("label L"), 2);
  EXPECT_EQ(reports_.getProperty("R1", "Language"), "");
  EXPECT_EQ(reports_.getProperty("R1", "Language"), "");
  EXPECT_EQ(client_.asks("properties"), 2);
  EXPECT_EQ(reports_.formatAmount("R1", "AMT", "EUR", 1.5, 64), "** 1.50 **");
  EXPECT_EQ(reports_.formatAmount("R1", "AMT", "EUR", 1.5, 64), "** 1.50 **");
  EXPECT_EQ(client_.asks("formats"), 2);
  // Once the service answers, the values are there.
  client_.setFailing(false);
  client_.answer("logo", "http://l");
  // Only possible because the failures were never cached: the first successful request is the
  // first answer the logo has.
  EXPECT_EQ(reports_.getCompanyLogo("R1"), "http://l");
}

// The logo value and the remembered miss of M-1 both survive an advance of 300 seconds. After 301
// more seconds both are asked for again, and the message that has meanwhile been answered is
// returned, so the miss was dropped rather than kept.
TEST_F(ReportServiceTest, ValuesAndRememberedMissesExpireAfterFiveIdleMinutes) {
  client_.answer("logo", "http://l");
  reports_.getCompanyLogo("R1");
  reports_.getMessage("R1", "M-1");
  clock_.advance(300);
  reports_.getCompanyLogo("R1");
  reports_.getMessage("R1", "M-1");
  EXPECT_EQ(client_.asks("logo"), 1);
  EXPECT_EQ(client_.asks("message M-1"), 1);
  clock_.advance(301);
  client_.answer("message M-1", "Hello");
  EXPECT_EQ(reports_.getCompanyLogo("R1"), "http://l");
  EXPECT_EQ(reports_.getMessage("R1", "M-1"), "Hello");
  EXPECT_EQ(client_.asks("logo"), 2);
  EXPECT_EQ(client_.asks("message M-1"), 2);
}

TEST_F(ReportServiceTest, UncachedTextsAndBarcodesAreAskedEveryTime) {
  client_.answer("text 7", "Seven");
  client_.answer("barcode 4711 ean13", "http://b");
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(reports_.getText("R1", 7), "Seven");
    EXPECT_EQ(reports_.getText("R1", 8), "");
    EXPECT_EQ(reports_.getBarcodeImage("R1", "4711", "ean13"), "http://b");
    EXPECT_EQ(reports_.getBarcodeImage("R1", "0", "qr"), "");
  }
  EXPECT_EQ(client_.asks("text 7"), 2);
  EXPECT_EQ(client_.asks("text 8"), 2);
  EXPECT_EQ(client_.asks("barcode 4711 ean13"), 2);
  EXPECT_EQ(client_.asks("barcode 0 qr"), 2);
  // Text number 0 is no text and asks nothing.
  EXPECT_EQ(reports_.getText("R1", 0), "");
  EXPECT_EQ(reports_.getCachedText("R1", 0), "");
  EXPECT_EQ(client_.asks("text 0"), 0);
}

// Variants are fetched once per code. With length 10 the function picks "Quantity" (8 long), with
// 5 it picks "Qty" (3), and with 2 neither fits, so it falls back to the code.
TEST_F(ReportServiceTest, LabelsAreChosenFromTheCachedVariantsOfTheirCode) {
  client_.answerLabel("qty", {variant("qty", 8, 1, "Quantity"), variant("qty", 3, 1, "Qty")});
  EXPECT_EQ(reports_.getLabel("R1", "qty", 10, 1), "Quantity");
  EXPECT_EQ(reports_.getLabel("R1", "qty", 5, 1), "Qty");
  // No variant fits: the code, from the cache, with no new request.
  EXPECT_EQ(reports_.getLabel("R1", "qty", 2, 1), "qty");
  EXPECT_EQ(reports_.getLabel("R1", "qty", 2, 1), "qty");
  EXPECT_EQ(client_.asks("label qty"), 1);
  // A code without variants is remembered as such.
  EXPECT_EQ(reports_.getLabel("R1", "none", 10, 1), "none");
  EXPECT_EQ(reports_.getLabel("R1", "none", 10, 1), "none");
  EXPECT_EQ(client_.asks("label none"), 1);
  // The qty request did get variants, so the unfitting length logs no ERROR, only two remembered
  // INFO lines. For "none", the first call logs the ERROR and the second the INFO line.
  EXPECT_EQ(linesWith("[ERROR  ]", "Didn't find a valid label (code = \"none\""), 1);
  EXPECT_EQ(linesWith("[INFO   ]",
                      "Remembered from an earlier answer: Didn't find a valid label "
                      "(code = \"none\", length = 10, height = 1)"),
            1);
  EXPECT_EQ(linesWith("[ERROR  ]", "Didn't find a valid label (code = \"qty\""), 0);
  EXPECT_EQ(linesWith("[INFO   ]",
                      "Remembered from an earlier answer: Didn't find a valid label "
                      "(code = \"qty\", length = 2, height = 1)"),
            2);
}

TEST_F(ReportServiceTest, PropertiesComeWithOneRequestAndAMissingNameIsKnownMissing) {
  // One "properties" request brings back all names. A present but empty value is a real answer,
  // logged as "Returns Property \"\"".
  client_.answerProperties({{"Language", "2"}, {"CompanyNumber", "042"}, {"Empty", ""}});
  EXPECT_EQ(reports_.getProperty("R1", "Language"), "2");
  EXPECT_EQ(reports_.getProperty("R1", "CompanyNumber"), "042");
  EXPECT_EQ(reports_.getProperty("R1", "Empty"), "");
  EXPECT_EQ(reports_.getProperty("R1", "NoSuch"), "");
  EXPECT_EQ(reports_.getProperty("R1", "NoSuch"), "");
  EXPECT_EQ(client_.asks("properties"), 1);
  EXPECT_EQ(linesWith("Returns Property \"\""), 1);
  // The property set is already held after the first call, so even the first NoSuch lookup counts
  // as remembered: two lines for two calls.
  EXPECT_EQ(linesWith("Remembered from an earlier answer: Didn't find a valid Property (name = "
                      "\"NoSuch\")"),
            2);
  // Properties never expire.
  clock_.advance(100000);
  EXPECT_EQ(reports_.getProperty("R1", "Language"), "2");
  EXPECT_EQ(client_.asks("properties"), 1);
}

TEST_F(ReportServiceTest, CompanyNumbersTakeTheDigitsOfTheCurrentCompany) {
  // current is the company number property, company the number to print, resultSize the caller's
  // buffer. Traced: "042" pads 7 to "007", "0042" pads it to "0007", "42" and "" leave "7", 1234
  // stays whole, and a buffer of 3 cuts "0007" to "00".
  struct Case {
    const char* current;
    int company;
    int resultSize;
    const char* answer;
  };
  const Case cases[] = {
      {"042", 7, 32, "007"}, {"0042", 7, 32, "0007"},   {"42", 7, 32, "7"},
      {"", 7, 32, "7"},      {"042", 1234, 32, "1234"}, {"0042", 7, 3, "00"},
  };
  // Below level 4 the warm call takes the number's length from the cache.
  for (const int level : {4, 1}) {
    logLevel.store(level);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.current) + " at level " + std::to_string(level));
      // A new registry and client for each case, since the company number's length is cached per
      // datafile. clock_ is shared, but it never moves here.
      DataCache registry;
      FakeWebServiceClient client;
      ReportService reports(registry, client, clock_);
      client.answerProperties({{"CompanyNumber", c.current}});
      EXPECT_EQ(reports.formatCompany("R1", c.company, c.resultSize), c.answer);
      EXPECT_EQ(reports.formatCompany("R1", c.company, c.resultSize), c.answer);
    }
  }
  logLevel.store(4);
  // "00" is counted twice, for the two level-4 calls of the cut case. The warning for "42" is
  // expected four times in all, over both levels and both calls.
  EXPECT_EQ(linesWith("Returns Company \"00\""), 2);
  EXPECT_EQ(linesWith("is not formatted with either 3 or 4 digits", "(42)"), 4);
}

TEST_F(ReportServiceTest, AmountsUseTheCachedFormatsAndTheirFallbacks) {
  client_.answerProperties({{"CompanyNumber", "042"}, {"DecimalSeparator", "."}});
  client_.answerFormats({format("AMT", "EUR", "ZZZ,ZZ9V.99")});
  // "ZZZ,ZZ9V.99" with "." as the decimal separator renders 1234.5 in ten characters: "
  // 1,234.50".
  EXPECT_EQ(reports_.formatAmount("R1", "AMT", "EUR", 1234.5, 64), "  1,234.50");
  // The warm call renders through the cached plan and logs what the first did.
  const int logged = static_cast<int>(log_.lines().size());
  EXPECT_EQ(reports_.formatAmount("R1", "AMT", "EUR", -7, 64), "     -7.00");
  const std::vector<std::string> lines = log_.lines();
  // (The services' checks between them are written at level 5.)
  const char* const expected[] = {
      "ToolsFunctions::formatAmount",         "Cache exists for datafile R1",
      "Using display format \"ZZZ,ZZ9V.99\"", "Params: R1, CompanyNumber",
      "ToolsFunctions::getProperty",          "Returns Property \"042\"",
      "Formatted amount = \"     -7.00\""};
  // Scans forward from the first line the warm call wrote, and each expected text must be found at
  // or after the point the previous search stopped, so the order is checked as well as the
  // presence.
  std::size_t next = static_cast<std::size_t>(logged);
  for (const char* text : expected) {
    while (next < lines.size() && lines[next].find(text) == std::string::npos) ++next;
    EXPECT_LT(next, lines.size()) << "no line with " << text << " in order";
  }
  // A combination the cached formats lack asks nothing more.
  EXPECT_EQ(reports_.formatAmount("R1", "AMT", "JPY", 1234.5, 64), "** 1234.50 **");
  EXPECT_EQ(reports_.formatAmount("R1", "AMT", "JPY", -2, 64), "** -2.00 **");
  EXPECT_EQ(client_.asks("formats"), 1);
  // An amount too long for the format or for the buffer: a row of "!".
  EXPECT_EQ(reports_.formatAmount("R1", "AMT", "EUR", 12345678.0, 64), "!!!!!!!!!!");
  EXPECT_EQ(reports_.formatAmount("R1", "AMT", "EUR", 1.0, 6), "!!!!!");
  // An answer without formats is remembered too.
  FakeWebServiceClient empty;
  DataCache registry;
  ReportService reports(registry, empty, clock_);
  EXPECT_EQ(reports.formatAmount("R2", "AMT", "EUR", 1, 64), "** 1.00 **");
  EXPECT_EQ(reports.formatAmount("R2", "AMT", "EUR", 1, 64), "** 1.00 **");
  EXPECT_EQ(empty.asks("formats"), 1);
}

// Below log level 4 an amount takes the company number's length from the
// cache instead of looking the property up; the rendering is the same at
// every level, also before the properties are held.
TEST_F(ReportServiceTest, TheCompanyMaskIsTheSameAtEveryLogLevel) {
  struct Case {
    StringMap properties;
    const char* answer;
  };
  // "CV.99" takes the mask "9999" only for a 4-character company number and "999" otherwise,
  // including "42" and a missing number. So 5 renders as "0005.00" or "005.00".
  const Case cases[] = {
      {{{"CompanyNumber", "042"}}, "005.00"},
      {{{"CompanyNumber", "0042"}}, "0005.00"},
      {{{"CompanyNumber", "42"}}, "005.00"},
      {{{"Language", "2"}}, "005.00"},
  };
  for (const int level : {4, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.answer) + " at level " + std::to_string(level));
      logLevel.store(level);
      DataCache registry;
      FakeWebServiceClient client;
      ReportService reports(registry, client, clock_);
      client.answerProperties(c.properties);
      // The formats held before the properties: the first amount asks for them.
      registry.getDataFileCache("R1")->setCurrencyFormats({format("AMT", "EUR", "CV.99")});
      EXPECT_EQ(reports.formatAmount("R1", "AMT", "EUR", 5, 64), c.answer);
      EXPECT_EQ(reports.formatAmount("R1", "AMT", "EUR", 5, 64), c.answer);
      EXPECT_EQ(client.asks("properties"), 1);
    }
  }
  // Restores the level the fixture runs at.
  logLevel.store(4);
}

}  // namespace
}  // namespace quilrun
