/*
 * Tests the amount formatter against tables of formats, amounts, company numbers and separator
 * choices, and checks its helpers for counting decimals, choosing the company mask, cleaning a
 * printed amount, zero padding and the fallback text. Most rows go through expectFormatted, which
 * renders into a large buffer and requires a failed render to show only "!" marks. renderGuarded
 * and the randomized rounds put "#" guard bytes after a short buffer, so a write past the given
 * size or a missing terminator is caught. The randomized test checks rules that must hold for any
 * format, amount and size rather than exact texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "functions/DisplayFormat.h"
#include "support/DisplayFormatInto.h"

namespace quilrun {
namespace {

// Infinity and NaN are amounts no format can print; the tests expect a single mark for each.
const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Expected texts write a blank as "_" so that they can be counted.
std::string blanks(const char* text) {
  std::string value(text);
  // Only '_' changes, so marks and all other bytes pass through: "__0,00" becomes "  0,00".
  std::replace(value.begin(), value.end(), '_', ' ');
  return value;
}

// One table row. decimalPoint true selects '.' for decimals and ',' for thousands; false swaps
// them, as in "__1.234,50".
struct AmountCase {
  const char* format;
  double amount;
  const char* expected;       // "_" for a blank; all "!" for a failure
  const char* companyNumber;  // "" when the property is missing
  bool decimalPoint;
};

// Runs formatAmount into a roomy buffer; a failure must show only marks.
void expectFormatted(const AmountCase& c) {
  SCOPED_TRACE(std::string("format \"") + c.format + "\", amount " + std::to_string(c.amount) +
               ", company \"" + c.companyNumber + "\"" +
               (c.decimalPoint ? ", decimal point" : ", decimal comma"));
  // Pre-filled with '#', so an unterminated result would run on into visible bytes; 4096 bytes
  // hold every table row.
  std::vector<char> result(4096, '#');
  const bool formatted =
      DisplayFormatInto::formatAmount(c.amount, c.format, c.companyNumber, c.decimalPoint,
                                      result.data(), static_cast<int>(result.size()))
          .success;
  const std::string expected = blanks(c.expected);
  EXPECT_EQ(std::string(result.data()), expected);
  // Only a non-empty all-"!" text means failure; the empty text of a degenerate format counts as
  // success, so formatted must then be true.
  const bool marks = !expected.empty() && expected.find_first_not_of('!') == std::string::npos;
  EXPECT_EQ(formatted, !marks);
}

TEST(DisplayFormatTest, EdgeCaseTable) {
  // With no sign position, -123 in "ZZ9VD99" fails with one mark per character; 1234 in "ZZ9"
  // fails because four digits meet three positions. Trailing blanks of a format without "C" are
  // dropped, so "ZZ9VD99   " gives six characters.
  const AmountCase cases[] = {
      {"ZZZTZZ9VD99", 1234.5, "__1.234,50", "100", false},
      {"ZZZTZZ9VD99", -5, "_____-5,00", "100", false},
      {"ZZ9VD99", -123, "!!!!!!", "100", false},
      {"ZZ9VD99", 0, "__0,00", "100", false},
      {"ZZ9VD99-", -12.3, "_12,30-", "100", false},
      {"ZZ9VD99-", 12.3, "_12,30_", "100", false},
      {"*ZZ9VD99", 5, "**5,00", "100", false},
      {"(ZZ9VD99)", -5, "__(5,00)", "100", false},
      {"ZZ9", 1234, "!!!", "100", false},
      {"ZZ9VD99   ", 5, "__5,00", "100", false},
  };
  for (const AmountCase& c : cases) expectFormatted(c);
}

TEST(DisplayFormatTest, CompanyMaskFollowsTheCompanyNumber) {
  // "C" becomes "999" or "9999": 12 in "ZC" with company "100" fills Z999 from the right as 2, 1,
  // 0, then a blank, giving " 012"; 12345 needs five positions and fits only the four-digit mask.
  const AmountCase cases[] = {
      {"ZC", 12, "_012", "100", false},
      {"ZC", 12, "_0012", "1000", false},
      {"ZC", 12345, "!!!!", "100", false},
      {"ZC", 12345, "12345", "1000", false},
      // Other lengths and a missing number fall back to three digits.
      {"ZC", 12, "_012", "12", false},
      {"ZC", 12, "_012", "12345", false},
      {"ZC", 12, "_012", "", false},
      // Decimals are counted with "999" whatever the company: a fourth
      // decimal position of a four-digit company shows 0.
      {"Z9VDC", 1.5, "_1,500", "100", false},
      {"Z9VDC", 1.5, "_1,5000", "1000", false},
      // Trailing blanks of a format with "C" reach the output.
      {"ZZC  ", 5, "__005__", "100", false},
  };
  for (const AmountCase& c : cases) expectFormatted(c);
}

TEST(DisplayFormatTest, Separators) {
  // In "ZZ9D99" all five positions take integer digits: 1234 gives 4, 3, the separator, 2, 1 and a
  // blank; 12 still prints the separator because a 9 is left of it, giving "  0,12".
  const AmountCase cases[] = {
      {"ZZZTZZ9VD99", 1234.5, "__1,234.50", "100", true},
      // T and D without V: every digit is an integer digit, D is just a
      // separator between them.
      {"ZZZTZZ9", 1234, "__1.234", "100", false},
      {"ZZZTZZ9", 123456, "123.456", "100", false},
      {"ZZZTZZ9", 12, "_____12", "100", false},
      {"ZZ9D99", 1234, "_12,34", "100", false},
      {"ZZ9D99", 12, "__0,12", "100", false},
      // "." and ",": thousands before V, decimal after it, whichever is written.
      {"ZZZ,ZZ9V.99", 1234.5, "__1.234,50", "100", false},
      {"ZZZ,ZZ9V.99", 1234.5, "__1,234.50", "100", true},
      {"ZZZ.ZZ9V,99", 1234.5, "__1,234.50", "100", true},
      {"ZZZ.ZZ9", 1234, "__1,234", "100", true},
      // A thousands separator with no digit left of it is blank or fill.
      {"*ZZZTZZ9VD99", 1234.5, "**1.234,50", "100", false},
      {"*ZZZTZZ9VD99", 12, "*****12,00", "100", false},
  };
  for (const AmountCase& c : cases) expectFormatted(c);
}

TEST(DisplayFormatTest, Signs) {
  // -1234 in "-ZZ9VD99" fails because the four digits fill the "-" position too, leaving no '-' in
  // the text.
  const AmountCase cases[] = {
      // Leading sign.
      {"-ZZ9VD99", -5, "__-5,00", "100", false},
      {"-ZZ9VD99", 5, "___5,00", "100", false},
      {"-ZZ9VD99", -123, "-123,00", "100", false},
      {"-ZZ9VD99", -1234, "!!!!!!!", "100", false},
      {"+ZZ9VD99", 5, "__+5,00", "100", false},
      {"+ZZ9VD99", -5, "__-5,00", "100", false},
      // Trailing sign; "+" also marks a non-negative amount.
      {"ZZ9VD99+", 12.3, "_12,30+", "100", false},
      {"ZZ9VD99+", -12.3, "_12,30-", "100", false},
      {"ZZ9+", 0, "__0+", "100", false},
      {"ZZ9-", -7, "__7-", "100", false},
      // Blanked decimals: a leading sign stays left of the digits, a
      // trailing one follows the last digit.
      {"ZZ9VDZZ", -5, "_-5___", "100", false},
      {"ZZ9VDZZ", -5.5, "_-5,5_", "100", false},
      {"ZZ9V.ZZ", -5, "_-5___", "100", false},
      {"ZZ9VDZZ-", -5, "__5-___", "100", false},
      {"ZZ9VDZZ-", -5.5, "__5,5-_", "100", false},
      // Fill with a sign.
      {"*ZZ9VD99", -5, "*-5,00", "100", false},
      {"*ZZ9VD99-", -5, "**5,00-", "100", false},
      {"*ZZ9VD99-", 5, "**5,00*", "100", false},
      // Parentheses.
      {"(ZZ9VD99)", 5, "___5,00_", "100", false},
      {"(ZZ9VD99)", -123, "(123,00)", "100", false},
      {"(ZZ9VD99)", -1234, "!!!!!!!!", "100", false},
      {"(ZZ9)", -5, "__(5)", "100", false},
      // Without room for the sign a negative amount cannot be shown.
      {"99VD99", -5, "!!!!!", "100", false},
      {"ZZZTZZ9VD99", 12345678, "!!!!!!!!!!", "100", false},
  };
  for (const AmountCase& c : cases) expectFormatted(c);
}

TEST(DisplayFormatTest, ZeroShowsNoSign) {
  // The expected texts assume rounding to the counted decimals first: -0.004 at two decimals is
  // zero and shows no sign, while -0.005001 rounds to -0.01 and keeps its '-'.
  const AmountCase cases[] = {
      {"ZZ9VD99", -0.0, "__0,00", "100", false},     {"ZZ9VD99", -0.004, "__0,00", "100", false},
      {"99VD99", -0.0, "00,00", "100", false},       {"+ZZ9VD99", -0.001, "__+0,00", "100", false},
      {"(ZZ9VD99)", -0.0, "___0,00_", "100", false}, {"ZZ9VD99", -0.005001, "_-0,01", "100", false},
  };
  for (const AmountCase& c : cases) expectFormatted(c);
}

TEST(DisplayFormatTest, UnprintableAmountsGiveOneMark) {
  // Every non-finite amount gives the one-character text "!", whatever the format's width, even
  // for an empty format.
  const AmountCase cases[] = {
      {"ZZ9VD99", kInfinity, "!", "100", false}, {"ZZ9VD99", -kInfinity, "!", "100", false},
      {"ZZ9VD99", kNaN, "!", "100", false},      {"(ZZ9VD99)", -kNaN, "!", "100", false},
      {"", kInfinity, "!", "100", false},
  };
  for (const AmountCase& c : cases) expectFormatted(c);
}

TEST(DisplayFormatTest, DegenerateFormats) {
  // A format of only fill, "V" or blanks has no positions and gives an empty, successful text; "Z"
  // holds 5 but not -5, which needs a second position for the sign, and text outside the format
  // letters such as " EUR" is copied.
  const AmountCase cases[] = {
      {"", 0, "", "100", false},
      {"*", 0, "", "100", false},
      {"V", 0, "", "100", false},
      {"   ", 0, "", "100", false},
      {"Z", 5, "5", "100", false},
      {"Z", -5, "!", "100", false},
      {"-", -5, "!", "100", false},
      {"-", 0, "_", "100", false},
      {"ZZ9 EUR", 5, "__5_EUR", "100", false},
  };
  for (const AmountCase& c : cases) expectFormatted(c);

  // No position for the digit: failed, with no position to mark either.
  char result[8];
  // The empty result also shows that the buffer is cleared although no mark is written.
  EXPECT_FALSE(DisplayFormatInto::formatAmount(5, "", "100", false, result, sizeof result).success);
  EXPECT_STREQ(result, "");
}

TEST(DisplayFormatTest, HugeAmountsAndFormats) {
  // 1e308 has 309 integer digits and meets three positions, so six marks.
  expectFormatted({"ZZ9VD99", 1e308, "!!!!!!", "100", false});

  char result[2048];
  // 309 digits and the sign.
  const std::string wide = std::string(310, 'Z') + "VD99";
  ASSERT_TRUE(
      DisplayFormatInto::formatAmount(-1e308, wide, "100", true, result, sizeof result).success);
  EXPECT_EQ(std::strlen(result), 313u);
  // Digits past the seventeenth are those of the exact binary value nearest 1e308, not of the
  // decimal literal.
  EXPECT_EQ(std::string(result, 23), "-1000000000000000010979");
  EXPECT_EQ(std::string(result + 310), ".00");
  // 309 positions hold every digit but leave none for the sign.
  const std::string narrow = std::string(309, 'Z') + "VD99";
  EXPECT_FALSE(
      DisplayFormatInto::formatAmount(-1e308, narrow, "100", true, result, sizeof result).success);

  // More decimals than the working buffer holds: the missing ones show 0.
  const std::string manyDecimals = "Z9VD" + std::string(2000, '9');
  std::vector<char> big(4096);
  ASSERT_TRUE(DisplayFormatInto::formatAmount(1.5, manyDecimals, "100", false, big.data(),
                                              static_cast<int>(big.size()))
                  .success);
  // A blank for the Z, "1", the separator, "5" and 1999 zeros: 2003 characters in a 4096-byte
  // buffer.
  EXPECT_EQ(std::string(big.data()), " 1,5" + std::string(1999, '0'));

  const std::string hugeBoth = std::string(309, 'Z') + "VD" + std::string(800, '9');
  ASSERT_TRUE(DisplayFormatInto::formatAmount(1e308, hugeBoth, "100", false, big.data(),
                                              static_cast<int>(big.size()))
                  .success);
  // A positive amount needs no sign position, so all 309 Z positions print digits, plus one
  // separator and 800 decimals.
  EXPECT_EQ(std::strlen(big.data()), 309u + 1 + 800);

  // A full print would need 309 + 1 + 999 characters; the test expects the text capped at 999.
  EXPECT_EQ(DisplayFormat::printAmount(1e308, 999).size(), 999u);
  // INT_MAX decimals are capped the same way and give the same length.
  EXPECT_EQ(DisplayFormat::printAmount(-1e308, std::numeric_limits<int>::max()).size(), 999u);
  // Negative decimals act as zero, and the exact tie 2.5 rounds to the even digit.
  EXPECT_EQ(DisplayFormat::printAmount(2.5, -3), "2");
}

// mask replaces each "C" while counting; formatAfter is the format after countDecimals, which may
// trim it in place.
struct CountCase {
  const char* format;
  const char* mask;
  int decimals;
  const char* formatAfter;
};

TEST(DisplayFormatTest, CountDecimals) {
  // Decimals are the 9, Z and sign positions after the first "V", less one for a sign ending the
  // format: "VZZ+-" counts Z, Z and + as 3. Trailing white space is trimmed only from formats
  // without "C", as "ZZVC-  " shows.
  const CountCase cases[] = {
      {"ZZZTZZ9VD99", "999", 2, "ZZZTZZ9VD99"},
      {"ZZ9VD99-", "999", 2, "ZZ9VD99-"},
      {"ZZ9VD99+ \t\r\n", "999", 2, "ZZ9VD99+"},
      {"-ZZ9VD99", "999", 2, "-ZZ9VD99"},
      {"(ZZ9VD99)", "999", 2, "(ZZ9VD99)"},
      {"*ZZ9VD99-", "999", 2, "*ZZ9VD99-"},
      {"VZZ+-", "999", 3, "VZZ+-"},
      {"V9V9", "999", 2, "V9V9"},
      {"V-", "999", 0, "V-"},
      {"ZZ9-", "999", 0, "ZZ9-"},
      {"ZZZTZZ9", "999", 0, "ZZZTZZ9"},
      {"ZZVC", "999", 3, "ZZVC"},
      {"ZZVC", "9999", 4, "ZZVC"},
      {"ZZVC-  ", "999", 3, "ZZVC-  "},
      {"  ", "999", 0, ""},
      {"", "999", 0, ""},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.format);
    std::string format = c.format;
    EXPECT_EQ(DisplayFormat::countDecimals(format, c.mask), c.decimals);
    EXPECT_EQ(format, c.formatAfter);
  }

  // formatAmount names the format it rendered with.
  char result[32];
  // The returned format is trimmed without a "C" and untouched with one, whether the amount is
  // positive or negative.
  EXPECT_EQ(
      DisplayFormatInto::formatAmount(5, "ZZ9VD99   ", "100", true, result, sizeof result).format,
      "ZZ9VD99");
  EXPECT_EQ(DisplayFormatInto::formatAmount(5, "ZZC   ", "100", true, result, sizeof result).format,
            "ZZC   ");
  EXPECT_EQ(
      DisplayFormatInto::formatAmount(-5, "ZZ9VD99  ", "100", true, result, sizeof result).format,
      "ZZ9VD99");
}

TEST(DisplayFormatTest, CompanyMask) {
  EXPECT_EQ(DisplayFormat::companyMask("100"), "999");
  EXPECT_EQ(DisplayFormat::companyMask("1000"), "9999");
  EXPECT_EQ(DisplayFormat::companyMask("abcd"), "9999");  // only the length counts
  // Every length but four gives three nines, the empty number included.
  for (const char* other : {"", "1", "12", "12345", "12345678"}) {
    EXPECT_EQ(DisplayFormat::companyMask(other), "999") << other;
  }
}

TEST(DisplayFormatTest, CleansThePrintedAmount) {
  struct Case {
    std::string printed;
    const char* expected;
  };
  // Each text is rendered into "ZZZZ9VD99" with ',' for decimals: leading blanks and zeros go, any
  // '-' makes the amount negative wherever it stands, and a blank after the first kept character
  // ends the amount. A second point, a letter, a tab, an embedded NUL or the nan and inf texts
  // give one mark.
  const Case cases[] = {
      {"  -0012.50", "__-12,50"},
      {"12.5 and more", "___12,50"},
      {"12,5", "___12,50"},
      {"5.00-", "___-5,00"},
      {"12.345", "___12,34"},  // decimals beyond the positions are cut
      {"", "____0,00"},
      {"000", "____0,00"},
      {"-", "____0,00"},
      {"1.2.3", "!"},
      {"12a", "!"},
      {"1\t2", "!"},
      {std::string("1\0"
                   "2",
                   3),
       "!"},
      {"nan", "!"},
      {"-nan", "!"},
      {"inf", "!"},
      {"-inf", "!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    const DisplayFormat::Rendering r =
        DisplayFormatInto::render(c.printed, "ZZZZ9VD99", "999", ',', '.');
    EXPECT_EQ(r.text, blanks(c.expected));
    // Success exactly when the expectation is not the single mark.
    EXPECT_EQ(r.formatted, std::string(c.expected) != "!");
  }
  // A trailing sign holds no decimal.
  EXPECT_EQ(DisplayFormatInto::render("-12.345", "ZZ9VD99-", "999", ',', '.').text, " 12,34-");
}

// Renders into area[0, size) of a larger guarded area and checks that the
// guard is untouched and the result is terminated. Returns the result.
std::string renderGuarded(const std::string& printed, const std::string& format, int size,
                          bool& formatted) {
  // Sixteen '#' bytes follow the size bytes given to render; any change to them is a write past
  // the end.
  const int guard = 16;
  // A negative size counts as no room, so the area is only the guard.
  std::vector<char> area(static_cast<std::size_t>(std::max(size, 0) + guard), '#');
  formatted = DisplayFormatInto::render(printed, format, "999", ',', '.', area.data(), size);
  for (std::size_t i = static_cast<std::size_t>(std::max(size, 0)); i < area.size(); ++i) {
    EXPECT_EQ(area[i], '#') << "byte " << i << " written, size " << size;
  }
  // With no room there is no terminator to look for.
  if (size < 1) return std::string();
  // The terminator must lie inside the first size bytes.
  const void* end = std::memchr(area.data(), '\0', static_cast<std::size_t>(size));
  EXPECT_NE(end, nullptr) << "not terminated, size " << size;
  return end == nullptr ? std::string() : std::string(area.data());
}

TEST(DisplayFormatTest, BufferSizeSweep) {
  struct Case {
    const char* printed;
    const char* format;
    const char* full;  // the result in a roomy buffer
  };
  const Case cases[] = {
      {"1234.50", "ZZZTZZ9VD99", "  1.234,50"},
      {"-123.00", "ZZ9VD99", "!!!!!!"},
      {"-12.30", "ZZ9VD99-", " 12,30-"},
      {"inf", "ZZ9VD99", "!"},
      {"0", "", ""},
  };
  for (const Case& c : cases) {
    const std::string full = c.full;
    const bool fullFormatted = full.find('!') == std::string::npos;
    // Sizes run from 0 to two past the full length; only length plus one for the terminator gets
    // the full text, so "  1.234,50" needs size 11.
    for (int size = 0; size <= static_cast<int>(full.size()) + 2; ++size) {
      SCOPED_TRACE(std::string(c.format) + " size " + std::to_string(size));
      bool formatted = true;
      const std::string text = renderGuarded(c.printed, c.format, size, formatted);
      if (size >= 1 && static_cast<std::size_t>(size) > full.size()) {
        EXPECT_EQ(text, full);
        EXPECT_EQ(formatted, fullFormatted);
      } else {
        // Too small: marks cut to the buffer, never a cut amount.
        EXPECT_EQ(text, std::string(size >= 1 ? static_cast<std::size_t>(size) - 1 : 0, '!'));
        EXPECT_FALSE(formatted);
      }
    }
  }
  // A null buffer fails even with room claimed.
  EXPECT_FALSE(DisplayFormatInto::render("5", "ZZ9", "999", ',', '.', nullptr, 10));
  bool formatted = true;
  // A negative size must write nothing, leaving the guard intact, and fail.
  renderGuarded("5", "ZZ9", -4, formatted);
  EXPECT_FALSE(formatted);
}

TEST(DisplayFormatTest, Fallback) {
  // Two decimals between "** " and " **"; the exact tie -0.125 rounds to even as "-0.12".
  EXPECT_EQ(DisplayFormat::fallback(1234.5), "** 1234.50 **");
  EXPECT_EQ(DisplayFormat::fallback(-0.125), "** -0.12 **");
  // 3 for "** ", 1 for '-', 309 digits, 3 for ".00" and 3 for " **".
  EXPECT_EQ(DisplayFormat::fallback(-1e308).size(), 3u + 1 + 309 + 3 + 3);
}

// Tells a negative amount that prints as zero, and so shows no sign, from one that must show '-'.
bool hasNonZeroDigit(const std::string& text) {
  return text.find_first_of("123456789") != std::string::npos;
}

// Random formats and amounts; checks only what must hold for every input.
// Company numbers are written as printf writes them, minus signs and the
// extremes included.
TEST(DisplayFormatTest, ZeroPaddedWritesAsPrintf) {
  for (int number : {0, 7, 42, 999, 1000, 12345, -1, -7, -42, -999, INT_MIN, INT_MAX}) {
    for (int width : {0, 3, 4, 30, 40}) {
      char expected[64];
      // The minus sign counts in the width and zeros follow it, so -7 in width 4 is "-007"; a
      // width below the digit count gives the plain number.
      std::snprintf(expected, sizeof expected, "%0*d", width, number);
      EXPECT_EQ(DisplayFormat::zeroPadded(number, width), expected)
          << number << " in width " << width;
    }
  }
}

TEST(DisplayFormatTest, RandomizedSafety) {
  // A fixed seed makes every round repeat identically when a failure is traced.
  std::mt19937 random(20240611);
  // below(n) lies in [0, n).
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Format letters, both separators, signs, parentheses, fill, "C", a blank and one letter outside
  // the format language; below(15) reaches all fifteen.
  const std::string alphabet = "9ZVDT.,+-()*C x";
  const char* const companies[] = {"100", "1000", "12", ""};
  const double unusual[] = {0.0,    -0.0,   kInfinity, -kInfinity, kNaN,    1e308,
                            -1e308, 5e-324, -0.004,    0.995,      -999.995};
  const int guard = 16;
  for (int round = 0; round < 5000; ++round) {
    std::string format;
    const int length = below(24);
    for (int i = 0; i < length; ++i) format += alphabet[static_cast<std::size_t>(below(15))];
    double amount;
    switch (below(4)) {
      case 0:
        // below(11) reaches all eleven unusual amounts, among them non-finite values, the extremes
        // and values next to rounding edges.
        amount = unusual[below(11)];
        break;
      case 1:
        amount = below(2000001) - 1000000;
        break;
      case 2:
        amount = (below(2000001) - 1000000) / 100.0;
        break;
      default:
        // A 20-bit integer centred on zero times a power of two from 2^-40 to 2^39, so magnitudes
        // run from tiny fractions to about 2^58.
        amount = std::ldexp(static_cast<double>(below(1 << 20)) - (1 << 19), below(80) - 40);
        break;
    }
    // Sizes 0 to 39, often shorter than the text, so the too-small path is common.
    const int size = below(40);
    std::vector<char> area(static_cast<std::size_t>(size + guard), '#');
    const DisplayFormat::Outcome outcome = DisplayFormatInto::formatAmount(
        amount, format, companies[below(4)], below(2) == 0, area.data(), size);
    const bool formatted = outcome.success;
    SCOPED_TRACE("format \"" + format + "\", amount " + std::to_string(amount) + ", size " +
                 std::to_string(size));
    for (std::size_t i = static_cast<std::size_t>(size); i < area.size(); ++i) {
      ASSERT_EQ(area[i], '#');
    }
    if (size == 0) {
      // With no byte to write even a terminator, the call must fail.
      ASSERT_FALSE(formatted);
      continue;
    }
    ASSERT_NE(std::memchr(area.data(), '\0', static_cast<std::size_t>(size)), nullptr);
    const std::string text(area.data());
    const bool marks = text.find_first_not_of('!') == std::string::npos;
    const bool noMark = text.find('!') == std::string::npos;
    // Success must show no mark and failure only marks; a mixed text would be a partly written
    // amount.
    ASSERT_TRUE(formatted ? noMark : marks) << "\"" << text << "\"";
    if (formatted && std::isnan(amount)) FAIL() << "NaN formatted as \"" << text << "\"";
    // A negative amount in a format with no sign or parenthesis letters must show '-' unless it
    // prints as zero at the counted decimals, which printAmount is used to judge.
    if (formatted && amount < 0 && format.find_first_of("+-()") == std::string::npos) {
      std::string counted = format;
      const std::string printed =
          DisplayFormat::printAmount(amount, DisplayFormat::countDecimals(counted, "999"));
      ASSERT_TRUE(text.find('-') != std::string::npos || !hasNonZeroDigit(printed))
          << "negative " << printed << " shown as \"" << text << "\"";
    }
  }

  // Any bytes at all, in the format and in the printed amount.
  for (int round = 0; round < 3000; ++round) {
    std::string format;
    std::string printed;
    // Any byte value, NUL and bytes above 0x7F included.
    for (int i = below(40); i > 0; --i) format += static_cast<char>(below(256));
    for (int i = below(20); i > 0; --i) printed += static_cast<char>(below(256));
    // Half the printed texts start with a valid integer, so some get past cleaning into the
    // rendering.
    if (below(2) == 0) printed = std::to_string(below(100000) - 50000) + printed;
    const int size = below(48);
    std::vector<char> area(static_cast<std::size_t>(size + guard), '#');
    // The result is ignored; only the guard, termination and countDecimals are checked.
    DisplayFormatInto::render(printed, format, "9999", ',', '.', area.data(), size);
    for (std::size_t i = static_cast<std::size_t>(size); i < area.size(); ++i) {
      ASSERT_EQ(area[i], '#');
    }
    if (size > 0) {
      ASSERT_NE(std::memchr(area.data(), '\0', static_cast<std::size_t>(size)), nullptr);
    }
    std::string counted = format;
    // The count must stay non-negative for any bytes, such as a "V" followed only by a trailing
    // sign.
    ASSERT_GE(DisplayFormat::countDecimals(counted, "999"), 0);
  }
}

}  // namespace
}  // namespace quilrun
