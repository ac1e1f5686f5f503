/*
 * Parses a store request body into ImageRequest's fields, with two kinds of outcome. A returned
 * error means the document or its datafile cannot be read. keyError_ holds problems with the type
 * or its fields. The type's fields are read in a lambda called on the spot; its first error, or
 * nullopt, becomes keyError_, and parse itself still succeeds. keyError_ is assigned only once the
 * datafile has been read.
 */
#include "ImageRequest.h"

#include <pugixml.hpp>

#include "RequestReader.h"

namespace erpsim {

std::optional<std::string> ImageRequest::parse(const std::string& body) {
  pugi::xml_document document;
  if (auto error = RequestReader::parse(body, "imageRequest", document)) return error;
  const pugi::xml_node root = document.document_element();
  if (auto error = RequestReader::field(root, "datafile", dataFile_)) return error;

  // The first field that cannot be read, in the order the service checks them.
  keyError_ = [&]() -> std::optional<std::string> {
    std::string type;
    if (auto error = RequestReader::field(root, "type", type)) return error;
    // kind_ is set before the type's fields are read, so it names the requested type even when a
    // field fails; for "1" with a height but no width, keyError_ holds the width error. An unknown
    // type leaves kind_ as it was.
    if (type == "0") {
      kind_ = Kind::CompanyLogo;
      return std::nullopt;
    }
    if (type == "1") {
      kind_ = Kind::SensitivityImage;
      if (auto error = RequestReader::numberField(root, "height", height_)) return error;
      return RequestReader::numberField(root, "width", width_);
    }
    if (type == "2") {
      kind_ = Kind::ApplicationImage;
      return RequestReader::field(root, "guid", guid_);
    }
    if (type == "3") {
      kind_ = Kind::EnumImage;
      if (auto error = RequestReader::field(root, "domain", domain_)) return error;
      return RequestReader::numberField(root, "value", value_);
    }
    if (type == "4") {
      kind_ = Kind::AdditionalFile;
      if (auto error = RequestReader::field(root, "package", package_)) return error;
      if (auto error = RequestReader::field(root, "module", module_)) return error;
      return RequestReader::field(root, "name", name_);
    }
    if (type == "5") {
      kind_ = Kind::Barcode;
      if (auto error = RequestReader::field(root, "value", barcodeValue_)) return error;
      return RequestReader::field(root, "parameters", parameters_);
    }
    return "Malformed request: unknown image type '" + type + "'";
  }();
  return std::nullopt;
}

}  // namespace erpsim
