#include "LogTail.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace reporthost {

namespace fs = std::filesystem;

namespace {

bool isLogFileName(const std::string& name) {
  const std::string prefix = "Quilrun_";
  const std::string suffix = ".log";
  return name.size() > prefix.size() + suffix.size() &&
         name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

LogTail::LogTail(std::string folder) : folder_(std::move(folder)), read_(sizes()) {}

std::map<std::string, std::uintmax_t> LogTail::sizes() const {
  std::map<std::string, std::uintmax_t> found;
  std::error_code error;
  for (fs::directory_iterator entry(folder_, error), end; !error && entry != end;
       entry.increment(error)) {
    if (!isLogFileName(entry->path().filename().string())) continue;
    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(entry->path(), sizeError);
    if (!sizeError) found[entry->path().string()] = size;
  }
  return found;
}

std::vector<std::string> LogTail::newLines() {
  std::vector<std::string> lines;
  // The library names its files after the second it opened them, so the
  // order of names is the order of writing.
  for (const auto& [path, size] : sizes()) {
    std::uintmax_t& done = read_[path];
    if (size < done) done = 0;  // replaced by a new file of the same name
    if (size == done) continue;
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(done));
    std::string text(static_cast<std::size_t>(size - done), '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    // Only whole lines: a line still being written is read next time.
    const std::size_t end = text.rfind('\n');
    if (end == std::string::npos) continue;
    done += end + 1;
    std::size_t start = 0;
    while (start <= end) {
      const std::size_t lineEnd = text.find('\n', start);
      std::string line = text.substr(start, lineEnd - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      start = lineEnd + 1;
    }
  }
  return lines;
}

}  // namespace reporthost
