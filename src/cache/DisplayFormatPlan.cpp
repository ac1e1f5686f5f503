#include "cache/DisplayFormatPlan.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace quilrun {

namespace {

// The working buffer the amount is printed into.
const int kPrintedAmountSize = 1000;

// A double has at most 1074 decimals; with more printf only pads zeros, so
// clamping the precision here changes no character, only the work.
const int kMaxPrintedDecimals = 1100;

const std::uint32_t kPowersOfTen[10] = {1,      10,      100,      1000,      10000,
                                        100000, 1000000, 10000000, 100000000, 1000000000};

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// What a format character is to the filling: the classes in the order the
// integer part tests them.
enum Class : unsigned char {
  kNine,       // "9"
  kDigit,      // "Z", "+", "-", "(", ")": a digit, else the sign
  kDecimal,    // "D"
  kThousands,  // "T"
  kPoint,      // "." or ",": a thousands separator before the split point, decimal after
  kCopy,       // anything else
};

constexpr unsigned char classify(char c) {
  switch (c) {
    case '9':
      return kNine;
    case 'Z':
    case '+':
    case '-':
    case '(':
    case ')':
      return kDigit;
    case 'D':
      return kDecimal;
    case 'T':
      return kThousands;
    case '.':
    case ',':
      return kPoint;
    default:
      return kCopy;
  }
}

// classify for every byte, looked up instead of switching per character.
struct ClassTable {
  constexpr ClassTable() : entries() {
    for (int c = 0; c < 256; ++c) entries[c] = classify(static_cast<char>(c));
  }
  unsigned char operator[](char c) const { return entries[static_cast<unsigned char>(c)]; }
  unsigned char entries[256];
};

constexpr ClassTable kClasses;

// White space as the C locale knows it; bytes above 0x7F are never blank.
bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSign(char c) { return c == '+' || c == '-'; }

bool allZeros(const char* digits, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (digits[i] != '0') return false;
  }
  return true;
}

// format with mask in place of every "C".
std::string substituteCompany(const std::string& format, const std::string& mask) {
  if (format.find('C') == std::string::npos) return format;
  std::string substituted;
  substituted.reserve(format.size() + mask.size());
  for (char c : format) {
    if (c == 'C') {
      substituted += mask;
    } else {
      substituted += c;
    }
  }
  return substituted;
}

void trimTrailingWhiteSpace(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && isWhiteSpace(text[end - 1])) --end;
  text.resize(end);
}

// Writes value's digits so that they end just before end (value > 0);
// returns where they start.
char* writeUnsigned(std::uint32_t value, char* end) {
  while (value >= 100) {
    const std::uint32_t rest = value / 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (value - rest * 100), 2);
    value = rest;
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * value, 2);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// Writes value (below 10^count) as exactly count digits, with leading zeros.
void writeFixed(std::uint32_t value, int count, char* at) {
  for (int i = count; i > 0; --i) {
    const std::uint32_t rest = value / 10;
    at[i - 1] = static_cast<char>('0' + (value - rest * 10));
    value = rest;
  }
}

}  // namespace

DisplayFormatPlan::Characters::Characters(const std::string& text) {
  assign(text.data(), text.size());
}

DisplayFormatPlan::Characters::Characters(const Characters& other) {
  assign(other.data(), other.size_);
}

DisplayFormatPlan::Characters::Characters(Characters&& other) noexcept { *this = std::move(other); }

DisplayFormatPlan::Characters& DisplayFormatPlan::Characters::operator=(const Characters& other) {
  if (this != &other) assign(other.data(), other.size_);
  return *this;
}

DisplayFormatPlan::Characters& DisplayFormatPlan::Characters::operator=(
    Characters&& other) noexcept {
  if (this != &other) {
    size_ = other.size_;
    heap_ = std::move(other.heap_);
    if (!heap_) std::memcpy(inline_, other.inline_, size_);
    other.size_ = 0;
  }
  return *this;
}

void DisplayFormatPlan::Characters::assign(const char* text, std::size_t size) {
  std::unique_ptr<char[]> heap;
  if (size > kInline) heap.reset(new char[size]);
  std::memcpy(heap ? heap.get() : inline_, text, size);
  heap_ = std::move(heap);
  size_ = size;
}

