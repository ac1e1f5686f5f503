#ifndef QUILRUN_ERPSIM_REQUESTREADER_H
#define QUILRUN_ERPSIM_REQUESTREADER_H

#include <optional>
#include <pugixml.hpp>
#include <string>

namespace erpsim {

// Reading the request documents of the store and properties endpoints. Each
// function returns the reason, starting "Malformed request: ", when the
// request is not as expected, and nullopt otherwise.
class RequestReader {
 public:
  // Parses body into document and checks that its root element is expected.
  // Whitespace-only element text is kept: a key may be a blank.
  static std::optional<std::string> parse(const std::string& body, const char* expected,
                                          pugi::xml_document& document);

  // The text of root's child name.
  static std::optional<std::string> field(pugi::xml_node root, const char* name,
                                          std::string& value);

  // The text of root's child name as a whole number of at most 32 bits.
  static std::optional<std::string> numberField(pugi::xml_node root, const char* name, int& value);

  // The data file a <propertiesRequest> names.
  static std::optional<std::string> propertiesRequest(const std::string& body,
                                                      std::string& dataFile);
};

}  // namespace erpsim

#endif
