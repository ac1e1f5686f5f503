/*
 * Reads the XML request bodies of the store and properties endpoints with pugixml. parse loads the
 * body and checks its root element. field and numberField then read direct children of that root,
 * and propertiesRequest chains parse and field. Each step returns its reason at once, so the first
 * problem found is the one reported.
 */
#include "RequestReader.h"

#include "Numbers.h"

namespace erpsim {

std::optional<std::string> RequestReader::parse(const std::string& body, const char* expected,
                                                pugi::xml_document& document) {
  const pugi::xml_parse_result parsed = document.load_buffer(
      body.data(), body.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!parsed) {
    return std::string("Malformed request: not well-formed XML: ") + parsed.description();
  }
  const std::string root = document.document_element().name();
  if (root != expected) {
    return "Malformed request: the request element is <" + root + ">, not <" + expected + ">";
  }
  return std::nullopt;
}

std::optional<std::string> RequestReader::field(const pugi::xml_node root, const char* name,
                                                std::string& value) {
  const pugi::xml_node node = root.child(name);
  if (!node) return "Malformed request: <" + std::string(name) + "> is missing";
  // child_value gives the element's first text; an empty element yields "".
  value = node.child_value();
  return std::nullopt;
}

std::optional<std::string> RequestReader::numberField(const pugi::xml_node root, const char* name,
                                                      int& value) {
  std::string text;
  // A missing element is reported before a non-numeric one.
  if (auto error = field(root, name, text)) return error;
  const std::optional<int> number = Numbers::narrow(text);
  if (!number) {
    return "Malformed request: <" + std::string(name) + "> is not a number: '" + text + "'";
  }
  // value changes only on success.
  value = *number;
  return std::nullopt;
}

std::optional<std::string> RequestReader::propertiesRequest(const std::string& body,
                                                            std::string& dataFile) {
  pugi::xml_document document;
  if (auto error = parse(body, "propertiesRequest", document)) return error;
  return field(document.document_element(), "datafile", dataFile);
}

}  // namespace erpsim
