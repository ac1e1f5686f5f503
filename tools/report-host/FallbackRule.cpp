#include "FallbackRule.h"

#include <cstdio>

#include "ArgumentParser.h"
#include "HostError.h"

namespace reporthost {

namespace {

// What a buffer of resultSize bytes holds of value.
std::string fitted(std::string value, int resultSize) {
  if (resultSize < 1) return std::string();
  if (value.size() > static_cast<std::size_t>(resultSize) - 1) value.resize(resultSize - 1);
  return value;
}

// The text the library received for argument index: "" for a null pointer.
std::string textArgument(const std::vector<std::string>& arguments, std::size_t index) {
  if (index >= arguments.size() || ArgumentParser::isNull(arguments[index])) return std::string();
  return arguments[index];
}

// The number the library received for argument index: 0 for a null pointer.
template <typename Number>
Number numberArgument(const std::vector<std::string>& arguments, std::size_t index) {
  if (index >= arguments.size() || ArgumentParser::isNull(arguments[index])) return Number{};
  return ArgumentParser::parse<Number>(arguments[index], "argument");
}

bool isRowOfExclamationMarks(const std::string& answer) {
  return !answer.empty() && answer.find_first_not_of('!') == std::string::npos;
}

}  // namespace

bool FallbackRule::isFallback(const std::string& function,
                              const std::vector<std::string>& arguments, const std::string& answer,
                              int resultSize) {
  try {
    if (function == "tt_getLabel" || function == "tt_getMessage") {
      return answer == fitted(textArgument(arguments, 1), resultSize);
    }
    if (function == "tt_formatAmount") {
      char text[400];
      std::snprintf(text, sizeof text, "** %.2f **", numberArgument<double>(arguments, 3));
      return answer == fitted(text, resultSize) || isRowOfExclamationMarks(answer);
    }
    if (function == "tt_formatCompany") {
      const std::string plain = std::to_string(numberArgument<int>(arguments, 1));
      return plain.size() < 3 && answer == fitted(plain, resultSize);
    }
  } catch (const HostError&) {
    // An argument the call could not have been made with: the renderer
    // reports the call as an error, not as a fallback.
    return false;
  }
  return answer.empty();
}

}  // namespace reporthost