DisplayFormatPlan::DisplayFormatPlan() : DisplayFormatPlan(std::string()) {}

DisplayFormatPlan::DisplayFormatPlan(std::string displayFormat) {
  sourceLength_ = displayFormat.size();
  // Without "C" the format renders without its trailing white space; with
  // "C" it renders as given (see countDecimals).
  std::string rendered = displayFormat;
  decimals_ = countDecimals(rendered, "999");
  renderedLength_ = rendered.size();
  if (displayFormat.find('C') == std::string::npos) {
    text_ = Characters(displayFormat);
    layouts_[0] = layoutOf(text_.data(), 0, renderedLength_);
    layouts_[1] = layouts_[0];
  } else {
    std::string text = displayFormat;
    text += substituteCompany(displayFormat, "999");
    const std::size_t split = text.size();
    text += substituteCompany(displayFormat, "9999");
    text_ = Characters(text);
    layouts_[0] = layoutOf(text_.data(), sourceLength_, split);
    layouts_[1] = layoutOf(text_.data(), split, text.size());
  }
}

std::size_t DisplayFormatPlan::maxLength(Company company) const {
  const std::size_t length = layouts_[company == Company::kFourDigits ? 1 : 0].length();
  return length > 0 ? length : 1;
}

DisplayFormatPlan::Rendered DisplayFormatPlan::render(double amount, Company company,
                                                      bool decimalPoint, char* out) const {
  const Layout& layout = layouts_[company == Company::kFourDigits ? 1 : 0];
  const char* const text = text_.data();
  const char decimalSeparator = decimalPoint ? '.' : ',';
  const char thousandsSeparator = decimalPoint ? ',' : '.';
  char buffer[kFastDigitsSize];
  Digits digits;
  if (printFast(amount, decimals_, buffer, digits)) {
    return fill(text, layout, digits, decimalSeparator, thousandsSeparator, out);
  }
  const std::string printed = printAmount(amount, decimals_);
  std::string kept;
  if (!clean(printed.data(), printed.size(), kept, digits)) {
    out[0] = '!';
    return Rendered{1, false};
  }
  return fill(text, layout, digits, decimalSeparator, thousandsSeparator, out);
}

int DisplayFormatPlan::countDecimals(std::string& format, const std::string& companyMask) {
  const bool hasCompany = format.find('C') != std::string::npos;
  std::string counted = substituteCompany(format, companyMask);
  trimTrailingWhiteSpace(counted);
  // Only decimals are returned: the leading-sign rule adjusts the integer
  // positions alone and so changes nothing here.
  std::size_t decimals = 0;
  bool pointSeen = false;
  for (char c : counted) {
    if (c == 'V') {
      pointSeen = true;
    } else if (pointSeen && (isSign(c) || c == '9' || c == 'Z')) {
      ++decimals;
    }
  }
  // A trailing sign after "V" was counted as a decimal but holds none.
  if (pointSeen && !counted.empty() && isSign(counted.back())) --decimals;
  if (!hasCompany) format = counted;
  return decimals > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(decimals);
}

std::string DisplayFormatPlan::printAmount(double amount, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxPrintedDecimals) decimals = kMaxPrintedDecimals;
  char printed[kPrintedAmountSize];
  // to_chars writes the digits "%.*f" would, several times faster; only an
  // amount too long for the buffer takes snprintf, which cuts it there.
  const std::to_chars_result fast = std::to_chars(printed, printed + sizeof printed - 1, amount,
                                                  std::chars_format::fixed, decimals);
  if (fast.ec == std::errc()) return std::string(printed, fast.ptr);
  const int length = std::snprintf(printed, sizeof printed, "%.*f", decimals, amount);
  if (length < 0) return std::string();
  return std::string(printed);
}

bool DisplayFormatPlan::renderPrinted(const std::string& printedAmount, const std::string& format,
                                      const std::string& companyMask, char decimalSeparator,
                                      char thousandsSeparator, std::string& output) {
  const std::string substituted = substituteCompany(format, companyMask);
  const Layout layout = layoutOf(substituted.data(), 0, substituted.size());
  std::string kept;
  Digits digits;
  if (!clean(printedAmount.data(), printedAmount.size(), kept, digits)) {
    output = "!";
    return false;
  }
  output.assign(layout.length(), ' ');
  return fill(substituted.data(), layout, digits, decimalSeparator, thousandsSeparator, &output[0])
      .formatted;
}

