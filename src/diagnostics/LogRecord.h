#ifndef QUILRUN_DIAGNOSTICS_LOGRECORD_H
#define QUILRUN_DIAGNOSTICS_LOGRECORD_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#include "platform/Platform.h"

namespace quilrun {

// The type of a log statement selects the level word of its line.
namespace LogType {
constexpr int Debug = 1;
constexpr int Info = 2;
constexpr int Warning = 4;
constexpr int Error = 5;
constexpr int Fatal = 6;
}  // namespace LogType

// The process-wide log threshold: a statement of verbosity v is written when
// logLevel >= v. 3 until the configuration sets it; 0 or less silences all.
extern std::atomic<int> logLevel;

// Returns true iff a statement of this verbosity passes the threshold.
inline bool logEnabled(int verbosity) {
  return logLevel.load(std::memory_order_relaxed) >= verbosity;
}

// One log statement. Created with its place in the source and its verbosity
// and type; values are inserted with <<, and std::endl ends the line. A
// statement below the threshold formats nothing and reads no clock. The line
// is collected in a buffer of the record (on the heap only when it grows
// long) and written with one locked write, so lines of different threads
// never interleave. Line format:
//   [YYYY-MM-DD hh:mm:ss.mmm], [LEVEL  ], [Function::name (37 wide)   ], [ line]: message
// Texts and characters are inserted escaped, so that a value from a caller or
// from a data file cannot break the line or forge one: every byte below 0x20
// and 0x7F is written as \r, \n, \t or \xHH (two upper-case hex digits);
// every other byte, the backslash and bytes from 0x80 up among them, stays as
// it is. Only text wrapped in Verbatim is inserted as it stands.
// Thread-safety: a record belongs to the thread that created it.
class LogRecord {
 public:
  // Text inserted as it stands, line breaks and control bytes included: for
  // the multi-line request and response bodies at verbosity 5 and nothing
  // else. It refers to the text, which must live until it is inserted (a
  // temporary of the same statement does).
  struct Verbatim {
    const char* data;
    std::size_t size;
  };
  static Verbatim verbatim(const std::string& text) { return Verbatim{text.data(), text.size()}; }
  static Verbatim verbatim(const char* text);

  // target: the stream to write to; null for the default log stream.
  // (Inline, like the text insertions, so that the length of a literal is
  // known when the statement is compiled.)
  LogRecord(const char* /*sourceFile*/, int sourceLine, const char* functionName, int verbosity,
            int type, std::ostream* target = nullptr)
      : enabled_(logEnabled(verbosity)), target_(target), line_(local_) {
    if (enabled_) {
      start(functionName != nullptr ? functionName : "",
            functionName != nullptr ? std::strlen(functionName) : 0, sourceLine, type);
    }
  }
  // Writes what is still pending (a statement always ends its line).
  ~LogRecord();

  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;

  // Texts and characters, escaped (see above); a null text inserts nothing.
  LogRecord& operator<<(const char* text) {
    if (enabled_ && text != nullptr) insertText(text, std::strlen(text));
    return *this;
  }
  LogRecord& operator<<(const std::string& text) {
    if (enabled_) insertText(text.data(), text.size());
    return *this;
  }
  LogRecord& operator<<(char character) {
    if (enabled_) insertText(&character, 1);
    return *this;
  }
  LogRecord& operator<<(Verbatim text) {
    if (enabled_) append(text.data, text.size);
    return *this;
  }
  LogRecord& operator<<(double number);
  LogRecord& operator<<(float number) { return *this << static_cast<double>(number); }
  // std::endl ends the line and writes it; other manipulators are ignored.
  LogRecord& operator<<(std::ostream& (*manipulator)(std::ostream&));

  template <typename Integer,
            typename = std::enable_if_t<std::is_integral<Integer>::value &&
                                        !std::is_same<Integer, char>::value>>
  LogRecord& operator<<(Integer number) {
    if (enabled_) {
      if (std::is_signed<Integer>::value) {
        insertSigned(static_cast<long long>(number));
      } else {
        insertUnsigned(static_cast<unsigned long long>(number));
      }
    }
    return *this;
  }

  // The level word of a type: "DEBUG", "INFO", "WARNING", "ERROR", "FATAL",
  // or "" for any other type.
  static const char* levelWord(int type);

  // Appends to out the line prefix "[YYYY-MM-DD hh:mm:ss.mmm], [LEVEL  ],
  // [function (37 wide)], [ line]: " of a statement at time, exactly as
  // printf's "[%04d-%02d-%02d %02d:%02d:%02d.%03d], [%-7s], [%-37s], [%5i]: "
  // would, for any field values. A null function counts as "".
  static void appendPrefix(std::string& out, const UtcTime& time, int type,
                           const char* functionName, int sourceLine);

  // Appends text to out escaped as a record inserts it.
  static void appendEscaped(std::string& out, const char* text, std::size_t size);

 private:
  // Bytes of a line kept in the record itself; a longer line moves to heap_.
  static constexpr std::size_t kLocalCapacity = 448;

  // Returns where size more bytes can be written at the end of the line; the
  // writer then counts them into size_.
  char* room(std::size_t size) { return capacity_ - size_ >= size ? line_ + size_ : grow(size); }
  char* grow(std::size_t size);
  void append(const char* data, std::size_t size) {
    std::memcpy(room(size), data, size);
    size_ += size;
  }
  // Writes the line prefix (the record is enabled).
  void start(const char* function, std::size_t functionLength, int sourceLine, int type);
  void insertText(const char* text, std::size_t size);
  void insertSigned(long long number);
  void insertUnsigned(unsigned long long number);
  void flush();

  bool enabled_;
  std::ostream* target_;
  char* line_;  // local_ or heap_
  std::size_t size_ = 0;
  std::size_t capacity_ = kLocalCapacity;
  std::unique_ptr<char[]> heap_;
  char local_[kLocalCapacity];
};

}  // namespace quilrun

namespace quilrun {
// Turns a statement's value into void, so that QLOG can be an expression.
struct LogVoidify {
  void operator&(LogRecord&) {}
};
}  // namespace quilrun

// Starts a log statement; its insertions are not even evaluated when the
// verbosity is above the threshold. End it with << std::endl. Being one
// expression, it is safe inside an unbraced if.
#define QLOG(functionName, verbosity, type)                        \
  !::quilrun::logEnabled(verbosity)                                \
      ? (void)0                                                    \
      : ::quilrun::LogVoidify() &                                  \
            ::quilrun::LogRecord(__FILE__, __LINE__, (functionName), (verbosity), (type))

#endif
