#ifndef QUILRUN_REPORTHOST_LIVEDATAFILE_H
#define QUILRUN_REPORTHOST_LIVEDATAFILE_H

#include <pugixml.hpp>
#include <string>

namespace reporthost {

// The data file of a report run on the live report server (the file
// <share>/Talmxmlfiles/<name>-i, holding the run's jsessionId and
// webserviceURL), to be run again through a recorder: its name as the
// report functions take it, and its text with the web service URL pointed
// elsewhere.
// Thread-safety: one thread at a time.
class LiveDataFile {
 public:
  // Reads the file at path. Throws a usage HostError when it cannot be read,
  // is not XML or gives no data file name.
  explicit LiveDataFile(const std::string& path);

  LiveDataFile(const LiveDataFile&) = delete;
  LiveDataFile& operator=(const LiveDataFile&) = delete;

  // The data file name the report functions take: the file's name without
  // its "-i" (the whole name when it has none).
  const std::string& name() const { return name_; }

  // The file's text with url as its web service URL: in the first
  // webserviceURL element, the one the library reads, or in one added to the
  // root element when there is none. Everything else (the session id
  // included) is kept, in the file's own encoding.
  std::string pointedAt(const std::string& url) const;

 private:
  std::string path_;
  std::string name_;
  pugi::xml_document document_;
  pugi::xml_encoding encoding_ = pugi::encoding_auto;
};

}  // namespace reporthost

#endif