// The split point is the first ")", the first "+" or "-" after a "9" or
// "Z", the first "V" (which belongs to neither part), or the end.
DisplayFormatPlan::Layout DisplayFormatPlan::layoutOf(const char* text, std::size_t begin,
                                                      std::size_t end) {
  Layout layout;
  std::size_t start = begin;
  if (end > begin && text[begin] == '*') {
    layout.fill = '*';
    start = begin + 1;
  }
  std::size_t integerEnd = end;
  std::size_t tailBegin = end;
  bool digitSeen = false;
  for (std::size_t i = start; i < end; ++i) {
    const char c = text[i];
    bool splitHere = false;
    if (c == '(') {
      layout.parentheses = true;
    } else if (c == ')') {
      layout.parentheses = true;
      splitHere = true;
    } else if (c == '+') {
      layout.plus = true;
      splitHere = digitSeen;
    } else if (c == '-') {
      splitHere = digitSeen;
    } else if (c == 'V') {
      integerEnd = i;
      tailBegin = i + 1;
      break;
    } else if (c == '9' || c == 'Z') {
      digitSeen = true;
    }
    if (splitHere) {
      integerEnd = i;
      tailBegin = i;
      break;
    }
  }
  layout.integerBegin = start;
  layout.integerEnd = integerEnd;
  layout.tailBegin = tailBegin;
  layout.end = end;
  for (std::size_t i = start; i < integerEnd; ++i) {
    if (text[i] == '9') ++layout.integerNines;
  }
  std::size_t others = 0;
  for (std::size_t i = tailBegin; i < end; ++i) {
    const char c = text[i];
    if (c == '9') {
      ++layout.tailNines;
    } else if (c == '+' || c == '-' || c == 'Z') {
      ++others;
      if (c == '+') layout.plus = true;
    }
  }
  layout.trailingSign = end > begin && isSign(text[end - 1]);
  // The trailing sign is the tail's last character and holds no digit.
  if (layout.trailingSign && tailBegin < end) --others;
  layout.tailPositions = layout.tailNines + others;
  return layout;
}

