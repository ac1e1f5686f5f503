#include "diagnostics/LogStream.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "diagnostics/LogFileNames.h"
#include "diagnostics/LogRecord.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"
#include "platform/NoDestructor.h"
#include "platform/PathRules.h"
#include "platform/Platform.h"
#include "platform/ThreadAnnotations.h"

namespace quilrun {

namespace {

enum class StreamState { Unchosen, File, StandardOutput, Closed };

// Room kept in a file for the line that names the next file, so that a file
// with it stays within its limit: the prefix (about 90 bytes), the text and a
// name of two 20-digit numbers take less than 200.
constexpr std::uint64_t kNoticeRoom = 256;

struct StreamData {
  Mutex mutex;
  StreamState state GUARDED_BY(mutex) = StreamState::Unchosen;
  std::FILE* file GUARDED_BY(mutex) = nullptr;
  // The folder of the file ("" for the current directory), its name, and
  // the two joined.
  std::string folder GUARDED_BY(mutex);
  std::string name GUARDED_BY(mutex);
  std::string path GUARDED_BY(mutex);
  // The file's size: what it held when opened plus what this process wrote.
  std::uint64_t size GUARDED_BY(mutex) = 0;
  // The size past which the next line goes into a new file: the limit, or
  // further on after a new file could not be opened.
  std::uint64_t switchAt GUARDED_BY(mutex) = LogLimits::kDefaultMaxBytes;
  LogLimits limits GUARDED_BY(mutex);
  bool limitsSet GUARDED_BY(mutex) = false;
  LogSink* sink GUARDED_BY(mutex) = nullptr;
};

// Never destroyed: lines may still be written while static objects of the
// host or of the library are being destroyed.
StreamData& streamData() {
  static NoDestructor<StreamData> data;
  return data.get();
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The path of name in folder ("" for the current directory).
std::string inFolder(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : PathRules::join(folder, Platform::current().pathSeparator(), name);
}

// The names in the file's folder.
std::vector<std::string> listFolder(StreamData& data) REQUIRES(data.mutex) {
  return Platform::current().listFiles(data.folder.empty() ? "." : data.folder);
}

// Removes the oldest of the library's log files among present (the names in
// the file's folder) until the limit's number remain with the current one.
// A file that cannot be removed is left.
void prune(StreamData& data, const std::vector<std::string>& present) REQUIRES(data.mutex) {
  Platform& platform = Platform::current();
  for (const std::string& name :
       LogFileNames::toRemove(present, data.name, data.limits.keepFiles)) {
    platform.removeFile(inFolder(data.folder, name));
  }
}

// Starts using file, just opened at path, for the lines.
void useFile(StreamData& data, std::FILE* file, const std::string& folder, const std::string& name,
             const std::string& path) REQUIRES(data.mutex) {
  data.state = StreamState::File;
  data.file = file;
  data.folder = folder;
  data.name = name;
  data.path = path;
  data.size = Platform::fileSize(file);
  data.switchAt = data.limits.maxBytes;
}

// Picks the log file and opens it.
void chooseStream(StreamData& data) REQUIRES(data.mutex) {
  Platform& platform = Platform::current();
  const char separator = platform.pathSeparator();
  const std::string name = PathRules::logFileName(Clock::current().nowSeconds());
  const std::string logs = PathRules::logFolder(platform.executablePath(), separator);
  const std::string folder = platform.isDirectory(logs) ? logs : std::string();
  const std::string path = inFolder(folder, name);
  std::FILE* file = platform.openForAppend(path);
  if (file == nullptr) {
    data.state = StreamState::StandardOutput;
    return;
  }
  useFile(data, file, folder, name, path);
  if (data.limitsSet) prune(data, listFolder(data));
}

// Ends the current file with a line naming the next one and goes on in that
// one. When it cannot be opened, the lines stay in the current file and the
// next try waits for another limit's worth of lines.
void switchFile(StreamData& data) REQUIRES(data.mutex) {
  Platform& platform = Platform::current();
  const std::vector<std::string> present = listFolder(data);
  const std::string name = LogFileNames::nextName(present, Clock::current().nowSeconds());
  const std::string path = inFolder(data.folder, name);
  // The same name again only when the folder could not be listed: no use.
  std::FILE* next = name != data.name ? platform.openForAppend(path) : nullptr;
  if (next == nullptr) {
    data.switchAt = saturatingAdd(data.size, data.limits.maxBytes);
    return;
  }
  std::string notice;
  LogRecord::appendPrefix(notice, Clock::current().nowUtc(), LogType::Info, "LogStream::writeLine",
                          __LINE__);
  const std::string text = "Log continues in " + name;
  LogRecord::appendEscaped(notice, text.data(), text.size());
  notice += '\n';
  Platform::writeAndFlush(data.file, notice.data(), notice.size());
  std::fclose(data.file);
  useFile(data, next, data.folder, name, path);
  if (data.limitsSet) prune(data, present);
}

}  // namespace

void LogStream::writeLine(const char* line, std::size_t size) {
  StreamData& data = streamData();
  MutexLock lock(&data.mutex);
  if (data.sink != nullptr) {
    data.sink->writeLine(std::string(line, size));
    return;
  }
  if (data.state == StreamState::Unchosen) chooseStream(data);
  if (data.state == StreamState::File) {
    const std::uint64_t stored = Platform::storedSize(line, size);
    // An empty file takes the line whatever its size.
    if (data.size > 0 && saturatingAdd(data.size, stored + kNoticeRoom) > data.switchAt) {
      switchFile(data);
    }
    Platform::writeAndFlush(data.file, line, size);
    data.size += stored;
  } else if (data.state == StreamState::StandardOutput) {
    // Standard output is shared with the host, whose own output may wait in
    // the stream's buffer: written through the stream.
    std::fwrite(line, 1, size, stdout);
    std::fflush(stdout);
  }
}

void LogStream::setLimits(const LogLimits& limits) {
  StreamData& data = streamData();
  MutexLock lock(&data.mutex);
  LogLimits applied = limits;
  applied.maxBytes = std::max<std::uint64_t>(applied.maxBytes, 1);
  applied.keepFiles = std::max(applied.keepFiles, 1);
  const bool pruneNow = !data.limitsSet || applied.keepFiles != data.limits.keepFiles;
  if (applied.maxBytes != data.limits.maxBytes) data.switchAt = applied.maxBytes;
  data.limits = applied;
  data.limitsSet = true;
  if (pruneNow && data.state == StreamState::File) prune(data, listFolder(data));
}

LogLimits LogStream::limits() {
  StreamData& data = streamData();
  MutexLock lock(&data.mutex);
  return data.limits;
}

void LogStream::close() {
  StreamData& data = streamData();
  MutexLock lock(&data.mutex);
  if (data.file != nullptr) std::fclose(data.file);
  data.file = nullptr;
  data.state = StreamState::Closed;
  std::string().swap(data.folder);
  std::string().swap(data.name);
  std::string().swap(data.path);
}

std::string LogStream::filePath() {
  StreamData& data = streamData();
  MutexLock lock(&data.mutex);
  return data.path;
}

LogSink* LogStream::redirect(LogSink* sink) {
  StreamData& data = streamData();
  MutexLock lock(&data.mutex);
  LogSink* previous = data.sink;
  data.sink = sink;
  return previous;
}

void LogStream::resetForTesting() {
  StreamData& data = streamData();
  MutexLock lock(&data.mutex);
  if (data.file != nullptr) std::fclose(data.file);
  data.file = nullptr;
  data.folder.clear();
  data.name.clear();
  data.path.clear();
  data.size = 0;
  data.limits = LogLimits();
  data.limitsSet = false;
  data.switchAt = data.limits.maxBytes;
  data.state = StreamState::Unchosen;
}

}  // namespace quilrun
