// Values inserted into a log statement cannot break its line: control bytes
// come out escaped, everything else as it is; only Verbatim text keeps its
// line breaks.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/LogRecord.h"
#include "diagnostics/LogStream.h"
#include "support/CapturingSink.h"
#include "support/FakeClock.h"

namespace quilrun {
namespace {

const char* const kPrefix =
    "[2017-03-01 09:15:02.123], [INFO   ], [ToolsFunctions::getMessage           ], [   42]: ";

// The escaping, byte by byte: \r, \n, \t, \xHH (upper case) for
// the bytes below 0x20 and 0x7F, every other byte as it is.
std::string reference(const std::string& value) {
  std::string out;
  for (const char c : value) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

class LogEscapeTest : public ::testing::Test {
 protected:
  void TearDown() override { logLevel.store(3); }

  // The message part of a statement that inserts value through the default
  // log stream (redirected to a sink), checked to be one whole line.
  static std::string loggedThroughTheSink(const std::string& value) {
    CapturingSink sink;
    QLOG("ToolsFunctions::getMessage", 1, LogType::Info)
        << "Params: DATAFILE, \"" << value << "\"" << std::endl;
    const std::vector<std::string> lines = sink.lines();
    EXPECT_EQ(lines.size(), 1u);
    if (lines.size() != 1) return "";
    return lines[0];
  }

  FakeClock clock_;
};

struct EscapeCase {
  const char* name;
  std::string value;
  std::string expected;  // the value as the line shows it
};

TEST_F(LogEscapeTest, ControlBytesAreEscapedAndTheLineStaysOne) {
  const EscapeCase cases[] = {
      {"plain", "tdsls.orno", "tdsls.orno"},
      {"empty", "", ""},
      {"CR", "a\rb", "a\\rb"},
      {"LF", "a\nb", "a\\nb"},
      {"CR LF", "code\r\n", "code\\r\\n"},
      {"TAB", "a\tb", "a\\tb"},
      {"other controls", "\x01\x08\x0B\x0C\x1B\x1F", "\\x01\\x08\\x0B\\x0C\\x1B\\x1F"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"NUL in a string", std::string("a\0b", 3), "a\\x00b"},
      {"backslash", "C:\\srv\\platform", "C:\\srv\\platform"},
      {"an escape's look-alike", "a\\nb\\x41", "a\\nb\\x41"},
      {"bytes from 0x80", "caf\xC3\xA9 \x80\xA0\xFE\xFF", "caf\xC3\xA9 \x80\xA0\xFE\xFF"},
      {"space and tilde", " ~", " ~"},
      {"a forged line",
       "R1001\"\r\n[2017-03-01 09:15:02.124], [ERROR  ], [ToolsFunctions::getMessage           ], "
       "[   99]: forged",
       "R1001\"\\r\\n[2017-03-01 09:15:02.124], [ERROR  ], [ToolsFunctions::getMessage           "
       "], [   99]: forged"},
      {"long, escapes throughout",
       std::string(300, 'x') + "\n" + std::string(300, 'y') + "\r" + std::string(200, '\x02'),
       std::string(300, 'x') + "\\n" + std::string(300, 'y') + "\\r" +
           [] {
             std::string escaped;
             for (int i = 0; i < 200; ++i) escaped += "\\x02";
             return escaped;
           }()},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(reference(c.value), c.expected);
    const std::string line = loggedThroughTheSink(c.value);
    // The prefix up to the line number (that of the statement above), then
    // the message.
    const std::string start = std::string(kPrefix).substr(0, std::string(kPrefix).rfind('['));
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.find("]: ") + 3),
              "Params: DATAFILE, \"" + c.expected + "\"\n");
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find('\r'), std::string::npos);
  }
}

