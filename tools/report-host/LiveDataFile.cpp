/*
 * Loads a live run's data file once, keeping its parsed XML and its encoding, and takes the data
 * file name from the file's name. Each pointedAt call then rewrites a copy of that document with a
 * new web service URL, so the loaded document stays as read and can serve any number of calls.
 */
#include "LiveDataFile.h"

#include <filesystem>
#include <sstream>
#include <string>

#include "HostError.h"
#include "HostFiles.h"
#include "cache/XmlSearch.h"

namespace reporthost {

namespace {

constexpr const char* dataFileSuffix = "-i";
constexpr const char* urlElement = "webserviceURL";

}  // namespace

LiveDataFile::LiveDataFile(const std::string& path) : path_(path) {
  if (!HostFiles::isReadableFile(path)) {
    throw HostError(ExitCode::Usage, "cannot read the data file " + path);
  }
  name_ = std::filesystem::path(path).filename().string();
  const std::size_t suffix = std::char_traits<char>::length(dataFileSuffix);
  // A name that is exactly "-i" is not stripped here and is refused just below; "run42-i" gives
  // "run42".
  if (name_.size() > suffix && name_.compare(name_.size() - suffix, suffix, dataFileSuffix) == 0) {
    name_.erase(name_.size() - suffix);
  }
  if (name_.empty() || name_ == dataFileSuffix) {
    throw HostError(ExitCode::Usage, "the data file " + path + " gives no data file name");
  }
  // Comments, declarations and the whitespace between elements are kept, so
  // that the copy differs from the file in its URL alone.
  const pugi::xml_parse_result parsed =
      document_.load_file(path.c_str(), pugi::parse_full | pugi::parse_ws_pcdata);
  if (!parsed) {
    throw HostError(ExitCode::Usage, "the data file " + path +
                                         " is not XML: " + parsed.description() + " at offset " +
                                         std::to_string(parsed.offset));
  }
  encoding_ = parsed.encoding;
}

std::string LiveDataFile::pointedAt(const std::string& url) const {
  pugi::xml_document copy;
  // Working on a copy leaves document_ untouched, so each call starts from the file as read.
  copy.reset(document_);
  pugi::xml_node element = quilrun::XmlSearch::first(copy, urlElement);
  if (!element) element = copy.document_element().append_child(urlElement);
  while (element.first_child()) element.remove_child(element.first_child());
  element.text().set(url.c_str());
  std::ostringstream text;
  copy.save(text, "", pugi::format_raw | pugi::format_no_declaration, encoding_);
  return text.str();
}

}  // namespace reporthost
