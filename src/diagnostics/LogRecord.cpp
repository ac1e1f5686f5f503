#include "diagnostics/LogRecord.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "diagnostics/LogStream.h"
#include "platform/Clock.h"
#include "platform/NoDestructor.h"

namespace quilrun {

std::atomic<int> logLevel{3};

namespace {

// Serialises lines written to an explicit target stream.
std::mutex& targetMutex() {
  static NoDestructor<std::mutex> mutex;
  return mutex.get();
}

constexpr std::size_t kLevelWidth = 7;
constexpr std::size_t kFunctionWidth = 37;
constexpr int kLineWidth = 5;
// Room for the prefix without the function name, for field values of any
// size: seven date and time numbers and the line number of at most 11
// characters each ("-2147483648"), the level word and the punctuation.
constexpr std::size_t kPrefixRoom = 8 * 11 + kLevelWidth + 32;

// The level word of each type padded to its field, as "%-7s" prints it.
const char* paddedLevelWord(int type) {
  switch (type) {
    case LogType::Debug:
      return "DEBUG  ";
    case LogType::Info:
      return "INFO   ";
    case LogType::Warning:
      return "WARNING";
    case LogType::Error:
      return "ERROR  ";
    case LogType::Fatal:
      return "FATAL  ";
    default:
      return "       ";
  }
}

// Writes value as printf's "%0<width>d" does (a minus sign counts in the
// width, the zeros go after it) and returns the end of what it wrote. The
// fields of a real time take the short ways.
inline char* putZeroPadded(char* out, int value, int width) {
  if (width == 2 && value >= 0 && value < 100) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
  }
  if (width == 3 && value >= 0 && value < 1000) {
    out[0] = static_cast<char>('0' + value / 100);
    out[1] = static_cast<char>('0' + value / 10 % 10);
    out[2] = static_cast<char>('0' + value % 10);
    return out + 3;
  }
  if (width == 4 && value >= 0 && value < 10000) {
    out[0] = static_cast<char>('0' + value / 1000);
    out[1] = static_cast<char>('0' + value / 100 % 10);
    out[2] = static_cast<char>('0' + value / 10 % 10);
    out[3] = static_cast<char>('0' + value % 10);
    return out + 4;
  }
  char digits[16];
  const unsigned magnitude =
      value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  const int count =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  if (value < 0) {
    *out++ = '-';
    --width;
  }
  for (int i = count; i < width; ++i) *out++ = '0';
  std::memcpy(out, digits, static_cast<std::size_t>(count));
  return out + count;
}

// Writes the line prefix into out, which has room for kPrefixRoom bytes
// plus the larger of functionLength and kFunctionWidth, and returns the end
// of what it wrote.
char* putPrefix(char* out, const UtcTime& time, int type, const char* function,
                std::size_t functionLength, int sourceLine) {
  char* p = out;
  *p++ = '[';
  p = putZeroPadded(p, time.year, 4);
  *p++ = '-';
  p = putZeroPadded(p, time.month, 2);
  *p++ = '-';
  p = putZeroPadded(p, time.day, 2);
  *p++ = ' ';
  p = putZeroPadded(p, time.hour, 2);
  *p++ = ':';
  p = putZeroPadded(p, time.minute, 2);
  *p++ = ':';
  p = putZeroPadded(p, time.second, 2);
  *p++ = '.';
  p = putZeroPadded(p, time.millisecond, 3);
  std::memcpy(p, "], [", 4);
  std::memcpy(p + 4, paddedLevelWord(type), kLevelWidth);
  std::memcpy(p + 4 + kLevelWidth, "], [", 4);
  p += 8 + kLevelWidth;
  std::memcpy(p, function, functionLength);
  p += functionLength;
  if (functionLength < kFunctionWidth) {
    std::memset(p, ' ', kFunctionWidth - functionLength);
    p += kFunctionWidth - functionLength;
  }
  std::memcpy(p, "], [", 4);
  p += 4;
  // "%5i": right-aligned in 5, a longer number printed whole.
  char digits[16];
  const int count =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, sourceLine).ptr - digits);
  for (int i = count; i < kLineWidth; ++i) *p++ = ' ';
  std::memcpy(p, digits, static_cast<std::size_t>(count));
  p += count;
  std::memcpy(p, "]: ", 3);
  return p + 3;
}

// Returns true iff byte is written escaped: the C0 controls and DEL.
inline bool needsEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The length of byte's escape: 2 for \r, \n and \t, 4 for \xHH.
inline std::size_t escapeLength(unsigned char byte) {
  return byte == '\r' || byte == '\n' || byte == '\t' ? 2 : 4;
}

// Returns the first byte from text up to end that needsEscape, or end.
// Eight bytes at a time while none does: a word has a byte below 0x20 iff
// (x - 0x20..20) & ~x & 0x80..80 is not zero, and a byte 0x7F iff x ^ 0x7F..7F
// has a zero byte (the same test with 0x01); exact as yes-or-no answers.
inline const char* findEscape(const char* text, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  while (end - text >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    const std::uint64_t del = word ^ (0x7F * kOnes);
    if ((((word - 0x20 * kOnes) & ~word) | ((del - kOnes) & ~del)) & kHighs) break;
    text += 8;
  }
  while (text != end && !needsEscape(static_cast<unsigned char>(*text))) ++text;
  return text;
}

