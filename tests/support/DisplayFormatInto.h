/*
 * Wraps DisplayFormat so tests can get its text either as a returned value or copied into a
 * caller's char buffer. Each buffer overload works out the room first and passes it to
 * DisplayFormat, which fits or formats within it. The text is then handed to ResultBuffer::write,
 * and the overload returns the formatted flag or the whole Outcome.
 */
#ifndef QUILRUN_TESTS_SUPPORT_DISPLAYFORMATINTO_H
#define QUILRUN_TESTS_SUPPORT_DISPLAYFORMATINTO_H

#include <string>

#include "functions/DisplayFormat.h"
#include "host/ResultBuffer.h"

namespace quilrun {

// DisplayFormat's renderings written into a caller's buffer the way the
// exports write an answer, for the tests that check the buffer byte by
// byte. A null buffer or a size below 1 receives nothing and counts as too
// small.
class DisplayFormatInto {
 public:
  // Passes straight through with no buffer and no fitting, so tests can compare the unfitted
  // rendering with what the buffer overload writes.
  static DisplayFormat::Rendering render(const std::string& printedAmount,
                                         const std::string& format, const std::string& companyMask,
                                         char decimalSeparator, char thousandsSeparator) {
    return DisplayFormat::render(printedAmount, format, companyMask, decimalSeparator,
                                 thousandsSeparator);
  }

  static bool render(const std::string& printedAmount, const std::string& format,
                     const std::string& companyMask, char decimalSeparator, char thousandsSeparator,
                     char* result, int resultSize) {
    // The rendering is fitted to the room before anything is written, so the buffer only ever
    // receives the already fitted text.
    const DisplayFormat::Rendering rendering =
        DisplayFormat::fit(DisplayFormat::render(printedAmount, format, companyMask,
                                                 decimalSeparator, thousandsSeparator),
                           room(result, resultSize));
    ResultBuffer::write(result, resultSize, rendering.text);
    return rendering.formatted;
  }

  // Returns the whole Outcome rather than a flag, so tests can check its other fields besides the
  // text.
  static DisplayFormat::Outcome formatAmount(double amount, const std::string& format,
                                             const std::string& companyNumber, bool decimalPoint,
                                             char* result, int resultSize) {
    DisplayFormat::Outcome outcome = DisplayFormat::formatAmount(
        amount, format, companyNumber, decimalPoint, room(result, resultSize));
    ResultBuffer::write(result, resultSize, outcome.text);
    return outcome;
  }

  static bool formatAmount(double amount, const DisplayFormatPlan& plan,
                           const std::string& companyNumber, bool decimalPoint, char* result,
                           int resultSize) {
    const DisplayFormat::Rendering rendering = DisplayFormat::formatAmount(
        amount, plan, companyNumber, decimalPoint, room(result, resultSize));
    ResultBuffer::write(result, resultSize, rendering.text);
    return rendering.formatted;
  }

 private:
  // A null buffer counts as zero room even with a positive size: (nullptr, 20) gives 0, so
  // DisplayFormat handles it as too small.
  static int room(const char* result, int resultSize) { return result != nullptr ? resultSize : 0; }
};

}  // namespace quilrun

#endif
