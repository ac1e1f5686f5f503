// Which answers are an export's fallback, told from the answer alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FallbackRule.h"

namespace {

using reporthost::FallbackRule;

// Each case calls FallbackRule::isFallback with the function name, its arguments, the answer and
// the result size, and compares the verdict. Most cases pair a fallback answer with a genuine one
// for the same arguments, so a rule that answers true or false for everything fails.
TEST(FallbackRuleTest, EachFunctionsFallbackAndNothingElse) {
  struct Case {
    const char* function;
    std::vector<std::string> arguments;  // the data file first, where taken
    const char* answer;
    // The size the answer was written into. A small one lets a cut answer still count as the
    // fallback: with 4, the label answer "tds" is the code "tdsls.orno" cut short; with 8, "**
    // 1234" is the start of the amount's fallback.
    int resultSize;
    bool fallback;
  };
  // The fallback forms shown here are the code itself for labels and messages, an empty answer for
  // logo, property and filter, and the amount wrapped in "** **" or all "!" for amounts. For
  // companies, a plain number that no 3- or 4-digit form gives is a fallback, so "042" and "1200"
  // are not.
  const Case cases[] = {
      {"tt_getCompanyLogo", {"R1"}, "", 4096, true},
      {"tt_getCompanyLogo", {"R1"}, "https://x/logo.png", 4096, false},
      {"tt_getProperty", {"R1", "UserName"}, "", 4096, true},
      {"tt_filterTextLinewise", {"a\nb", "c", ""}, "", 4096, true},
      {"tt_getLabel", {"R1", "tdsls.orno", "5", "1"}, "tdsls.orno", 4096, true},
      {"tt_getLabel", {"R1", "tdsls.orno", "5", "1"}, "Order", 4096, false},
      {"tt_getLabel", {"R1", "tdsls.orno", "5", "1"}, "tds", 4, true},  // the code, cut
      {"tt_getLabel", {"R1", "@null", "5", "1"}, "", 4096, true},
      {"tt_getMessage", {"R1", "tcmcs0010"}, "tcmcs0010", 4096, true},
      {"tt_getMessage", {"R1", "tcmcs0010"}, "Page", 4096, false},
      {"tt_formatAmount", {"R1", "X", "EUR", "-98765.43"}, "** -98765.43 **", 4096, true},
      {"tt_formatAmount", {"R1", "X", "EUR", "1234.5"}, "** 1234", 8, true},
      {"tt_formatAmount", {"R1", "X", "EUR", "1234.5"}, "!!!!!!", 4096, true},
      {"tt_formatAmount", {"R1", "X", "EUR", "1234.5"}, "      1,234.50", 4096, false},
      {"tt_formatAmount", {"R1", "X", "EUR", "1234.5"}, "", 4096, false},
      // A plain number that no 3- or 4-digit form gives.
      {"tt_formatCompany", {"R1", "42"}, "42", 4096, true},
      {"tt_formatCompany", {"R1", "-5"}, "-5", 4096, true},
      {"tt_formatCompany", {"R1", "42"}, "042", 4096, false},
      {"tt_formatCompany", {"R1", "1200"}, "1200", 4096, false},
      {"tt_formatCompany", {"R1", "@null"}, "0", 4096, true},
  };
  for (const Case& c : cases) {
    // The trace names the function and the answer, so a failing row can be told apart from its
    // neighbours with the same function.
    SCOPED_TRACE(std::string(c.function) + " answered '" + c.answer + "'");
    EXPECT_EQ(FallbackRule::isFallback(c.function, c.arguments, c.answer, c.resultSize),
              c.fallback);
  }
}

}  // namespace