bool DisplayFormatPlan::printFast(double amount, int decimals, char* buffer, Digits& digits) {
  if (decimals < 0) decimals = 0;
  if (decimals > kFastDecimals) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &amount, sizeof bits);
  const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7FF;
  if (exponent == 0x7FF) return false;  // infinite or not a number
  // |amount| = mantissa / 2^shift.
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int shift = 1074;
  if (exponent != 0) {
    mantissa |= std::uint64_t{1} << 52;
    shift = 1075 - static_cast<int>(exponent);
  }
  // The integer part and the fraction as a 64-bit binary fraction, both exact.
  std::uint64_t integer = 0;
  std::uint64_t fraction = 0;
  if (mantissa == 0) {
    // zero
  } else if (shift < 0) {
    return false;  // 2^53 or more
  } else if (shift == 0) {
    integer = mantissa;
  } else if (shift < 64) {
    integer = mantissa >> shift;
    fraction = mantissa << (64 - shift);
  } else if (shift == 64) {
    fraction = mantissa;
  } else if (decimals <= 3) {
    // Below 2^-11 and so below half of 0.001: every printed digit is 0.
  } else {
    return false;
  }

  // The decimals, up to 9 at a time: the fraction times 10^count in 32-bit
  // halves (one 32 x 32 -> 64 multiplication each), whose integer part is
  // the next digits and whose fraction is what is left.
  char* const decimalDigits = buffer + 16;
  std::uint32_t high = static_cast<std::uint32_t>(fraction >> 32);
  std::uint32_t low = static_cast<std::uint32_t>(fraction);
  for (int done = 0; done < decimals;) {
    const int count = decimals - done < 9 ? decimals - done : 9;
    const std::uint32_t scale = kPowersOfTen[count];
    const std::uint64_t lowProduct = static_cast<std::uint64_t>(low) * scale;
    const std::uint64_t highProduct = static_cast<std::uint64_t>(high) * scale + (lowProduct >> 32);
    writeFixed(static_cast<std::uint32_t>(highProduct >> 32), count, decimalDigits + done);
    high = static_cast<std::uint32_t>(highProduct);
    low = static_cast<std::uint32_t>(lowProduct);
    done += count;
  }
  // Round what is left to nearest, a tie to an even last digit, as printf.
  bool roundUp;
  if (high != 0x80000000u) {
    roundUp = high > 0x80000000u;
  } else if (low != 0) {
    roundUp = true;
  } else {
    const unsigned last = decimals > 0 ? static_cast<unsigned>(decimalDigits[decimals - 1] - '0')
                                       : static_cast<unsigned>(integer & 1);
    roundUp = (last & 1) != 0;
  }
  if (roundUp) {
    int i = decimals;
    while (i > 0 && decimalDigits[i - 1] == '9') decimalDigits[--i] = '0';
    if (i > 0) {
      ++decimalDigits[i - 1];
    } else {
      ++integer;
    }
  }
  std::size_t decimalCount = static_cast<std::size_t>(decimals);
  while (decimalCount > 0 && decimalDigits[decimalCount - 1] == '0') --decimalCount;

  // The integer part (at most 2^53) before the decimals, no leading zeros.
  char* const integerEnd = buffer + 16;
  char* integerBegin = integerEnd;
  if (integer != 0) {
    if ((integer >> 32) == 0) {
      integerBegin = writeUnsigned(static_cast<std::uint32_t>(integer), integerEnd);
    } else {
      // integer = upper * 10^9 + rest, upper below 2^24: estimated in
      // floating point (exact input, any rounding), then corrected exactly,
      // which spares a 64-bit division on 32-bit targets.
      std::uint32_t upper = static_cast<std::uint32_t>(
          static_cast<double>(static_cast<std::int64_t>(integer)) * 1e-9);
      std::uint64_t product = static_cast<std::uint64_t>(upper) * 1000000000u;
      while (product > integer) {
        --upper;
        product -= 1000000000u;
      }
      std::uint64_t rest = integer - product;
      while (rest >= 1000000000u) {
        ++upper;
        rest -= 1000000000u;
      }
      writeFixed(static_cast<std::uint32_t>(rest), 9, integerEnd - 9);
      integerBegin = writeUnsigned(upper, integerEnd - 9);
    }
  }
  digits.integer = integerBegin;
  digits.integerCount = static_cast<std::size_t>(integerEnd - integerBegin);
  digits.decimals = decimalDigits;
  digits.decimalCount = decimalCount;
  digits.negative = (bits >> 63) != 0;
  return true;
}

bool DisplayFormatPlan::clean(const char* printed, std::size_t size, std::string& kept,
                              Digits& digits) {
  kept.clear();
  digits.negative = false;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = printed[i];
    if (c == '-') {
      digits.negative = true;
      continue;
    }
    if (kept.empty()) {
      if (c == ' ' || c == '0') continue;
    } else if (c == ' ') {
      break;
    }
    kept += c;
  }
  const std::size_t point = kept.find_first_of(".,");
  digits.integer = kept.data();
  digits.integerCount = point == std::string::npos ? kept.size() : point;
  digits.decimals = kept.data() + digits.integerCount;
  digits.decimalCount = 0;
  if (point != std::string::npos) {
    ++digits.decimals;
    digits.decimalCount = kept.size() - point - 1;
  }
  // A second point is no number either: its digits would land in the
  // output as if they were decimals.
  bool valid = true;
  for (std::size_t i = 0; i < digits.integerCount; ++i) valid = valid && isDigit(digits.integer[i]);
  for (std::size_t i = 0; i < digits.decimalCount; ++i) {
    valid = valid && isDigit(digits.decimals[i]);
  }
  while (digits.decimalCount > 0 && digits.decimals[digits.decimalCount - 1] == '0') {
    --digits.decimalCount;
  }
  return valid;
}

