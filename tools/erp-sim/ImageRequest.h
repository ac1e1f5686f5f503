#ifndef QUILRUN_ERPSIM_IMAGEREQUEST_H
#define QUILRUN_ERPSIM_IMAGEREQUEST_H

#include <optional>
#include <string>

namespace erpsim {

// A parsed "store" request for the URL of an image or file:
//   <imageRequest><datafile>R1</datafile><type>T</type>...fields of T...</imageRequest>
// with the fields per type
//   0 company logo        none
//   1 sensitivity image   height, width (numbers)
//   2 application image   guid
//   3 enum image          domain, value (number)
//   4 additional file     package, module, name
//   5 barcode             value, parameters
// The request is read in two steps, so that the service can check the
// session between them: parse reads the document and its data file, key
// tells why the type's fields cannot be read.
class ImageRequest {
 public:
  enum class Kind {
    CompanyLogo = 0,
    SensitivityImage = 1,
    ApplicationImage = 2,
    EnumImage = 3,
    AdditionalFile = 4,
    Barcode = 5,
  };

  // Reads body; the reason when it is not an image request with a data file.
  std::optional<std::string> parse(const std::string& body);

  // After a successful parse: the reason the type or its fields cannot be
  // read, or nullopt when all are set.
  const std::optional<std::string>& keyError() const { return keyError_; }

  const std::string& dataFile() const { return dataFile_; }
  Kind kind() const { return kind_; }
  int height() const { return height_; }
  int width() const { return width_; }
  const std::string& guid() const { return guid_; }
  const std::string& domain() const { return domain_; }
  // The enum image's value.
  int value() const { return value_; }
  const std::string& package() const { return package_; }
  const std::string& module() const { return module_; }
  const std::string& name() const { return name_; }
  const std::string& barcodeValue() const { return barcodeValue_; }
  const std::string& parameters() const { return parameters_; }

 private:
  std::optional<std::string> keyError_;
  std::string dataFile_;
  Kind kind_ = Kind::CompanyLogo;
  int height_ = 0;
  int width_ = 0;
  std::string guid_;
  std::string domain_;
  int value_ = 0;
  std::string package_;
  std::string module_;
  std::string name_;
  std::string barcodeValue_;
  std::string parameters_;
};

}  // namespace erpsim

#endif
