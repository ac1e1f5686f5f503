#ifndef QUILRUN_CACHE_DISPLAYFORMATPLAN_H
#define QUILRUN_CACHE_DISPLAYFORMATPLAN_H

#include <cstddef>
#include <memory>
#include <string>

namespace quilrun {

// A display format compiled once, when it is cached, into what rendering an
// amount needs: the number of decimals to print, and for each company mask
// the format cut at its split point with its counts, so that a call only
// prints the amount's digits and fills the positions. The format language is
// described at functions/DisplayFormat.h; a plan renders exactly what parsing
// the format on every call did, failure marks included.
//
// Amounts are printed as "%.*f" prints them: with exact integer arithmetic in
// 32-bit pieces when the amount is below 2^53 and asks for at most 40
// decimals, otherwise with std::to_chars (snprintf for the few that do not
// fit its 1000-byte buffer), which print the same digits.
// Thread-safety: a plan never changes after construction; const operations
// may run on several threads at once, and copies are independent.
class DisplayFormatPlan {
 public:
  // What "C" stands for in a rendering: "999" or "9999".
  enum class Company { kThreeDigits, kFourDigits };

  // The outcome of rendering: length characters were written; formatted is
  // false when they are failure marks (a row of "!" as long as the output,
  // or a single "!" for an amount that prints as no number).
  struct Rendered {
    std::size_t length = 0;
    bool formatted = false;
  };

  // The plan of the empty format.
  DisplayFormatPlan();
  explicit DisplayFormatPlan(std::string displayFormat);

  // The display format as the ERP gave it.
  std::string displayFormat() const { return std::string(text_.data(), sourceLength_); }
  // The format as rendered, the one the log names: without its trailing
  // white space, unless it contains "C" (then as given).
  std::string renderedFormat() const { return std::string(text_.data(), renderedLength_); }
  // The number of decimals the amount is printed with (counted with "999").
  int decimals() const { return decimals_; }
  // The most characters render writes for company (at least 1).
  std::size_t maxLength(Company company) const;

  // Renders amount into out, which has room for maxLength(company)
  // characters (no terminator is written): "." and "," as decimal and
  // thousands separators when decimalPoint, else "," and ".".
  Rendered render(double amount, Company company, bool decimalPoint, char* out) const;

  // The steps one by one, as DisplayFormat offers them (see there).
  static int countDecimals(std::string& format, const std::string& companyMask);
  static std::string printAmount(double amount, int decimals);
  // Renders a printed amount through format (mask substituted for "C",
  // trailing white space kept) into output, replacing its contents.
  static bool renderPrinted(const std::string& printedAmount, const std::string& format,
                            const std::string& companyMask, char decimalSeparator,
                            char thousandsSeparator, std::string& output);

 private:
  // A format with the company mask substituted, cut at its split point: the
  // integer part [integerBegin, integerEnd) is filled from the right with
  // the integer digits, the tail [tailBegin, end) from the left with the
  // decimals. Offsets are into the text the layout was made from.
  struct Layout {
    std::size_t integerBegin = 0;
    std::size_t integerEnd = 0;
    std::size_t tailBegin = 0;
    std::size_t end = 0;
    std::size_t integerNines = 0;
    std::size_t tailNines = 0;
    std::size_t tailPositions = 0;  // digit positions of the tail
    char fill = ' ';
    bool parentheses = false;   // "(" or ")" before the split point
    bool plus = false;          // a "+" anywhere
    bool trailingSign = false;  // the format ends in "+" or "-"

    std::size_t length() const { return (integerEnd - integerBegin) + (end - tailBegin); }
  };

  // An amount's digits as "%.*f" printed and the rendering cleaned them:
  // the integer digits without leading zeros, the decimals without trailing
  // zeros, and the sign.
  struct Digits {
    const char* integer = nullptr;
    std::size_t integerCount = 0;
    const char* decimals = nullptr;
    std::size_t decimalCount = 0;
    bool negative = false;
  };

  // The most decimals the exact integer printing takes on.
  static constexpr int kFastDecimals = 40;
  // Room for the digits printFast writes: 16 integer digits and the decimals.
  static constexpr std::size_t kFastDigitsSize = 16 + kFastDecimals;

  static Layout layoutOf(const char* text, std::size_t begin, std::size_t end);
  // The digits "%.*f" prints for amount, written into buffer (kFastDigitsSize
  // bytes) with exact integer arithmetic; false, with nothing decided, for
  // an amount this does not take on (not finite, 2^53 or more, more than
  // kFastDecimals decimals, or below 2^-11 with more than 3 decimals).
  static bool printFast(double amount, int decimals, char* buffer, Digits& digits);
  // Cleans a printed amount as the rendering does: leading blanks and zeros
  // and every "-" dropped, a blank after the first kept character ends it,
  // split at its first "." or ","; kept holds the digits. False when a kept
  // character is no digit (as in "nan" and "inf").
  static bool clean(const char* printed, std::size_t size, std::string& kept, Digits& digits);
  static Rendered fill(const char* text, const Layout& layout, Digits digits, char decimalSeparator,
                       char thousandsSeparator, char* out);

  // Characters kept inline up to a size that holds common formats, so that
  // copying a plan out of the cache allocates nothing.
  class Characters {
   public:
    Characters() = default;
    explicit Characters(const std::string& text);
    Characters(const Characters& other);
    Characters(Characters&& other) noexcept;
    Characters& operator=(const Characters& other);
    Characters& operator=(Characters&& other) noexcept;
    ~Characters() = default;

    const char* data() const { return heap_ ? heap_.get() : inline_; }

   private:
    static constexpr std::size_t kInline = 64;
    void assign(const char* text, std::size_t size);

    std::size_t size_ = 0;
    std::unique_ptr<char[]> heap_;  // set when size_ > kInline
    char inline_[kInline];
  };

  // The format as given; with "C", then the format with "999" and the
  // format with "9999". The layouts are offsets into it.
  Characters text_;
  std::size_t sourceLength_ = 0;
  std::size_t renderedLength_ = 0;  // the format as rendered: a prefix
  Layout layouts_[2];               // for "999" and "9999" (the same without "C")
  int decimals_ = 0;
};

}  // namespace quilrun

#endif