DisplayFormatPlan::Rendered DisplayFormatPlan::fill(const char* text, const Layout& layout,
                                                    Digits digits, char decimalSeparator,
                                                    char thousandsSeparator, char* out) {
  // Keep at most as many decimals as the tail has digit positions.
  if (digits.decimalCount > layout.tailPositions) digits.decimalCount = layout.tailPositions;
  // "-0.00" and the like: a zero shows no sign.
  if (digits.integerCount == 0 && allZeros(digits.decimals, digits.decimalCount)) {
    digits.negative = false;
  }
  const char fillCharacter = layout.fill;
  char sign = digits.negative ? '-' : (layout.plus ? '+' : ' ');
  const bool inParentheses = digits.negative && layout.parentheses;
  if (inParentheses) sign = ')';
  // With "*" fill a blank sign is a star. Once a sign is placed the fill
  // takes its place, so the sign is never blank again: checked once here,
  // before any position reads it.
  if (sign == ' ' && fillCharacter == '*') sign = '*';

  // The tail, from the left, with the decimals. A sign that goes to a
  // position leaves the fill for later ones.
  const std::size_t integerLength = layout.integerEnd - layout.integerBegin;
  char* output = out + integerLength;
  std::size_t next = 0;
  std::size_t ninesLeft = layout.tailNines;
  for (std::size_t i = layout.tailBegin; i < layout.end; ++i) {
    const char c = text[i];
    const bool digitsLeft = next < digits.decimalCount;
    switch (c) {
      case '9':
        *output++ = digitsLeft ? digits.decimals[next++] : '0';
        --ninesLeft;
        break;
      case '(':
      case ')':
      case '+':
      case '-':
      case 'Z':
        if (digitsLeft) {
          *output++ = digits.decimals[next++];
        } else if (c == 'Z' && !layout.trailingSign && isSign(sign)) {
          // A leading sign is kept for the integer part.
          *output++ = fillCharacter;
        } else {
          *output++ = sign;
          sign = fillCharacter;
        }
        break;
      case 'D':
      case 'T':
        if (digitsLeft || ninesLeft > 0) {
          *output++ = c == 'D' ? decimalSeparator : thousandsSeparator;
        } else if (layout.trailingSign) {
          *output++ = sign;
          sign = fillCharacter;
        } else {
          *output++ = fillCharacter;
        }
        break;
      case '.':
      case ',':
        if (digitsLeft || ninesLeft > 0) {
          *output++ = decimalSeparator;
        } else if (!layout.trailingSign && sign == '-') {
          *output++ = fillCharacter;
        } else {
          *output++ = sign;
          sign = fillCharacter;
        }
        break;
      default:
        *output++ = c;
        break;
    }
  }

  // The integer part, from the right, with the integer digits: first while
  // digits are left (every digit position takes one, every separator
  // shows), then the positions left of them.
  if (inParentheses) sign = '(';
  const char* const integerPart = text + layout.integerBegin;
  std::size_t digitsLeft = digits.integerCount;
  ninesLeft = layout.integerNines;
  std::size_t k = integerLength;
  while (k > 0 && digitsLeft > 0) {
    const char c = integerPart[--k];
    const unsigned char kind = kClasses[c];
    if (kind <= kDigit) {
      if (kind == kNine) --ninesLeft;
      out[k] = digits.integer[--digitsLeft];
    } else if (kind == kCopy) {
      out[k] = c;
    } else {
      out[k] = kind == kDecimal ? decimalSeparator : thousandsSeparator;
    }
  }
  while (k > 0) {
    const char c = integerPart[--k];
    const unsigned char kind = kClasses[c];
    if (kind == kNine) {
      out[k] = '0';
      --ninesLeft;
    } else if (kind == kCopy) {
      out[k] = c;
    } else if (kind != kDigit && ninesLeft > 0) {
      out[k] = kind == kDecimal ? decimalSeparator : thousandsSeparator;
    } else {
      out[k] = sign;
      sign = fillCharacter;
    }
  }

  // Integer digits without a position, or a negative amount without its
  // sign, fail: every position becomes a mark.
  const std::size_t length = static_cast<std::size_t>(output - out);
  bool fits = allZeros(digits.integer, digitsLeft);
  if (digits.negative) {
    if (inParentheses) {
      fits = fits && std::memchr(out, '(', length) != nullptr &&
             std::memchr(out, ')', length) != nullptr;
    } else {
      fits = fits && std::memchr(out, '-', length) != nullptr;
    }
  }
  if (!fits) std::memset(out, '!', length);
  return Rendered{length, fits};
}

}  // namespace quilrun
