// End-to-end: report-host preview, run from the build folder the way a report
// developer runs it, with erp-sim beside it: the rendering, the fallbacks it
// lists with the library's reasons, --watch, and that it leaves nothing
// running or lying around.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/HostInstallation.h"
#include "support/TempFolder.h"

namespace {

using quilrun::HostInstallation;
using quilrun::ProcessOutcome;
using quilrun::TempFolder;

class ReportHostPreviewTest : public ::testing::Test {
 protected:
  // report-host preview ARG..., with its temporary folder in scratch_.
  ProcessOutcome preview(const std::vector<std::string>& args,
                         const std::string& program = QUILRUN_REPORT_HOST) const {
    std::vector<std::string> words{"preview"};
    words.insert(words.end(), args.begin(), args.end());
    return quilrun::runProgram(program, words, options());
  }

  quilrun::ProcessOptions options() const {
    quilrun::ProcessOptions options;
    options.env = {{"TMPDIR", scratch_.path().string()}};
    return options;
  }

  std::string templateFile(const std::string& text) const {
    const std::string path = (templates_.path() / "report.qrt").string();
    HostInstallation::writeFile(path, text);
    return path;
  }

  // What preview left in the temporary folder.
  std::vector<std::string> leftOver() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempFolder scratch_;
  TempFolder templates_;
};

TEST_F(ReportHostPreviewTest, SampleReportRendersAsAgainstTheDemoInstallation) {
  const ProcessOutcome outcome = preview({QUILRUN_SAMPLE_REPORT});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out, TempFolder::readFile(QUILRUN_SAMPLE_REPORT_EXPECTED));
  EXPECT_NE(outcome.err.find("render: 1 rendering (1 thread x 1), 36 calls, 0 errors, 0 fallbacks"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(leftOver(), std::vector<std::string>{});
}

// The three fallbacks of the template are listed at their places with
// the library's own reasons; the good field and the literal text are not.
TEST_F(ReportHostPreviewTest, ListsEachFallbackWithWhereItIsAndWhy) {
  const std::string report = templateFile(
      "Total: {{ tt_formatAmount(\"NOFMT\", \"EUR\", -98765.43) }}\n"
      "{{# a comment }}\n"
      "  {{ tt_getLabel(\"tdsls.orno\", 18, 1) | 20 }}{{tt_getLabel(\"no.such\", 10, 1)}}\n"
      "User {{ tt_getProperty(\"NoSuchProperty\") }}.\n");
  const ProcessOutcome outcome = preview({report, "--keep"});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "Total: ** -98765.43 **\n"
            "  Sales Order Number  no.such\n"
            "User .\n");

  std::vector<std::string> listed;
  for (const quilrun::LogLine& line : quilrun::parseLog(outcome.err)) {
    if (line.raw.rfind(report + ":", 0) == 0) listed.push_back(line.raw);
  }
  ASSERT_EQ(listed.size(), 3u) << outcome.err;
  EXPECT_EQ(listed[0], report +
                           ":1:11: tt_formatAmount(\"NOFMT\", \"EUR\", -98765.43) answered "
                           "\"** -98765.43 **\": No display format available (format code = "
                           "\"NOFMT\", currency = \"EUR\")");
  // The ERP's refusal comes first, then the library's verdict.
  EXPECT_EQ(listed[1], report +
                           ":3:48: tt_getLabel(\"no.such\", 10, 1) answered \"no.such\": Web "
                           "service response contains status 0: Label code 'no.such' not found "
                           "for language '2'; Didn't find a valid label (code = \"no.such\", "
                           "length = 10, height = 1)");
  // The properties came with the label's request: a miss remembered, at
  // level 4.
  EXPECT_EQ(listed[2], report +
                           ":4:9: tt_getProperty(\"NoSuchProperty\") answered \"\": Remembered "
                           "from an earlier answer: Didn't find a valid Property (name = "
                           "\"NoSuchProperty\")");
  EXPECT_NE(outcome.err.find("4 calls, 0 errors, 3 fallbacks"), std::string::npos) << outcome.err;

  // --keep leaves the installation, with the log the reasons came from.
  const std::vector<std::string> kept = leftOver();
  ASSERT_EQ(kept.size(), 1u);
  const std::filesystem::path root = scratch_.path() / kept[0];
  EXPECT_NE(outcome.err.find("preview: the scratch installation is kept in " + root.string()),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(HostInstallation::logTextIn(root / "platform" / "logs")
                .find("Didn't find a valid label (code = \"no.such\""),
            std::string::npos);
}

// Waits up to ten seconds for check to hold.
bool eventually(const std::function<bool()>& check) {
  for (int i = 0; i < 200; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return check();
}

// Writes text to file with a later modification time than the file had,
// whatever the file system's time resolution.
void rewrite(const std::string& file, const std::string& text) {
  const std::filesystem::file_time_type before = std::filesystem::last_write_time(file);
  HostInstallation::writeFile(file, text);
  std::filesystem::last_write_time(file, before + std::chrono::seconds(2));
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A changed template is rendered again; changed fixtures restart erp-sim
// (its answers change); SIGTERM ends the watch in order.
TEST_F(ReportHostPreviewTest, WatchRendersAgainAfterChangesUntilSigterm) {
  const std::string report = templateFile("A {{ tt_getProperty(\"UserName\") }}\n");
  const std::string fixtures = (templates_.path() / "fixtures.xml").string();
  std::filesystem::copy_file(QUILRUN_DEMO_FIXTURES, fixtures);
  const std::string out = (templates_.path() / "out.txt").string();
  const std::string err = (templates_.path() / "err.txt").string();
  const pid_t child = ::fork();
  if (child == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
      ::_exit(126);
    }
    ::setenv("TMPDIR", scratch_.path().c_str(), 1);
    ::execl(QUILRUN_REPORT_HOST, QUILRUN_REPORT_HOST, "preview", report.c_str(), "--watch",
            "--fixtures", fixtures.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  auto renderings = [&] { return countOf(TempFolder::readFile(err), "render: 1 rendering"); };
  EXPECT_TRUE(eventually([&] {
    return TempFolder::readFile(err).find("Ctrl-C ends") != std::string::npos;
  })) << TempFolder::readFile(err);
  EXPECT_EQ(TempFolder::readFile(out), "A jsmith\n");

  rewrite(report, "B {{ tt_getProperty(\"UserName\") }} {{ tt_getMessage(\"no.msg\") }}\n");
  EXPECT_TRUE(eventually([&] { return renderings() == 2; })) << TempFolder::readFile(err);
  EXPECT_EQ(TempFolder::readFile(out), "A jsmith\nB jsmith no.msg\n");
  EXPECT_NE(TempFolder::readFile(err).find(report + " changed: rendering again"),
            std::string::npos);

  std::string changed = TempFolder::readFile(fixtures);
  changed.replace(changed.find(">jsmith<"), 8, ">mmeier<");
  rewrite(fixtures, changed);
  EXPECT_TRUE(eventually([&] { return renderings() == 3; })) << TempFolder::readFile(err);
  EXPECT_EQ(TempFolder::readFile(out), "A jsmith\nB jsmith no.msg\nB mmeier no.msg\n");

  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // erp-sim stopped and the installation removed.
  EXPECT_EQ(leftOver(), std::vector<std::string>{});
}

TEST_F(ReportHostPreviewTest, RefusesWhatItCannotPreview) {
  // report-host and the library in a folder without erp-sim.
  TempFolder lonely;
  const std::string host = (lonely.path() / "report-host").string();
  std::filesystem::copy_file(QUILRUN_REPORT_HOST, host);
  std::filesystem::copy_file(QUILRUN_LIBRARY, lonely.path() / "libquilrun.so");
  const std::string noSession = (templates_.path() / "empty.xml").string();
  HostInstallation::writeFile(noSession, "<erpSimFixtures/>");
  const std::string report = templateFile("x\n");

  struct Case {
    std::vector<std::string> args;
    std::string program;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{}, QUILRUN_REPORT_HOST, 2, "preview needs a template"},
      {{report, "--fast"}, QUILRUN_REPORT_HOST, 2, "preview: unknown option --fast"},
      {{"/no/such.qrt"}, QUILRUN_REPORT_HOST, 2, "cannot read the template /no/such.qrt"},
      {{report, "--fixtures", noSession},
       QUILRUN_REPORT_HOST,
       2,
       noSession + ": no <session> in <erpSimFixtures> to preview with"},
      {{report},
       host,
       1,
       "no erp-sim at " + (lonely.path() / "erp-sim").string() +
           ": preview runs erp-sim from report-host's folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProcessOutcome outcome = preview(c.args, c.program);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.err, "report-host: " + c.message + "\n");
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_EQ(leftOver(), std::vector<std::string>{});
}

}  // namespace
