/*
 * Resolves files in the running report-host's own folder and tells whether a path is a regular
 * file that opens for reading.
 */
#include "HostFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "DynamicLibrary.h"
#include "HostError.h"

namespace reporthost {

std::string HostFiles::besideReportHost(const char* fileName) {
  const std::string folder = DynamicLibrary::executableFolder();
  // An empty folder would give a path relative to the working directory, so it is refused.
  if (folder.empty()) {
    throw HostError(ExitCode::Failure, "cannot find the report-host executable's folder");
  }
  return folder + DynamicLibrary::pathSeparator() + fileName;
}

bool HostFiles::isReadableFile(const std::string& path) {
  std::error_code error;
  // The error_code overload makes a missing or unreachable path false instead of a thrown
  // filesystem_error, and the open then rejects a file that exists but cannot be read.
  return std::filesystem::is_regular_file(path, error) && std::ifstream(path).good();
}

}  // namespace reporthost
