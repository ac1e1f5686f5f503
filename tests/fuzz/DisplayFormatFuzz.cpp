// Fuzzes the display-format rendering: any format, printed amount and buffer
// size must render without touching memory beyond the buffer, a result is
// either fully formatted or all failure marks, and the compiled plan writes
// byte for byte what the engine before plans wrote (ReferenceDisplayFormat).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "functions/DisplayFormat.h"
#include "functions/ReferenceDisplayFormat.h"
#include "support/DisplayFormatInto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  double amount;
  std::memcpy(&amount, data, sizeof amount);
  const bool decimalPoint = (data[8] & 1) != 0;
  const int resultSize = static_cast<int>(data[9]) - 8;  // -8 .. 247
  const std::string rest(reinterpret_cast<const char*>(data + 10), size - 10);
  const std::size_t split = rest.find('\n');
  const std::string format = rest.substr(0, split);
  const std::string company = split == std::string::npos ? "" : rest.substr(split + 1, 8);

  std::vector<char> buffer(resultSize > 0 ? static_cast<std::size_t>(resultSize) : 1, '#');
  const quilrun::DisplayFormat::Outcome outcome = quilrun::DisplayFormatInto::formatAmount(
      amount, format, company, decimalPoint, resultSize > 0 ? buffer.data() : nullptr, resultSize);
  if (resultSize > 0 && std::memchr(buffer.data(), '\0', buffer.size()) == nullptr)
    __builtin_trap();

  std::vector<char> expected(buffer.size(), '#');
  const quilrun::ReferenceDisplayFormat::Outcome reference =
      quilrun::ReferenceDisplayFormat::formatAmount(amount, format, company, decimalPoint,
                                                    resultSize > 0 ? expected.data() : nullptr,
                                                    resultSize);
  if (buffer != expected || outcome.success != reference.success ||
      outcome.format != reference.format) {
    __builtin_trap();
  }

  // The rendering of a raw printed amount, as the rest of the input gives it.
  const std::string mask = quilrun::DisplayFormat::companyMask(company);
  const quilrun::DisplayFormat::Rendering rendering =
      quilrun::DisplayFormat::render(company, format, mask, ',', '.');
  if (!rendering.formatted && rendering.text.find_first_not_of('!') != std::string::npos) {
    __builtin_trap();
  }
  const quilrun::ReferenceDisplayFormat::Rendering referenceRendering =
      quilrun::ReferenceDisplayFormat::render(company, format, mask, ',', '.');
  if (rendering.text != referenceRendering.text ||
      rendering.formatted != referenceRendering.formatted) {
    __builtin_trap();
  }
  return 0;
}
