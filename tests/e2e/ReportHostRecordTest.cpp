// End-to-end: report-host record in front of an erp-sim that plays the live
// ERP web service (the demo fixtures, with the demo's session id and data
// file), then report-host preview replaying the recording alone: the same
// rendering byte for byte. And what record does when the service cannot be
// reached, or when it is called wrongly.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "erp-sim/ErpSimProcess.h"
#include "support/HostInstallation.h"
#include "support/TempFolder.h"

namespace {

using quilrun::DemoErp;
using quilrun::ErpSimProcess;
using quilrun::HostInstallation;
using quilrun::ProcessOutcome;
using quilrun::TempFolder;

// The session every recording is written under.
const char* const recordedSession = "5245434F5244454453455353494F4E00";

class ReportHostRecordTest : public ::testing::Test {
 protected:
  // report-host COMMAND ARG..., with its temporary folder in scratch_.
  ProcessOutcome host(const std::string& command, const std::vector<std::string>& args) const {
    std::vector<std::string> words{command};
    words.insert(words.end(), args.begin(), args.end());
    quilrun::ProcessOptions options;
    options.env = {{"TMPDIR", scratch_.path().string()}};
    return quilrun::runProgram(QUILRUN_REPORT_HOST, words, options);
  }

  // A live report run's data file, R1001-i, naming the service at url, with
  // what else a report server may put in it.
  std::string liveDataFile(const std::string& url) const {
    const std::string path = (files_.path() / "R1001-i").string();
    HostInstallation::writeFile(path,
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                "<session>\n  <!-- written by the report server -->\n"
                                "  <jsessionId>" +
                                    std::string(DemoErp::kFirstSession) +
                                    "</jsessionId>\n  <webserviceURL>" + url +
                                    "</webserviceURL>\n  <report name=\"R1001\"/>\n"
                                    "</session>");
    return path;
  }

  std::vector<std::filesystem::path> leftOver() const {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      paths.push_back(entry.path());
    }
    return paths;
  }

  TempFolder scratch_;
  TempFolder files_;
};

// Recorded live, replayed offline: the sample report comes out the same,
// and as expected. The recording is merged into a fixture file whose first
// session is another, which the replay must not take.
TEST_F(ReportHostRecordTest, RecordedSampleReportReplaysByteForByte) {
  const std::string fixtures = (files_.path() / "recorded.xml").string();
  HostInstallation::writeFile(fixtures,
                              "<erpSimFixtures><session id=\"0123456789ABCDEF0123456789ABCDEF\">"
                              "<dataFile name=\"OTHER\"/></session></erpSimFixtures>");
  TempFolder errors;
  ErpSimProcess live(QUILRUN_ERP_SIM, {"--port", "0", "--data", QUILRUN_DEMO_FIXTURES},
                     (errors.path() / "live.err").string());
  ASSERT_FALSE(live.url().empty()) << live.errorOutput();
  const std::string dataFile = liveDataFile(live.url());

  const ProcessOutcome recorded = host("record", {QUILRUN_SAMPLE_REPORT, dataFile, "--upstream",
                                                  live.url(), "--out", fixtures, "--keep"});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_EQ(recorded.out, TempFolder::readFile(QUILRUN_SAMPLE_REPORT_EXPECTED));
  EXPECT_NE(recorded.err.find("36 calls, 0 errors, 0 fallbacks"), std::string::npos)
      << recorded.err;
  EXPECT_NE(recorded.err.find("into " + fixtures + ", 0 failures"), std::string::npos)
      << recorded.err;

  // The recorder's copy of the data file differs in its URL alone.
  const std::vector<std::filesystem::path> kept = leftOver();
  ASSERT_EQ(kept.size(), 1u);
  const std::string copy =
      TempFolder::readFile((kept[0] / "share" / "Talmxmlfiles" / "R1001-i").string());
  const std::string urlTag = "<webserviceURL>";
  const std::size_t urlStart = copy.find(urlTag) + urlTag.size();
  const std::string recorderUrl = copy.substr(urlStart, copy.find('<', urlStart) - urlStart);
  EXPECT_EQ(recorderUrl.rfind("http://127.0.0.1:", 0), 0u) << copy;
  EXPECT_NE(recorderUrl, live.url());
  std::string expectedCopy = TempFolder::readFile(dataFile);
  expectedCopy.replace(expectedCopy.find(live.url()), live.url().size(), recorderUrl);
  EXPECT_EQ(copy, expectedCopy);
  std::filesystem::remove_all(kept[0]);

  const std::string written = TempFolder::readFile(fixtures);
  EXPECT_NE(written.find("<session id=\"" + std::string(recordedSession) + "\">"),
            std::string::npos);
  EXPECT_NE(written.find("<dataFile name=\"R1001\" />"), std::string::npos);
  EXPECT_EQ(written.find(DemoErp::kFirstSession), std::string::npos) << "a live session id kept";

  // Offline: the live service is gone.
  ASSERT_EQ(live.stop(SIGTERM), 0);
  const ProcessOutcome replayed = host("preview", {QUILRUN_SAMPLE_REPORT, "--fixtures", fixtures});
  EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(replayed.out, recorded.out);
  EXPECT_NE(replayed.err.find("36 calls, 0 errors, 0 fallbacks"), std::string::npos)
      << replayed.err;
  EXPECT_EQ(leftOver(), std::vector<std::filesystem::path>{});
}