// The length of text from first (its first byte that needsEscape) to end
// once escaped.
std::size_t escapedLength(const char* first, const char* end) {
  std::size_t length = 0;
  for (; first != end; ++first) {
    const unsigned char byte = static_cast<unsigned char>(*first);
    length += needsEscape(byte) ? escapeLength(byte) : 1;
  }
  return length;
}

// Writes text from first to end escaped into out, which has room for
// escapedLength(first, end) bytes, and returns the end of what it wrote.
char* putEscaped(char* out, const char* first, const char* end) {
  static const char kHex[] = "0123456789ABCDEF";
  for (; first != end; ++first) {
    const unsigned char byte = static_cast<unsigned char>(*first);
    if (!needsEscape(byte)) {
      *out++ = static_cast<char>(byte);
      continue;
    }
    *out++ = '\\';
    switch (byte) {
      case '\r':
        *out++ = 'r';
        break;
      case '\n':
        *out++ = 'n';
        break;
      case '\t':
        *out++ = 't';
        break;
      default:
        *out++ = 'x';
        *out++ = kHex[byte >> 4];
        *out++ = kHex[byte & 0x0F];
        break;
    }
  }
  return out;
}

}  // namespace

const char* LogRecord::levelWord(int type) {
  switch (type) {
    case LogType::Debug:
      return "DEBUG";
    case LogType::Info:
      return "INFO";
    case LogType::Warning:
      return "WARNING";
    case LogType::Error:
      return "ERROR";
    case LogType::Fatal:
      return "FATAL";
    default:
      return "";
  }
}

LogRecord::Verbatim LogRecord::verbatim(const char* text) {
  return Verbatim{text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0};
}

void LogRecord::appendPrefix(std::string& out, const UtcTime& time, int type,
                             const char* functionName, int sourceLine) {
  const char* function = functionName != nullptr ? functionName : "";
  const std::size_t functionLength = std::strlen(function);
  const std::size_t start = out.size();
  out.resize(start + kPrefixRoom + std::max(functionLength, kFunctionWidth));
  char* const begin = &out[0];
  const char* end = putPrefix(begin + start, time, type, function, functionLength, sourceLine);
  out.resize(static_cast<std::size_t>(end - begin));
}

void LogRecord::appendEscaped(std::string& out, const char* text, std::size_t size) {
  const char* const end = text + size;
  const char* const first = findEscape(text, end);
  out.append(text, static_cast<std::size_t>(first - text));
  if (first == end) return;
  const std::size_t start = out.size();
  out.resize(start + escapedLength(first, end));
  putEscaped(&out[start], first, end);
}

void LogRecord::start(const char* function, std::size_t functionLength, int sourceLine,
                      int type) {
  const UtcTime now = Clock::current().nowUtc();
  char* const out = room(kPrefixRoom + std::max(functionLength, kFunctionWidth));
  size_ += static_cast<std::size_t>(
      putPrefix(out, now, type, function, functionLength, sourceLine) - out);
}

LogRecord::~LogRecord() {
  if (enabled_ && size_ != 0) {
    append("\n", 1);
    flush();
  }
}

char* LogRecord::grow(std::size_t size) {
  const std::size_t capacity = std::max(2 * capacity_, size_ + size);
  std::unique_ptr<char[]> larger(new char[capacity]);
  std::memcpy(larger.get(), line_, size_);
  heap_ = std::move(larger);
  line_ = heap_.get();
  capacity_ = capacity;
  return line_ + size_;
}

void LogRecord::insertText(const char* text, std::size_t size) {
  const char* const end = text + size;
  const char* const first = findEscape(text, end);
  if (first == end) {
    append(text, size);
    return;
  }
  const std::size_t plain = static_cast<std::size_t>(first - text);
  char* out = room(plain + escapedLength(first, end));
  std::memcpy(out, text, plain);
  out = putEscaped(out + plain, first, end);
  size_ = static_cast<std::size_t>(out - line_);
}

void LogRecord::insertSigned(long long number) {
  char* const out = room(24);
  size_ += static_cast<std::size_t>(std::to_chars(out, out + 24, number).ptr - out);
}

void LogRecord::insertUnsigned(unsigned long long number) {
  char* const out = room(24);
  size_ += static_cast<std::size_t>(std::to_chars(out, out + 24, number).ptr - out);
}

LogRecord& LogRecord::operator<<(double number) {
  if (enabled_) {
    // The default formatting of an output stream: %g with precision 6.
    char text[64];
    int length = std::snprintf(text, sizeof text, "%g", number);
    if (length > 0) append(text, static_cast<std::size_t>(length));
  }
  return *this;
}

LogRecord& LogRecord::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
  if (enabled_ && manipulator == static_cast<std::ostream& (*)(std::ostream&)>(std::endl)) {
    append("\n", 1);
    flush();
  }
  return *this;
}

void LogRecord::flush() {
  if (target_ != nullptr) {
    std::lock_guard<std::mutex> lock(targetMutex());
    target_->write(line_, static_cast<std::streamsize>(size_));
    target_->flush();
  } else {
    LogStream::writeLine(line_, size_);
  }
  size_ = 0;
}

}  // namespace quilrun
