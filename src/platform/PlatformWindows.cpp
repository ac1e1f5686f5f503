// The Windows platform: GetModuleFileNameA, '\\' separators, GetSystemTime.
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/NoDestructor.h"
#include "platform/Platform.h"

namespace quilrun {

namespace {

class WindowsPlatform final : public Platform {
 public:
  // GetModuleFileNameA returns the buffer's size when it had to truncate, so a result as long as
  // the buffer means retry with twice the room: a 300-byte path first gets 260 back, then fits in
  // 520. A result of 0 is a failure and gives an empty string.
  std::string executablePath() override {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
      DWORD length =
          ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return std::string();
      if (length < buffer.size()) return std::string(buffer.data(), length);
      buffer.resize(buffer.size() * 2);
    }
  }

  char pathSeparator() override { return '\\'; }

  bool isDirectory(const std::string& path) override {
    struct _stat64i32 status;
    // False when the path cannot be stat'ed at all, as well as for anything that is not a
    // directory.
    return ::_stat64i32(path.c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
  }

  std::FILE* openForAppend(const std::string& path) override {
    // _SH_DENYNO lets other handles read and write the file while it is open here. Mode "a"
    // without 'b' is text mode, so each '\n' written is stored as "\r\n" (see storedSize).
    return ::_fsopen(path.c_str(), "a", _SH_DENYNO);
  }

  std::vector<std::string> listFiles(const std::string& folder) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    // The "\\*" pattern matches every entry of folder; a missing or unreadable folder gives an
    // empty list. Subdirectories, "." and ".." among them, are skipped by the attribute test.
    const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        names.push_back(found.cFileName);
      }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
  }

  bool removeFile(const std::string& path) override { return ::DeleteFileA(path.c_str()) != 0; }

  FileRead readFile(const std::string& path) override {
    FileRead read;
    // Checked before opening so that a directory reports IsDirectory rather than an open failure.
    if (isDirectory(path)) {
      read.status = FileRead::Status::IsDirectory;
      return read;
    }
    std::FILE* file = ::_fsopen(path.c_str(), "rb", _SH_DENYNO);
    if (file == nullptr) {
      // errno is copied at once, before any later call can overwrite it.
      const int error = errno;
      if (error == ENOENT) {
        read.status = FileRead::Status::NotFound;
      } else if (error == EACCES) {
        read.status = FileRead::Status::PermissionDenied;
      } else {
        read.error = std::error_code(error, std::generic_category()).message();
      }
      return read;
    }
    char buffer[64 * 1024];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      read.contents.append(buffer, got);
    // On a read error the part already read is dropped and the status is not set to Ok.
    if (std::ferror(file)) {
      read.contents.clear();
      read.error = "read error";
    } else {
      read.status = FileRead::Status::Ok;
    }
    std::fclose(file);
    return read;
  }

  std::int64_t wallSeconds() override { return static_cast<std::int64_t>(::_time64(nullptr)); }

  UtcTime wallUtc() override {
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    UtcTime utc;
    utc.year = now.wYear;
    utc.month = now.wMonth;
    utc.day = now.wDay;
    utc.hour = now.wHour;
    utc.minute = now.wMinute;
    utc.second = now.wSecond;
    utc.millisecond = now.wMilliseconds;
    return utc;
  }
};

}  // namespace

void Platform::writeAndFlush(std::FILE* file, const char* data, std::size_t size) {
  std::fwrite(data, 1, size, file);
  std::fflush(file);
}

std::uint64_t Platform::fileSize(std::FILE* file) {
  // The length the system holds for the file; bytes still waiting in the FILE's buffer are not
  // counted. Any failure gives 0.
  const int descriptor = ::_fileno(file);
  if (descriptor < 0) return 0;
  const __int64 length = ::_filelengthi64(descriptor);
  return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

// Adds one byte for each '\n', matching text mode's "\r\n" on disk: "ab\ncd\n" (6 bytes) is stored
// as 8.
std::size_t Platform::storedSize(const char* data, std::size_t size) {
  std::size_t stored = size;
  const char* end = data + size;
  for (const char* p = data;
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
       ++p) {
    ++stored;
  }
  return stored;
}

Platform& Platform::native() {
  // Never destroyed: log statements may run during static destruction.
  static NoDestructor<WindowsPlatform> platform;
  return platform.get();
}

}  // namespace quilrun
