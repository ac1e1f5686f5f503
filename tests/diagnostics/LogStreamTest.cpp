/*
 * Tests LogStream, the shared sink that every passing QLOG line reaches. It covers where the file
 * opens (the logs folder beside the host's bin folder, else the current directory) and the
 * fall-back to standard output. It also covers opening only at the first passing statement, close,
 * whole lines under many threads, moving into a numbered next file at a byte limit, and deleting
 * the oldest log files once a count limit is set. The fixture builds a fresh installation per test
 * and resets LogStream around it. linesOf, noticedName and checkChain read the files back and
 * check the chain of notices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/LogFileNames.h"
#include "diagnostics/LogRecord.h"
#include "diagnostics/LogStream.h"
#include "support/FakeClock.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

namespace quilrun {
namespace {

namespace fs = std::filesystem;

// An installation in a temporary folder: <root>/platform/bin/host, with the
// current directory moved to <root>/work for the test's life.
// Lines "thread T line I xxx..." of lengths that vary, from threads
// writing at once.
void writeFromThreads(int threadCount, int lineCount) {
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([t, lineCount] {
      for (int i = 0; i < lineCount; ++i) {
        // Line i carries i % 97 x's, 0 to 96 of them, so a check can tell from i alone how long
        // the tail must be and whether a line was cut.
        QLOG("LogStreamTest::thread", 3, LogType::Info)
            << "thread " << t << " line " << i << " "
            << std::string(static_cast<size_t>(i % 97), 'x') << std::endl;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

class LogStreamTest : public ::testing::Test {
 protected:
  // The clock starts at 1700000000, the number in the expected name Quilrun_1700000000.log. The
  // platform path <root>/platform/bin/host is what puts the log in <root>/platform/logs.
  LogStreamTest()
      : clock_(1700000000),
        platform_((root_.path() / "platform" / "bin" / "host").string()),
        previousDirectory_(fs::current_path()) {
    // Only bin is made. Tests that expect the logs folder create it themselves; the others see the
    // current-directory fall-back.
    root_.makeFolder("platform/bin");
    fs::current_path(root_.makeFolder("work"));
    LogStream::resetForTesting();
  }
  ~LogStreamTest() override {
    LogStream::resetForTesting();
    fs::current_path(previousDirectory_);
    logLevel.store(3);
  }

  // Verbosity 3 passes at the default level 3, so each call opens the log if needed and writes one
  // line.
  static void logLine(const std::string& text) {
    QLOG("LogStreamTest::logLine", 3, LogType::Info) << text << std::endl;
  }

  // The library's log files in the logs folder, oldest first, with their
  // bytes.
  std::vector<std::pair<std::string, std::string>> logFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_.path() / "platform" / "logs")) {
      const std::string name = entry.path().filename().string();
      // Keeps regular files whose names LogFileNames accepts. The foreign files and the folder
      // named like a log in the pruning test are left out.
      if (entry.is_regular_file() && LogFileNames::isLogFileName(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), LogFileNames::older);
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : names) {
      files.emplace_back(name, TempFolder::readFile(root_.path() / "platform" / "logs" / name));
    }
    return files;
  }

  fs::path logsFile() const {
    return root_.path() / "platform" / "logs" / "Quilrun_1700000000.log";
  }
  fs::path currentDirectoryFile() const { return root_.path() / "work" / "Quilrun_1700000000.log"; }

  TempFolder root_;
  FakeClock clock_;
  FakePlatform platform_;
  fs::path previousDirectory_;
};

TEST_F(LogStreamTest, FileGoesIntoTheLogsFolderAndIsAppendedTo) {
  root_.makeFolder("platform/logs");
  std::ofstream(logsFile()) << "earlier line\n";
  logLine("first");
  logLine("second");
  const std::string content = TempFolder::readTextFile(logsFile());
  // rfind at position 0 checks that the file still begins with the earlier line: the log appends
  // rather than truncating.
  EXPECT_EQ(content.rfind("earlier line\n", 0), 0u);
  EXPECT_NE(content.find("]: first\n"), std::string::npos);
  EXPECT_NE(content.find("]: second\n"), std::string::npos);
  EXPECT_EQ(LogStream::filePath(), logsFile().string());
  EXPECT_EQ(platform_.opens(), 1);
  EXPECT_FALSE(fs::exists(currentDirectoryFile()));
}

TEST_F(LogStreamTest, WithoutALogsFolderTheFileGoesIntoTheCurrentDirectory) {
  // A plain file named logs stands where the folder would be, so the log goes to the current
  // directory, and filePath() holds just the bare name.
  std::ofstream(root_.path() / "platform" / "logs") << "a file, not a folder";
  logLine("here");
  EXPECT_NE(TempFolder::readTextFile(currentDirectoryFile()).find("]: here\n"), std::string::npos);
  EXPECT_EQ(LogStream::filePath(), "Quilrun_1700000000.log");
}

TEST_F(LogStreamTest, UnopenableFileSendsLinesToStandardOutputForGood) {
  platform_.failOpen(true);
  ::testing::internal::CaptureStdout();
  logLine("to stdout");
  // Opening is allowed again and the logs folder now exists. Yet the next line still goes to
  // standard output and opens() stays 1, so a failed open is not retried.
  platform_.failOpen(false);
  root_.makeFolder("platform/logs");
  logLine("still stdout");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("]: to stdout\n"), std::string::npos);
  EXPECT_NE(out.find("]: still stdout\n"), std::string::npos);
  EXPECT_EQ(platform_.opens(), 1);
  EXPECT_FALSE(fs::exists(logsFile()));
  EXPECT_FALSE(fs::exists(currentDirectoryFile()));
}

TEST_F(LogStreamTest, NoFileUntilAStatementPasses) {
  root_.makeFolder("platform/logs");
  // Levels 0 and -4 both silence verbosity 3. opens() staying 0 shows that the file is created by
  // the first statement that passes.
  logLevel.store(0);
  logLine("silenced");
  logLevel.store(-4);
  logLine("silenced");
  EXPECT_FALSE(fs::exists(logsFile()));
  EXPECT_EQ(platform_.opens(), 0);
  logLevel.store(3);
  logLine("now");
  EXPECT_TRUE(fs::exists(logsFile()));
}

TEST_F(LogStreamTest, NothingIsWrittenAfterClose) {
  root_.makeFolder("platform/logs");
  logLine("before");
  LogStream::close();
  logLine("after");
  const std::string content = TempFolder::readTextFile(logsFile());
  EXPECT_NE(content.find("before"), std::string::npos);
  EXPECT_EQ(content.find("after"), std::string::npos);
}

TEST_F(LogStreamTest, ConcurrentLinesStayWhole) {
  root_.makeFolder("platform/logs");
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  writeFromThreads(kThreads, kLines);

  std::istringstream content(TempFolder::readTextFile(logsFile()));
  const std::string prefix =
      "[2017-03-01 09:15:02.123], [INFO   ], [LogStreamTest::thread                ], [";
  std::set<std::pair<int, int>> seen;
  std::string line;
  int count = 0;
  while (std::getline(content, line)) {
    ++count;
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
    const std::string::size_type message = line.find("]: ", prefix.size());
    ASSERT_NE(message, std::string::npos) << line;
    int t = -1;
    int i = -1;
    int consumed = 0;
    // %n stores how many characters were read, up to and including the space after the line
    // number, so the tail starts there. sscanf's return of 2 does not count %n.
    ASSERT_EQ(std::sscanf(line.c_str() + message, "]: thread %d line %d %n", &t, &i, &consumed), 2)
        << line;
    const std::string tail = line.substr(message + static_cast<size_t>(consumed));
    EXPECT_EQ(tail, std::string(static_cast<size_t>(i % 97), 'x')) << line;
    // seen rejects a repeated thread and line pair. With count equal to 8 × 2000 = 16000, every
    // line arrived once, none split or merged.
    EXPECT_TRUE(seen.insert({t, i}).second) << line;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(platform_.opens(), 1);
}

// Lines longer than a record keeps in itself, with line breaks in their
// values, from several threads: each is one whole line of the file, its
// values escaped.
TEST_F(LogStreamTest, LongLinesWithLineBreaksStayWhole) {
  root_.makeFolder("platform/logs");
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        const std::string value(static_cast<size_t>(400 + 37 * i), static_cast<char>('a' + t));
        QLOG("LogStreamTest::thread", 3, LogType::Info)
            << "thread " << t << " line " << i << " " << value << "\r\n"
            << value << std::endl;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::istringstream content(TempFolder::readTextFile(logsFile()));
  std::set<std::pair<int, int>> seen;
  std::string line;
  while (std::getline(content, line)) {
    const std::string::size_type message = line.find("]: ");
    ASSERT_NE(message, std::string::npos) << line;
    int t = -1;
    int i = -1;
    int consumed = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + message, "]: thread %d line %d %n", &t, &i, &consumed), 2)
        << line;
    const std::string value(static_cast<size_t>(400 + 37 * i), static_cast<char>('a' + t));
    // The CR LF between the two values comes out as the four characters backslash r backslash n,
    // keeping each statement on one line.
    EXPECT_EQ(line.substr(message + static_cast<size_t>(consumed)), value + "\\r\\n" + value);
    EXPECT_TRUE(seen.insert({t, i}).second) << line;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

// The line that ends a full file, up to the name of the next one.
const char kNoticePrefix[] =
    "[2017-03-01 09:15:02.123], [INFO   ], [LogStream::writeLine                 ], [";
// The name of the next file follows this text to the end of the line.
const char kNoticeText[] = "]: Log continues in ";

// Splits the content of a log file into its lines (without line ends, LF
// or CR LF).
std::vector<std::string> linesOf(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The name that a notice line gives, or "" when line is no notice.
std::string noticedName(const std::string& line) {
  // rfind at position 0 is a starts-with test. The prefix holds the function LogStream::writeLine,
  // so a user line quoting the text is not taken for a notice.
  if (line.rfind(kNoticePrefix, 0) != 0) return "";
  const std::string::size_type text = line.find(kNoticeText);
  return text == std::string::npos ? "" : line.substr(text + sizeof kNoticeText - 1);
}

// Checks that every file but the last ends with the line naming the next
// one, that no other line names a file, and that every file but one holding
// a single line longer than the limit stays within it. Returns the other
// lines of all files in order.
std::vector<std::string> checkChain(const std::vector<std::pair<std::string, std::string>>& files,
                                    std::size_t limit) {
  std::vector<std::string> lines;
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(files[f].first);
    const std::vector<std::string> fileLines = linesOf(files[f].second);
    const bool last = f + 1 == files.size();
    EXPECT_EQ(files[f].second.back(), '\n');
    for (std::size_t i = 0; i < fileLines.size(); ++i) {
      const std::string named = noticedName(fileLines[i]);
      // The last line of every file but the last must be the notice naming the next file. Every
      // other line, the last file's included, must name none and is collected.
      if (!last && i + 1 == fileLines.size()) {
        EXPECT_EQ(named, files[f + 1].first);
      } else {
        EXPECT_EQ(named, "") << fileLines[i];
        lines.push_back(fileLines[i]);
      }
    }
    // These are the file's own lines, notice excluded. A file with only one of them is exempt from
    // the size limit, since it holds a single line longer than the limit.
    const std::size_t ownLines = fileLines.size() - (last ? 0 : 1);
    if (ownLines > 1) {
      EXPECT_LE(files[f].second.size(), limit);
    }
  }
  return lines;
}

// The message of a line (what follows "]: ").
std::string messageOf(const std::string& line) {
  const std::string::size_type at = line.find("]: ");
  // A line without the marker is returned whole. That is how the 1500 e's written by another
  // process come back as a message of their own.
  return at == std::string::npos ? line : line.substr(at + 3);
}

TEST_F(LogStreamTest, AFullFileEndsWithTheNameOfTheNextOne) {
  root_.makeFolder("platform/logs");
  // Another process of the same second wrote first: its bytes count.
  std::ofstream(logsFile()) << std::string(1500, 'e') << "\n";
  // The first limit is bytes per file, counted with the 1501 bytes already there. The second is
  // how many log files are kept, 100 here, so none is removed.
  LogStream::setLimits({2000, 100});
  std::vector<std::string> expected = {std::string(1500, 'e')};
  for (int i = 0; i < 30; ++i) {
    expected.push_back("line " + std::to_string(i) + " " + std::string(60, 'x'));
    logLine(expected.back());
  }
  clock_.advance(7);
  // Longer than the limit: a file of its own.
  expected.push_back(std::string(3000, 'y'));
  logLine(expected.back());
  expected.push_back("after");
  logLine(expected.back());

  const auto files = logFiles();
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.first);
  // Within one second, the next files take the suffixes _1, _2 and _3. After the clock moves seven
  // seconds, the names restart from the new second without a suffix.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Quilrun_1700000000.log", "Quilrun_1700000000_1.log",
                                      "Quilrun_1700000000_2.log", "Quilrun_1700000000_3.log",
                                      "Quilrun_1700000007.log", "Quilrun_1700000007_1.log"}));
  std::vector<std::string> messages;
  // Comparing the messages with expected, in order, shows that the notices are the only added
  // lines and that no line was lost.
  for (const std::string& line : checkChain(files, 2000)) messages.push_back(messageOf(line));
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(LogStream::filePath(),
            (root_.path() / "platform" / "logs" / "Quilrun_1700000007_1.log").string());
}

TEST_F(LogStreamTest, KeepsTheNewestFilesOnceLimitsAreSetAndNoOtherFile) {
  const fs::path logs = root_.makeFolder("platform/logs");
  const std::vector<std::string> old = {"Quilrun_1600000000.log", "Quilrun_1650000000.log",
                                        "Quilrun_1650000000_1.log", "Quilrun_1690000000.log"};
  const std::vector<std::string> foreign = {"Quilrun_1.log.bak", "notes.txt", "quilrun_1.log",
                                            "Quilrun_x.log", "Quilrun_1_.log"};
  for (const std::string& name : old) std::ofstream(logs / name) << "old\n";
  for (const std::string& name : foreign) std::ofstream(logs / name) << "foreign\n";
  fs::create_directory(logs / "Quilrun_2.log");
  const auto ours = [this] {
    std::vector<std::string> names;
    for (const auto& file : logFiles()) names.push_back(file.first);
    return names;
  };

  // Until the configuration has set the limits, nothing goes.
  logLine("first");
  EXPECT_EQ(ours().size(), old.size() + 1);

  LogStream::setLimits({1500, 3});
  // Setting the limits prunes at once to the three newest in LogFileNames::older order.
  EXPECT_EQ(ours(), (std::vector<std::string>{"Quilrun_1650000000_1.log", "Quilrun_1690000000.log",
                                              "Quilrun_1700000000.log"}));
  // Lines until the log goes on in the next file.
  const auto fillFile = [] {
    const std::string path = LogStream::filePath();
    // Writes 100-character lines until filePath() changes, at most 100 of them, so the log has
    // just moved into a new file.
    for (int i = 0; i < 100 && LogStream::filePath() == path; ++i) logLine(std::string(100, 'x'));
  };
  // One second on, so the next file is Quilrun_1700000001.log. Its creation pushes out
  // Quilrun_1650000000_1.log, the oldest of four.
  clock_.advance(1);
  fillFile();
  EXPECT_EQ(ours(), (std::vector<std::string>{"Quilrun_1690000000.log", "Quilrun_1700000000.log",
                                              "Quilrun_1700000001.log"}));
  // A file that cannot be removed stays, and the log goes on.
  platform_.failRemove(true);
  clock_.advance(1);
  fillFile();
  logLine("last");
  EXPECT_EQ(ours().size(), 4u);
  EXPECT_EQ(logFiles().back().first, "Quilrun_1700000002.log");
  EXPECT_EQ(messageOf(linesOf(logFiles().back().second).back()), "last");
  // Three removals succeeded earlier: two at setLimits and one above. More than 3 shows that
  // removal was tried again while it failed, and the file stayed.
  EXPECT_GT(platform_.removes(), 3);

  // Names LogFileNames rejects, and the folder named like a log, are never removed.
  for (const std::string& name : foreign) EXPECT_TRUE(fs::exists(logs / name)) << name;
  EXPECT_TRUE(fs::is_directory(logs / "Quilrun_2.log"));
}

// Many threads across many switches: every line whole and in exactly one
// file, each thread's lines in order and none lost.
TEST_F(LogStreamTest, ConcurrentLinesStayWholeAndInOrderAcrossFiles) {
  root_.makeFolder("platform/logs");
  constexpr std::size_t kLimit = 16384;
  // A count limit of 10000 keeps every file, while 16384 bytes forces many switches across the
  // 6000 lines.
  LogStream::setLimits({kLimit, 10000});
  constexpr int kThreads = 4;
  constexpr int kLines = 1500;
  writeFromThreads(kThreads, kLines);

  const auto files = logFiles();
  EXPECT_GT(files.size(), 20u);
  // next[t] is the index expected next from thread t. checkChain returns lines in file order, so
  // each thread's lines must stay in order across switches.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : checkChain(files, kLimit)) {
    int t = -1;
    int i = -1;
    int consumed = 0;
    ASSERT_EQ(std::sscanf(messageOf(line).c_str(), "thread %d line %d %n", &t, &i, &consumed), 2)
        << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]) << line;
    next[t] = i + 1;
    EXPECT_EQ(messageOf(line).substr(static_cast<size_t>(consumed)),
              std::string(static_cast<size_t>(i % 97), 'x'));
  }
  // Every thread reached 1500, so no line was lost at a switch.
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

}  // namespace
}  // namespace quilrun
