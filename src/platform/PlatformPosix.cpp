// The POSIX platform: /proc/self/exe, '/' separators, clock_gettime.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

#include "platform/Clock.h"
#include "platform/NoDestructor.h"
#include "platform/Platform.h"

namespace quilrun {

namespace {

class PosixPlatform final : public Platform {
 public:
  std::string executablePath() override {
    // readlink neither terminates nor reports truncation, so a result that fills the buffer may be
    // cut off: the buffer doubles (4096, 8192, ...) and the call repeats until the length comes
    // back shorter than the buffer.
    std::vector<char> buffer(4096);
    for (;;) {
      ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (length < 0) return std::string();
      if (static_cast<size_t>(length) < buffer.size()) {
        return std::string(buffer.data(), static_cast<size_t>(length));
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  char pathSeparator() override { return '/'; }

  bool isDirectory(const std::string& path) override {
    struct stat status;
    // stat follows symbolic links, so a link to a directory counts as a directory.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }

  std::FILE* openForAppend(const std::string& path) override {
    return std::fopen(path.c_str(), "a");
  }

  std::vector<std::string> listFiles(const std::string& folder) override {
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return names;
    // readdir returns null both at the end and on an error; either way the names gathered so far
    // are returned.
    while (const struct dirent* entry = ::readdir(directory)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // d_type is only a hint: file systems that do not fill it in say
      // DT_UNKNOWN, and then the entry itself is asked.
      if (entry->d_type == DT_DIR) continue;
      // Entries whose d_type is DT_LNK are kept as files even when the link points to a folder.
      if (entry->d_type == DT_UNKNOWN && isDirectory(folder + "/" + name)) continue;
      names.push_back(name);
    }
    ::closedir(directory);
    return names;
  }

  bool removeFile(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  FileRead readFile(const std::string& path) override {
    FileRead read;
    int descriptor;
    do {
      descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return failed(read, errno);
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
      // errno is saved before close, which may change it.
      const int error = errno;
      ::close(descriptor);
      return failed(read, error);
    }
    // Opening a directory read-only succeeds on POSIX, so fstat is what catches it.
    if (S_ISDIR(status.st_mode)) {
      ::close(descriptor);
      return failed(read, EISDIR);
    }
    char buffer[64 * 1024];
    for (;;) {
      // Reads until read returns 0 at end of file; EINTR repeats the read, so the loop blocks as
      // long as the file system does.
      const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
      if (got > 0) {
        read.contents.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        const int error = errno;
        ::close(descriptor);
        // Bytes read before the error are dropped: a failed read carries no contents.
        read.contents.clear();
        return failed(read, error);
      }
    }
    ::close(descriptor);
    read.status = FileRead::Status::Ok;
    return read;
  }

  std::int64_t wallSeconds() override {
    // Whole seconds need no hardware clock read: time() returns the seconds
    // the kernel keeps (a vDSO read on Linux, under a nanosecond).
    return static_cast<std::int64_t>(::time(nullptr));
  }

  UtcTime wallUtc() override {
    // The calendar by arithmetic (Clock::utcOf) rather than gmtime_r, which
    // takes the C library's time-zone lock at every call.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    UtcTime utc = Clock::utcOf(static_cast<std::int64_t>(now.tv_sec));
    // tv_nsec ranges from 0 to 999999999, so this gives 0 to 999; 123456789 ns becomes 123 ms.
    utc.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return utc;
  }

 private:
  // ENOTDIR, a path component that is not a folder, counts as NotFound; only IoError carries the
  // system's message.
  static FileRead& failed(FileRead& read, int error) {
    switch (error) {
      case ENOENT:
      case ENOTDIR:
        read.status = FileRead::Status::NotFound;
        break;
      case EISDIR:
        read.status = FileRead::Status::IsDirectory;
        break;
      case EACCES:
      case EPERM:
        read.status = FileRead::Status::PermissionDenied;
        break;
      default:
        read.status = FileRead::Status::IoError;
        read.error = std::error_code(error, std::generic_category()).message();
        break;
    }
    return read;
  }
};

}  // namespace

void Platform::writeAndFlush(std::FILE* file, const char* data, std::size_t size) {
  const int descriptor = ::fileno(file);
  if (descriptor < 0) return;
  while (size > 0) {
    // write may take fewer bytes than asked: with 100 bytes and 60 written, data advances by 60
    // and 40 remain for the next call. EINTR retries; a zero or any other error drops the rest
    // silently.
    const ssize_t written = ::write(descriptor, data, size);
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

std::uint64_t Platform::fileSize(std::FILE* file) {
  const int descriptor = ::fileno(file);
  struct stat status;
  // fstat asks the file, not the stream, so bytes that other processes appended count too.
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || status.st_size < 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

// POSIX does no newline translation, so the stored size is the size given.
std::size_t Platform::storedSize(const char* /*data*/, std::size_t size) { return size; }

Platform& Platform::native() {
  // Never destroyed: log statements may run during static destruction.
  static NoDestructor<PosixPlatform> platform;
  return platform.get();
}

}  // namespace quilrun