TEST_F(LogEscapeTest, TextsStringsAndCharactersAreEscapedAlike) {
  const std::string value = "a\r\n\t\x01\x7F\\\x80z";
  const std::string expected = "a\\r\\n\\t\\x01\\x7F\\\x80z";
  std::ostringstream out;
  {
    LogRecord record(__FILE__, 42, "ToolsFunctions::getMessage", 3, LogType::Info, &out);
    record << value.c_str() << "|" << value << "|";
    for (const char c : value) record << c;
    record << std::endl;
  }
  EXPECT_EQ(out.str(), std::string(kPrefix) + expected + "|" + expected + "|" + expected + "\n");
}

TEST_F(LogEscapeTest, NumbersAndEndOfLineAreUnchanged) {
  std::ostringstream out;
  LogRecord(__FILE__, 42, "ToolsFunctions::getMessage", 3, LogType::Info, &out)
      << -7 << ' ' << 18446744073709551615ULL << ' ' << 2.5 << ' ' << -1e-7 << std::endl;
  EXPECT_EQ(out.str(), std::string(kPrefix) + "-7 18446744073709551615 2.5 -1e-07\n");
}

TEST_F(LogEscapeTest, VerbatimBodiesKeepTheirLines) {
  CapturingSink sink;
  const std::string url = "http://erp\r\n/svcgw/store";
  const std::string body = "<imageRequest>\n  <datafile>R1001</datafile>\r\n</imageRequest>";
  logLevel.store(5);
  QLOG("CurlHelper::postXmlRequest", 5, LogType::Debug)
      << "Posting request to " << url << LogRecord::verbatim("\n") << LogRecord::verbatim(body)
      << std::endl;
  const std::vector<std::string> lines = sink.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[2017-03-01 09:15:02.123], [DEBUG  ], [CurlHelper::postXmlRequest "
                           "          ], [",
                           0),
            0u);
  EXPECT_EQ(lines[0].substr(lines[0].find("]: ") + 3),
            "Posting request to http://erp\\r\\n/svcgw/store\n" + body + "\n");
}

// Every byte at every place of a text around the eight-byte steps of the
// scan, amid bytes of several kinds, and random texts: the record and
// appendEscaped give what the byte-by-byte rule gives.
TEST_F(LogEscapeTest, EveryByteAtEveryPlace) {
  const char fillers[] = {'a', ' ', '~', '\x80', '\xFF', '\x21', '\x7E', '\x1F'};
  for (const char filler : fillers) {
    for (int byte = 0; byte < 256; ++byte) {
      for (std::size_t place = 0; place < 24; ++place) {
        std::string value(24, filler);
        value[place] = static_cast<char>(byte);
        const std::string expected = reference(value);
        std::string escaped = "x";
        LogRecord::appendEscaped(escaped, value.data(), value.size());
        ASSERT_EQ(escaped, "x" + expected) << "byte " << byte << " at " << place;
        std::ostringstream out;
        LogRecord(__FILE__, 1, "F", 3, LogType::Info, &out) << value << std::endl;
        const std::string line = out.str();
        ASSERT_EQ(line.substr(line.find("]: ") + 3), expected + "\n")
            << "byte " << byte << " at " << place;
      }
    }
  }
  std::mt19937 random(14);
  for (int i = 0; i < 2000; ++i) {
    std::string value(random() % 1200, '\0');
    for (char& c : value) {
      // Mostly ordinary text, now and then any byte.
      c = random() % 8 == 0 ? static_cast<char>(random() % 256)
                            : static_cast<char>(' ' + random() % 95);
    }
    std::string escaped;
    LogRecord::appendEscaped(escaped, value.data(), value.size());
    ASSERT_EQ(escaped, reference(value));
    std::ostringstream out;
    LogRecord(__FILE__, 1, "F", 3, LogType::Info, &out) << "<" << value << ">" << std::endl;
    const std::string line = out.str();
    ASSERT_EQ(line.substr(line.find("]: ") + 3), "<" + reference(value) + ">\n");
  }
}

}  // namespace
}  // namespace quilrun
