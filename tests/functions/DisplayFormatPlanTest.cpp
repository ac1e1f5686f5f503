// DisplayFormatPlan against the engine it replaced (ReferenceDisplayFormat,
// which parses the format and prints the amount with to_chars on every
// call): a table of hand-picked cases, then random formats and amounts that
// must come out byte for byte as the reference writes them.
//
// QUILRUN_PLAN_CASES and QUILRUN_PLAN_SEED set the randomized test's number
// of cases (default 1,000,000) and its seed, for longer runs by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cache/DisplayFormatPlan.h"
#include "functions/DisplayFormat.h"
#include "functions/ReferenceDisplayFormat.h"
#include "support/DisplayFormatInto.h"

namespace quilrun {
namespace {

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string blanks(const char* text) {
  std::string value(text);
  std::replace(value.begin(), value.end(), '_', ' ');
  return value;
}

// What a rendering wrote into a guarded buffer, the bytes beyond it included.
struct Written {
  std::vector<char> area;
  bool success = false;
  std::string format;  // the format as rendered
};

const int kGuard = 8;

Written throughReference(double amount, const std::string& format, const std::string& company,
                         bool decimalPoint, int size) {
  Written written;
  written.area.assign(static_cast<std::size_t>(std::max(size, 0) + kGuard), '#');
  const ReferenceDisplayFormat::Outcome outcome = ReferenceDisplayFormat::formatAmount(
      amount, format, company, decimalPoint, size >= 0 ? written.area.data() : nullptr, size);
  written.success = outcome.success;
  written.format = outcome.format;
  return written;
}

Written throughPlan(double amount, const DisplayFormatPlan& plan, const std::string& company,
                    bool decimalPoint, int size) {
  Written written;
  written.area.assign(static_cast<std::size_t>(std::max(size, 0) + kGuard), '#');
  written.success = DisplayFormatInto::formatAmount(
      amount, plan, company, decimalPoint, size >= 0 ? written.area.data() : nullptr, size);
  written.format = plan.renderedFormat();
  return written;
}

std::string describe(double amount, const std::string& format, const std::string& company,
                     bool decimalPoint, int size) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", amount, amount);
  return "format \"" + format + "\", amount " + text + ", company \"" + company + "\", " +
         (decimalPoint ? "decimal point" : "decimal comma") + ", size " + std::to_string(size);
}

// True iff the plan wrote what the reference writes; says what differs.
::testing::AssertionResult sameAsReference(double amount, const std::string& format,
                                           const DisplayFormatPlan& plan,
                                           const std::string& company, bool decimalPoint,
                                           int size) {
  const Written expected = throughReference(amount, format, company, decimalPoint, size);
  const Written actual = throughPlan(amount, plan, company, decimalPoint, size);
  if (expected.area == actual.area && expected.success == actual.success &&
      expected.format == actual.format) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << describe(amount, format, company, decimalPoint, size) << ":\n  reference \""
         << std::string(expected.area.begin(), expected.area.end()) << "\" "
         << (expected.success ? "formatted" : "failed") << " with \"" << expected.format
         << "\"\n  plan      \"" << std::string(actual.area.begin(), actual.area.end()) << "\" "
         << (actual.success ? "formatted" : "failed") << " with \"" << actual.format << "\"";
}

struct PlanCase {
  const char* format;
  double amount;
  const char* company;
  bool decimalPoint;
  const char* expected;  // "_" for a blank; all "!" for a failure
};

// Hand-picked cases: each must give the expected text, through the plan and
// through the reference alike.
TEST(DisplayFormatPlanTest, HandPickedCases) {
  const PlanCase cases[] = {
      // The demo's formats.
      {"ZZZTZZZTZZ9VD99", 1234567.891, "100", true, "__1,234,567.89"},
      {"ZZZTZZZTZZ9VD99", 1234.5, "100", false, "______1.234,50"},
      {"(ZZZTZZZTZZ9VD99)", -120.75, "100", true, "________(120.75)"},
      {"ZZZTZZZTZZ9VD99-", -120.75, "100", true, "________120.75-"},
      {"*ZZZTZZZTZZ9VD99", 42, "100", true, "*********42.00"},
      {"ZZZTZZ9VD9999", 1.23456, "100", true, "______1.2346"},
      {"ZZZTZZZTZZ9", 1234567.5, "100", true, "__1,234,568"},
      {"C", 7, "1200", false, "0007"},
      // Ties print as printf does: the exact binary value, an exact half to
      // the even digit.
      {"Z9VD99", 0.125, "100", true, "_0.12"},
      {"Z9VD99", 0.375, "100", true, "_0.38"},
      {"Z9VD99", 2.675, "100", true, "_2.67"},  // 2.67499999...
      {"Z9VD99", 1.005, "100", true, "_1.00"},  // 1.00499999...
      {"Z9VD99", 1.015, "100", true, "_1.01"},  // 1.01499999...
      {"Z9VD99", 1.025, "100", true, "_1.02"},  // 1.02499999...
      {"ZZ9", 0.5, "100", true, "__0"},
      {"ZZ9", 1.5, "100", true, "__2"},
      {"ZZ9", 2.5, "100", true, "__2"},
      {"ZZ9", -2.5, "100", true, "_-2"},
      {"ZZ9", 3.5, "100", true, "__4"},
      // Carries through the decimals into the integer digits.
      {"ZZZ9VD99", 999.995, "100", true, "1000.00"},  // 999.99500000000000455
      {"ZZZ9VD99", 9.9951, "100", true, "__10.00"},
      {"ZZZ9VD99", 999.9951, "100", true, "1000.00"},
      {"ZZZ9VD99", 9999.9951, "100", true, "!!!!!!!"},
      {"ZZ9VD99", 0.995, "100", true, "__0.99"},  // 0.99499999...
      {"ZZ9VD99", 0.9951, "100", true, "__1.00"},
      // Zero shows no sign, however it was reached.
      {"ZZ9VD99", -0.0, "100", true, "__0.00"},
      {"ZZ9VD99", -0.004, "100", true, "__0.00"},
      {"ZZ9VD99", -0.005, "100", true, "_-0.01"},  // -0.00500000000000000010
      {"ZZ9VD99", -1e-300, "100", true, "__0.00"},
      {"Z9VD9999", 5e-324, "100", true, "_0.0000"},
      {"Z9VD9999", 0.00005, "100", true, "_0.0001"},  // 5.00000000000000023960868e-05
      // Around 2^32 and 2^53, where the integer digits change their printing.
      {"ZZZZZZZZZZ9VD99", 4294967295.995, "100", true, "_4294967295.99"},
      {"ZZZZZZZZZZ9VD99", 4294967296.5, "100", true, "_4294967296.50"},
      {"ZZZZZZZZZZZZZZZZ9", 9007199254740991.0, "100", true, "_9007199254740991"},
      {"ZZZZZZZZZZZZZZZZ9", 9007199254740992.0, "100", true, "_9007199254740992"},
      {"ZZZZZZZZZZZZZZZZ9", 4503599627370495.5, "100", true, "_4503599627370496"},
      {"ZZZZZZZZZZZZZZZZ9", 1e17, "100", true, "!!!!!!!!!!!!!!!!!"},
      // Many decimals: exactly what the binary value holds.
      {"9V"
       "D9999999999999999999999",
       0.1, "100", true, "0.1000000000000000055511"},
      {"9V"
       "D99999999999999999999",
       1.0 / 3, "100", false, "0,33333333333333331483"},
      // Not a number.
      {"ZZ9VD99", kNaN, "100", true, "!"},
      {"ZZ9VD99", -kInfinity, "100", true, "!"},
      {"", kInfinity, "100", true, "!"},
  };
  for (const PlanCase& c : cases) {
    const std::string expected = blanks(c.expected);
    SCOPED_TRACE(describe(c.amount, c.format, c.company, c.decimalPoint, 64));
    const DisplayFormatPlan plan(c.format);
    char result[64];
    const bool formatted = DisplayFormatInto::formatAmount(
        c.amount, plan, c.company, c.decimalPoint, result, static_cast<int>(sizeof result));
    EXPECT_EQ(std::string(result), expected);
    EXPECT_EQ(formatted, expected.find_first_not_of('!') != std::string::npos || expected.empty());
    EXPECT_TRUE(sameAsReference(c.amount, c.format, plan, c.company, c.decimalPoint, 64));
  }
}

TEST(DisplayFormatPlanTest, KeepsTheFormatTexts) {
  const DisplayFormatPlan trailing("ZZ9VD99 \t ");
  EXPECT_EQ(trailing.displayFormat(), "ZZ9VD99 \t ");
  EXPECT_EQ(trailing.renderedFormat(), "ZZ9VD99");
  EXPECT_EQ(trailing.decimals(), 2);
  EXPECT_EQ(trailing.maxLength(DisplayFormatPlan::Company::kFourDigits), 6u);

  const DisplayFormatPlan company("ZZVC  ");
  EXPECT_EQ(company.displayFormat(), "ZZVC  ");
  EXPECT_EQ(company.renderedFormat(), "ZZVC  ");
  EXPECT_EQ(company.decimals(), 3);  // counted with "999" whatever the company
  EXPECT_EQ(company.maxLength(DisplayFormatPlan::Company::kThreeDigits), 7u);
  EXPECT_EQ(company.maxLength(DisplayFormatPlan::Company::kFourDigits), 8u);

  const DisplayFormatPlan empty;
  EXPECT_EQ(empty.displayFormat(), "");
  EXPECT_EQ(empty.maxLength(DisplayFormatPlan::Company::kThreeDigits), 1u);  // room for "!"

  // A copy renders on its own.
  DisplayFormatPlan copy = company;
  {
    const DisplayFormatPlan gone = DisplayFormatPlan("ZZ9");
    copy = gone;
  }
  char out[8];
  const DisplayFormatPlan::Rendered rendered =
      copy.render(-5, DisplayFormatPlan::Company::kThreeDigits, true, out);
  EXPECT_EQ(std::string(out, rendered.length), " -5");
  EXPECT_TRUE(rendered.formatted);
}

// Random formats and amounts ------------------------------------------------------

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

