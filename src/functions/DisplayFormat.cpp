/*
 * Turns amounts and company numbers into display text, mostly by handing the work to
 * DisplayFormatPlan. The formatAmount that takes format text compiles a plan on each call and
 * reports the format as rendered. The plan overloads choose the company mask from a company
 * number's length, render into a buffer sized by the plan, and pass the result through fit, which
 * turns output too long for the caller's buffer into "!" marks. zeroPadded and fallback build the
 * texts for company numbers and for amounts with no format.
 */
#include "functions/DisplayFormat.h"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

namespace quilrun {

// Only the length matters: "1234" gives "9999", while "12", "12345" and "" all give "999".
std::string DisplayFormat::companyMask(const std::string& companyNumber) {
  return companyNumber.size() == 4 ? "9999" : "999";
}

int DisplayFormat::countDecimals(std::string& format, const std::string& companyMask) {
  return DisplayFormatPlan::countDecimals(format, companyMask);
}

std::string DisplayFormat::printAmount(double amount, int decimals) {
  return DisplayFormatPlan::printAmount(amount, decimals);
}

DisplayFormat::Rendering DisplayFormat::render(const std::string& printedAmount,
                                               const std::string& format,
                                               const std::string& companyMask,
                                               char decimalSeparator, char thousandsSeparator) {
  Rendering rendering;
  rendering.formatted = DisplayFormatPlan::renderPrinted(
      printedAmount, format, companyMask, decimalSeparator, thousandsSeparator, rendering.text);
  return rendering;
}

DisplayFormat::Rendering DisplayFormat::fit(Rendering rendering, int resultSize) {
  // room is what the buffer holds besides its terminating byte. With resultSize 6, a formatted
  // "12.345" of 6 characters exceeds room 5, so the text becomes "!!!!!!" and is cut to "!!!!!". A
  // resultSize of 0 leaves an empty failure.
  const std::size_t room = resultSize >= 1 ? static_cast<std::size_t>(resultSize) - 1 : 0;
  if (resultSize >= 1 && rendering.text.size() <= room) return rendering;
  // Marks replace only real output; text that already holds failure marks keeps them and is only
  // cut.
  if (rendering.formatted) rendering.text.assign(rendering.text.size(), '!');
  rendering.formatted = false;
  if (rendering.text.size() > room) rendering.text.resize(room);
  return rendering;
}

DisplayFormat::Outcome DisplayFormat::formatAmount(double amount, const std::string& format,
                                                   const std::string& companyNumber,
                                                   bool decimalPoint, int resultSize) {
  const DisplayFormatPlan plan(format);
  Rendering rendering = formatAmount(amount, plan, companyNumber, decimalPoint, resultSize);
  Outcome outcome;
  outcome.success = rendering.formatted;
  outcome.format = plan.renderedFormat();
  outcome.text = std::move(rendering.text);
  return outcome;
}

DisplayFormat::Rendering DisplayFormat::formatAmount(double amount, const DisplayFormatPlan& plan,
                                                     const std::string& companyNumber,
                                                     bool decimalPoint, int resultSize) {
  return formatAmount(amount, plan,
                      companyNumber.size() == 4 ? DisplayFormatPlan::Company::kFourDigits
                                                : DisplayFormatPlan::Company::kThreeDigits,
                      decimalPoint, resultSize);
}

DisplayFormat::Rendering DisplayFormat::formatAmount(double amount, const DisplayFormatPlan& plan,
                                                     DisplayFormatPlan::Company company,
                                                     bool decimalPoint, int resultSize) {
  // A common format renders on the stack and is copied into the answer
  // once; a longer one renders into the answer itself.
  char local[256];
  Rendering rendering;
  // The plan's maximum for this mask sizes the buffer, so render must write no more than that.
  // Past 256 bytes the string itself is the buffer, and it is shrunk to the written length
  // afterwards.
  const std::size_t room = plan.maxLength(company);
  char* output = local;
  if (room > sizeof local) {
    rendering.text.resize(room);
    output = &rendering.text[0];
  }
  const DisplayFormatPlan::Rendered rendered = plan.render(amount, company, decimalPoint, output);
  if (output == local) {
    rendering.text.assign(local, rendered.length);
  } else {
    rendering.text.resize(rendered.length);
  }
  rendering.formatted = rendered.formatted;
  return fit(std::move(rendering), resultSize);
}

std::string DisplayFormat::zeroPadded(int number, int width) {
  // Sign, zeros and digits are put together in one buffer and copied into
  // the answer once; a width beyond the buffer pads the answer itself.
  constexpr int kRoom = 32;
  char text[kRoom];
  char* out = text;
  // The sign counts in the width, as with printf: -42 at width 5 writes "-", then 2 zeros for the
  // remaining width 4, then the digits, giving "-0042".
  if (number < 0) {
    *out++ = '-';
    --width;
  }
  char digits[16];
  // The negation is done in unsigned arithmetic, so INT_MIN gives 2147483648 instead of
  // overflowing.
  const unsigned magnitude =
      number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
  const int count =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  const int zeros = count < width ? width - count : 0;
  // The buffer keeps one byte for a sign whether or not there is one. For 7 at width 40 the 39
  // zeros exceed 32 - 1 - 1 = 30, so the answer is built in a string instead.
  if (zeros > kRoom - 1 - count) {
    std::string padded(text, out);
    padded.append(static_cast<std::size_t>(zeros), '0');
    padded.append(digits, static_cast<std::size_t>(count));
    return padded;
  }
  for (int i = 0; i < zeros; ++i) *out++ = '0';
  std::memcpy(out, digits, static_cast<std::size_t>(count));
  return std::string(text, out + count);
}

std::string DisplayFormat::fallback(double amount) {
  // The largest double prints with 309 digits; 400 bytes hold it with room.
  char text[400];
  // A negative result, which signals an encoding error, gives an empty answer.
  if (std::snprintf(text, sizeof text, "** %.2f **", amount) < 0) return std::string();
  return std::string(text);
}

}  // namespace quilrun
