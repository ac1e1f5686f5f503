/*
 * Turns configuration text into ConnectorSettings. Each numeric key is looked up with
 * findConfigValue and read with readLogLevelNumber, and it is stored only when it lies within its
 * table range. The flag is stored only when it is 0 or 1, and the certificate path is stored as
 * found, minus trailing blanks. parse starts from the defaults, so any key it cannot use keeps its
 * default. read loads the file through Platform and gives the defaults when the name is empty or
 * the read fails.
 */
#include "config/ConnectorSettings.h"

#include "config/QuillonUtils.h"
#include "platform/Platform.h"

namespace quilrun {

namespace {

// A numeric key with its range; the setting keeps its default outside it.
struct NumberKey {
  const char* key;
  // The int member this key sets, applied to a settings value as settings.*field.
  int ConnectorSettings::*field;
  int low;
  int high;
};

const NumberKey kNumbers[] = {
    {"MaxConnections", &ConnectorSettings::maxConnections, 1, 1024},
    {"MaxDataFiles", &ConnectorSettings::maxDataFiles, 1, 1000000},
    {"ConnectTimeout", &ConnectorSettings::connectTimeout, 1, 3600},
    {"RequestTimeout", &ConnectorSettings::requestTimeout, 0, 86400},
    {"MaxReplyMB", &ConnectorSettings::maxReplyMB, 1, 1024},
};
const char* const kVerifyCertificates = "VerifyCertificates";
const char* const kCertificateFile = "CertificateFile";

}  // namespace

ConnectorSettings ConnectorSettings::parse(const std::string& text) {
  ConnectorSettings settings;
  // Shared by all keys; it is used only when the read just succeeded, so a value left over from an
  // earlier key never leaks in.
  int number = 0;
  for (const NumberKey& each : kNumbers) {
    // Both range bounds are inclusive: RequestTimeout=0 is taken, while MaxConnections=0 or
    // MaxConnections=1025 leaves 32.
    if (QuillonUtils::readLogLevelNumber(QuillonUtils::findConfigValue(text, each.key), number) &&
        number >= each.low && number <= each.high) {
      settings.*each.field = number;
    }
  }
  if (QuillonUtils::readLogLevelNumber(QuillonUtils::findConfigValue(text, kVerifyCertificates),
                                       number) &&
      (number == 0 || number == 1)) {
    // Any other number, such as 2, leaves the flag at false.
    settings.verifyCertificates = number == 1;
  }
  // A path does not end in blanks: those behind it are dropped.
  std::string file = QuillonUtils::findConfigValue(text, kCertificateFile);
  while (!file.empty() && (file.back() == ' ' || file.back() == '\t')) file.pop_back();
  // Empty when no line gives the key, which means the system's certificates.
  settings.certificateFile = file;
  return settings;
}

ConnectorSettings ConnectorSettings::read(const std::string& fileName) {
  // An empty name or an unreadable file gives the same result as a file with no keys.
  if (fileName.empty()) return ConnectorSettings();
  const FileRead file = Platform::current().readFile(fileName);
  if (file.status != FileRead::Status::Ok) return ConnectorSettings();
  return parse(file.contents);
}

bool ConnectorSettings::operator==(const ConnectorSettings& other) const {
  return maxConnections == other.maxConnections && maxDataFiles == other.maxDataFiles &&
         connectTimeout == other.connectTimeout && requestTimeout == other.requestTimeout &&
         maxReplyMB == other.maxReplyMB && verifyCertificates == other.verifyCertificates &&
         certificateFile == other.certificateFile;
}

}  // namespace quilrun