  // A format: mostly shaped like the ERP's, else any characters of the
  // format alphabet and others; with or without "C", a leading "*",
  // trailing blanks.
  std::string format() {
    std::string text;
    if (chance(60)) {
      text = shaped();
    } else {
      static const char alphabet[] = "9ZZ9+-()DT.,VC* x/E\t";
      const int length = chance(95) ? below(20) : below(400);
      for (int i = 0; i < length; ++i) text += alphabet[below(sizeof alphabet - 1)];
      if (chance(5)) text += static_cast<char>(0x80 + below(128));
    }
    if (chance(15)) text = "*" + text;
    if (chance(10)) text += chance(50) ? "C" : "VC";
    if (chance(15))
      text += std::string(static_cast<std::size_t>(1 + below(3)), chance(80) ? ' ' : '\t');
    return text;
  }

  double amount() {
    switch (below(12)) {
      case 0:
        return special();
      case 1:
        return sign() * below(100000);
      case 2:
        return sign() * (below(2000000) + 0.5);  // halves
      case 3:
        return sign() * below(100000000) / 100.0;  // cents
      case 4:
        return sign() * (below(1000000) + below(1000) / 1000.0 + 0.0005);  // x.xxx5 ties
      case 5: {
        // Near a power of ten, within a few units of the last place.
        const double power = std::pow(10.0, below(40) - 12);
        double value = power;
        const int steps = below(9) - 4;
        for (int i = 0; i < std::abs(steps); ++i) {
          value = std::nextafter(value, steps < 0 ? 0.0 : kInfinity);
        }
        return sign() * value;
      }
      case 6:
        // Just below a carry: 9.995, 99.9949, 0.99995, ...
        return sign() * (std::pow(10.0, below(12) - 4) - 5 * std::pow(10.0, -below(8) - 1) +
                         (below(3) - 1) * 1e-12);
      case 7: {
        // Exact binary fractions: ties at some decimals.
        const int bits = below(30);
        return sign() *
               std::ldexp(static_cast<double>(random_() % (std::uint64_t{1} << 40)), -bits);
      }
      case 8: {
        // Any finite double.
        double value;
        do {
          const std::uint64_t bits = random_();
          std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
        return value;
      }
      case 9:
        // Any magnitude.
        return sign() * std::ldexp(static_cast<double>(random_() >> 11), below(200) - 130);
      case 10:
        // Around 2^32 and 2^53.
        return sign() * (std::ldexp(1.0, chance(50) ? 32 : 53) + (below(2001) - 1000) / 4.0);
      default:
        return sign() * below(10000000) / 1000.0;
    }
  }

  std::string company() {
    static const char* const companies[] = {"100", "1000", "", "12", "12345"};
    return companies[chance(80) ? below(2) : below(5)];
  }

  // Mostly roomy, often small, sometimes none.
  int size() {
    if (chance(50)) return 4096;
    if (chance(5)) return below(3) - 2;  // -2, -1, 0
    return below(40);
  }

 private:
  double sign() { return chance(50) ? -1.0 : 1.0; }

  double special() {
    static const double values[] = {0.0,
                                    -0.0,
                                    kInfinity,
                                    -kInfinity,
                                    kNaN,
                                    -kNaN,
                                    5e-324,
                                    -5e-324,
                                    1e-300,
                                    2.2e-308,
                                    1e308,
                                    -1e308,
                                    1.7e308,
                                    0.125,
                                    2.675,
                                    0.005,
                                    -0.005,
                                    0.015,
                                    0.045,
                                    1.005,
                                    999.995,
                                    0.995,
                                    9.995,
                                    0.5,
                                    1.5,
                                    2.5,
                                    -2.5,
                                    1e15,
                                    1e16,
                                    1e17,
                                    1e22,
                                    1e23,
                                    4294967296.0,
                                    9007199254740993.0,
                                    0.000244140625,
                                    0.00048828125,
                                    0.00024414062499999997};
    return values[below(sizeof values / sizeof values[0])];
  }

  // [*][sign or "("] Z and T groups, a 9, [V D decimals] [sign or ")"].
  std::string shaped() {
    std::string text;
    const int lead = below(6);
    if (lead == 0) text += '-';
    if (lead == 1) text += '+';
    if (lead == 2) text += '(';
    const int groups = below(5);
    for (int g = 0; g < groups; ++g) text += chance(80) ? "ZZZT" : "ZZZ.";
    text += chance(70) ? "ZZ9" : (chance(50) ? "999" : "Z");
    if (chance(75)) {
      text += 'V';
      text += chance(70) ? 'D' : (chance(50) ? '.' : ',');
      int decimals = below(5);
      if (chance(10)) decimals = below(60);
      if (chance(1)) decimals = 1000 + below(200);
      for (int i = 0; i < decimals; ++i) text += chance(85) ? '9' : 'Z';
    } else if (chance(20)) {
      text += "D99";
    }
    const int trail = below(6);
    if (trail == 0) text += '-';
    if (trail == 1) text += '+';
    if (trail == 2 || (lead == 2 && chance(80))) text += ')';
    if (chance(5)) text += " EUR";
    return text;
  }

  std::mt19937_64 random_;
};

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

// Each format is compiled once and then renders several amounts, as a
// cached format does, with both separators, every company and buffer sizes
// from none to roomy.
TEST(DisplayFormatPlanTest, RandomizedAgainstTheReference) {
  const std::uint64_t cases = environmentNumber("QUILRUN_PLAN_CASES", 1000000);
  const std::uint64_t seed = environmentNumber("QUILRUN_PLAN_SEED", 20240614);
  Generator generate(seed);
  std::uint64_t done = 0;
  std::uint64_t failures = 0;
  while (done < cases && failures < 10) {
    const std::string format = generate.format();
    const DisplayFormatPlan plan(format);
    for (int i = 0; i < 8 && done < cases; ++i, ++done) {
      const double amount = generate.amount();
      const std::string company = generate.company();
      const bool decimalPoint = generate.chance(50);
      const int size = generate.size();
      const ::testing::AssertionResult same =
          sameAsReference(amount, format, plan, company, decimalPoint, size);
      if (!same) {
        ++failures;
        ADD_FAILURE() << "seed " << seed << ", case " << done << ": " << same.message();
      }
    }
  }
  std::printf("%llu cases, seed %llu\n", static_cast<unsigned long long>(done),
              static_cast<unsigned long long>(seed));
}

// Every printed digit shows: a format with room for all of them holds the
// plan's integer printing to to_chars's, for every decimals count the exact
// printing takes on and beyond.
TEST(DisplayFormatPlanTest, PrintsTheDigitsPrintfPrints) {
  Generator generate(7);
  for (int decimals = 0; decimals <= 45; ++decimals) {
    const std::string format = std::string(330, 'Z') + "9VD" + std::string(decimals, '9');
    const DisplayFormatPlan plan(format);
    ASSERT_EQ(plan.decimals(), decimals);
    for (int i = 0; i < 2000; ++i) {
      const double amount = generate.amount();
      ASSERT_TRUE(sameAsReference(amount, format, plan, "100", i % 2 == 0, 4096));
    }
  }
}

}  // namespace
}  // namespace quilrun
