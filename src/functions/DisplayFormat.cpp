#include "functions/DisplayFormat.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/ResultBuffer.h"

namespace quilrun {

namespace {

// Room on the stack for the output of a common format; a longer one renders
// into the heap.
const std::size_t kLocalOutputSize = 256;

}  // namespace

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

bool DisplayFormat::render(const std::string& printedAmount, const std::string& format,
                           const std::string& companyMask, char decimalSeparator,
                           char thousandsSeparator, char* result, int resultSize) {
  Rendering rendering =
      render(printedAmount, format, companyMask, decimalSeparator, thousandsSeparator);
  const bool fits = result != nullptr && resultSize >= 1 &&
                    rendering.text.size() <= static_cast<std::size_t>(resultSize) - 1;
  if (!fits && rendering.formatted) {
    rendering.formatted = false;
    rendering.text.assign(rendering.text.size(), '!');
  }
  ResultBuffer::write(result, resultSize, rendering.text);
  return rendering.formatted;
}

DisplayFormat::Outcome DisplayFormat::formatAmount(double amount, const std::string& format,
                                                   const std::string& companyNumber,
                                                   bool decimalPoint, char* result,
                                                   int resultSize) {
  const DisplayFormatPlan plan(format);
  Outcome outcome;
  outcome.success = formatAmount(amount, plan, companyNumber, decimalPoint, result, resultSize);
  outcome.format = plan.renderedFormat();
  return outcome;
}

DisplayFormat::Rendering DisplayFormat::formatAmount(double amount, const DisplayFormatPlan& plan,
                                                     const std::string& companyNumber,
                                                     bool decimalPoint, int resultSize) {
  const DisplayFormatPlan::Company company = companyNumber.size() == 4
                                                 ? DisplayFormatPlan::Company::kFourDigits
                                                 : DisplayFormatPlan::Company::kThreeDigits;
  Rendering rendering;
  rendering.text.resize(plan.maxLength(company));
  const DisplayFormatPlan::Rendered rendered =
      plan.render(amount, company, decimalPoint, &rendering.text[0]);
  rendering.text.resize(rendered.length);
  rendering.formatted = rendered.formatted;
  // A cut amount would read as a different number: an output longer than
  // the buffer holds fails, as marks cut to the buffer.
  const std::size_t room = resultSize >= 1 ? static_cast<std::size_t>(resultSize) - 1 : 0;
  if (rendering.text.size() > room) {
    if (rendering.formatted) rendering.text.assign(rendering.text.size(), '!');
    rendering.formatted = false;
    rendering.text.resize(room);
  }
  return rendering;
}

bool DisplayFormat::formatAmount(double amount, const DisplayFormatPlan& plan,
                                 const std::string& companyNumber, bool decimalPoint, char* result,
                                 int resultSize) {
  ResultBuffer::clear(result, resultSize);
  const DisplayFormatPlan::Company company = companyNumber.size() == 4
                                                 ? DisplayFormatPlan::Company::kFourDigits
                                                 : DisplayFormatPlan::Company::kThreeDigits;
  char local[kLocalOutputSize];
  std::string large;
  char* output = local;
  const std::size_t room = plan.maxLength(company);
  if (room > sizeof local) {
    large.resize(room);
    output = &large[0];
  }
  DisplayFormatPlan::Rendered rendered = plan.render(amount, company, decimalPoint, output);
  // A cut amount would read as a different number: an output longer than
  // the buffer holds fails, as marks cut to the buffer.
  const bool fits = result != nullptr && resultSize >= 1 &&
                    rendered.length <= static_cast<std::size_t>(resultSize) - 1;
  if (!fits && rendered.formatted) {
    rendered.formatted = false;
    std::memset(output, '!', rendered.length);
  }
  ResultBuffer::write(result, resultSize, output, rendered.length);
  return rendered.formatted;
}

std::string DisplayFormat::fallback(double amount) {
  // The largest double prints with 309 digits; 400 bytes hold it with room.
  char text[400];
  if (std::snprintf(text, sizeof text, "** %.2f **", amount) < 0) return std::string();
  return std::string(text);
}

}  // namespace quilrun