// An unreachable service: the rendering falls back, record lists the
// failures and says they are not recorded (exit code 5), and the file it
// writes still names the data file, so that the replay renders the same.
TEST_F(ReportHostRecordTest, UnreachableServiceIsRenderedWithFallbacksAndReported) {
  TempFolder nothing;
  // A port that was free a moment ago: nobody listens there.
  std::string unreachable;
  {
    ErpSimProcess gone(QUILRUN_ERP_SIM, {"--port", "0", "--data", QUILRUN_DEMO_FIXTURES},
                       (nothing.path() / "gone.err").string());
    ASSERT_FALSE(gone.url().empty()) << gone.errorOutput();
    unreachable = gone.url();
  }
  const std::string report = (files_.path() / "report.qrt").string();
  HostInstallation::writeFile(
      report, "{{ tt_getLabel(\"tdsls.orno\", 18, 1) }}|{{ tt_getMessage(\"m1\") }}\n");
  const std::string fixtures = (files_.path() / "recorded.xml").string();

  const ProcessOutcome recorded = host(
      "record", {report, liveDataFile(unreachable), "--upstream", unreachable, "--out", fixtures});
  EXPECT_EQ(recorded.exitCode, 5) << recorded.err;
  EXPECT_EQ(recorded.out, "tdsls.orno|m1\n");
  EXPECT_NE(recorded.err.find("2 calls, 0 errors, 2 fallbacks"), std::string::npos) << recorded.err;
  EXPECT_NE(recorded.err.find("recorded 0 answers into " + fixtures + ", "), std::string::npos)
      << recorded.err;
  EXPECT_NE(recorded.err.find("call GetLabelVariants 'tdsls.orno' in language"), std::string::npos)
      << recorded.err;
  EXPECT_NE(recorded.err.find(" requests failed (listed above) and their answers are not in " +
                              fixtures + "; it holds the others"),
            std::string::npos)
      << recorded.err;
  EXPECT_NE(TempFolder::readFile(fixtures).find("<dataFile name=\"R1001\" />"), std::string::npos);

  const ProcessOutcome replayed = host("preview", {report, "--fixtures", fixtures});
  EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(replayed.out, recorded.out);
  EXPECT_EQ(leftOver(), std::vector<std::filesystem::path>{});
}

TEST_F(ReportHostRecordTest, RefusesWhatItCannotRecord) {
  const std::string report = (files_.path() / "report.qrt").string();
  HostInstallation::writeFile(report, "x\n");
  const std::string dataFile = liveDataFile("http://127.0.0.1:1/svcgw");
  const std::string notXml = (files_.path() / "broken-i").string();
  HostInstallation::writeFile(notXml, "<session><jsessionId>");
  const std::string out = (files_.path() / "out.xml").string();
  const std::string noFolder = (files_.path() / "no" / "such" / "out.xml").string();
  const std::string upstream = "http://127.0.0.1:1/svcgw";

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // report-host's last line
  };
  const Case cases[] = {
      {{}, 2, "record needs a template and a data file, 0 given"},
      {{report, dataFile, "--out", out}, 2, "record needs --upstream URL, the live web service"},
      {{report, dataFile, "--upstream", upstream},
       2,
       "record needs --out FILE, the fixture file to write"},
      {{report, dataFile, "--upstream", upstream, "--out", out, "--fast"},
       2,
       "record: unknown option --fast"},
      {{"/no/such.qrt", dataFile, "--upstream", upstream, "--out", out},
       2,
       "cannot read the template /no/such.qrt"},
      {{report, "/no/R1-i", "--upstream", upstream, "--out", out},
       2,
       "cannot read the data file /no/R1-i"},
      {{report, notXml, "--upstream", upstream, "--out", out},
       2,
       "the data file " + notXml + " is not XML: Start-end tags mismatch at offset 20"},
      // The recorder refuses at its start: nothing is rendered.
      {{report, dataFile, "--upstream", upstream, "--out", noFolder},
       1,
       "erp-sim record did not start (exit code 1; its own message, if any, is above)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProcessOutcome outcome = host("record", c.args);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    const std::string last = "report-host: " + c.message + "\n";
    EXPECT_TRUE(outcome.err.size() >= last.size() &&
                outcome.err.compare(outcome.err.size() - last.size(), last.size(), last) == 0)
        << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(leftOver(), std::vector<std::filesystem::path>{});
}

}  // namespace
