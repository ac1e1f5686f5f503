// End-to-end: report-host's render and check commands, run from platform/bin
// of a temporary installation against erp-sim serving the demo fixtures,
// the way a report developer and an administrator use them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/HostInstallation.h"
#include "support/TempFolder.h"

namespace {

using quilrun::DemoErp;
using quilrun::ErpCounts;
using quilrun::HostInstallation;
using quilrun::ProcessOutcome;
using quilrun::TempFolder;

// Each test gets a fresh installation, an erp-sim serving the demo fixtures on its own port, and
// report-host copied into that installation, so counts and files from one test never reach
// another.
class ReportHostCommandsTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so installation_ exists before erp_ and host_ use it;
  // the library is installed afterwards, and the check test expects it in platform/bin beside
  // report-host.
  ReportHostCommandsTest()
      : erp_(installation_, QUILRUN_ERP_SIM, QUILRUN_DEMO_FIXTURES),
        host_(installation_.install(QUILRUN_REPORT_HOST)) {
    installation_.install(QUILRUN_LIBRARY);
  }

  // Runs the installed report-host and returns its exit code together with its stdout and stderr.
  ProcessOutcome host(const std::vector<std::string>& args) const {
    return quilrun::runProgram(host_, args);
  }

  // A template file in a folder of its own.
  std::string templateFile(const std::string& text) {
    // Every call writes the same report.qrt, so a second call in one test would replace the first
    // template; each test calls it at most once.
    const std::string path = (templates_.path() / "report.qrt").string();
    HostInstallation::writeFile(path, text);
    return path;
  }

  // Zeroes erp-sim's request counters, so that erp_.counts() afterwards covers only the requests
  // that followed.
  void resetCounts() const { quilrun::httpExchange(erp_.port(), "POST", "/stats/reset"); }

  HostInstallation installation_;
  DemoErp erp_;
  std::string host_;
  TempFolder templates_;
};

// The sample report makes 36 function calls per rendering, and its whole output must match the
// stored expected file.
TEST_F(ReportHostCommandsTest, SampleReportRendersEveryFunctionsAnswer) {
  const ProcessOutcome outcome = host({"render", QUILRUN_SAMPLE_REPORT, "R1001"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out, TempFolder::readFile(QUILRUN_SAMPLE_REPORT_EXPECTED));
  EXPECT_NE(outcome.err.find("render: 1 rendering (1 thread x 1), 36 calls, 0 errors, 0 "
                             "fallbacks, "),
            std::string::npos)
      << outcome.err;
}

TEST_F(ReportHostCommandsTest, RepeatedRenderingsAnswerFromTheCache) {
  // Fields of one data file's stores, and two that ask the server every time.
  const std::string report = templateFile(
      "{{ tt_getLabel(\"tdsls.orno\", 9, 1) }} {{ tt_getMessage(\"tcmcs0010\") }} "
      "{{ tt_formatAmount(\"AMT\", \"EUR\", 1234.5) | >12 }} {{ tt_getProperty(\"UserName\") }} "
      "{{ tt_getText(1002) | 3 }}|{{ tt_getBarcodeImage(\"X1\", \"p\") }}\n");
  // The cold run starts with an empty cache in a new process, so every lookup reaches erp-sim.
  const ProcessOutcome once = host({"render", report, "R1001"});
  ASSERT_EQ(once.exitCode, 0) << once.err;
  EXPECT_EQ(
      once.out,
      "Order No. Page       1,234.50 jsmith Payment is due within 30 days of the invoice date "
      "without deduction.|https://erp.example.com/barcode?value=X1&options=p\n");
  // erp-sim was started for this test alone, so its count here is the cold run's requests and
  // nothing else.
  const long coldRequests = erp_.counts().requests();

  resetCounts();
  const ProcessOutcome repeated =
      host({"render", report, "R1001", "--repeat", "10", "--threads", "1"});
  ASSERT_EQ(repeated.exitCode, 0) << repeated.err;
  // With --repeat only the first rendering reaches stdout; the other nine appear only in the
  // summary on stderr.
  EXPECT_EQ(repeated.out, once.out);  // the first rendering is printed
  // The template holds 6 calls, so 10 renderings make 60.
  EXPECT_NE(repeated.err.find("10 renderings (1 thread x 10), 60 calls, 0 errors"),
            std::string::npos)
      << repeated.err;
  const ErpCounts counts = erp_.counts();
  // Nine more renderings add only the report text and the barcode.
  EXPECT_EQ(counts.requests(), coldRequests + 9 * 2);
  EXPECT_EQ(counts["GetReportText"], 10);
  EXPECT_EQ(counts["GetLabelVariants"], 1);
}

// Two data files, each rendered 25 times, give 50 renderings of 36 calls, which is 1800; --quiet
// keeps stdout empty, so only the summary line on stderr is checked.
TEST_F(ReportHostCommandsTest, ParallelRenderingsOfTwoDataFilesAgree) {
  const ProcessOutcome outcome = host({"render", QUILRUN_SAMPLE_REPORT, "R1001", "R1002",
                                       "--threads", "2", "--repeat", "25", "--quiet"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("50 renderings (2 threads x 25), 1800 calls, 0 errors, 0 fallbacks"),
            std::string::npos)
      << outcome.err;
}

// Every fallback counts, not only the empty ones: the label code too.
TEST_F(ReportHostCommandsTest, FallbacksAreCountedNotErrors) {
  // R9999 is a session erp-sim does not serve, so each of the three calls falls back: the text and
  // the logo to an empty string, the label to its own code.
  const std::string report = templateFile(
      "[{{ tt_getText(1099) }}][{{ tt_getLabel(\"no.such\", 5, 1) }}][{{ tt_getCompanyLogo() }}]");
  // Fallbacks still leave an exit code of 0; only errors would change it.
  const ProcessOutcome outcome = host({"render", report, "R9999"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "[][no.such][]");
  EXPECT_NE(outcome.err.find("3 calls, 0 errors, 3 fallbacks"), std::string::npos) << outcome.err;
}

// Each refusal, whether a template error, a missing argument or a bad option, exits with 2, prints
// nothing on stdout and names its reason on stderr.
TEST_F(ReportHostCommandsTest, RenderRefusesBadTemplatesAndOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::string broken = templateFile("line\n{{ tt_getLabel(\"x\") }}");
  const Case cases[] = {
      {{"render", broken, "R1001"},
       ":2:20: tt_getLabel takes 3 arguments: labelCode (text), length (int), height (int); "
       "got 1"},
      {{"render", broken}, "render needs a template and at least one data file"},
      {{"render", "/no/such.qrt", "R1001"}, "cannot read the template /no/such.qrt"},
      {{"render", broken, "R1001", "--threads", "0"}, "--threads: '0' is below 1"},
      {{"render", broken, "R1001", "--fast"}, "render: unknown option --fast"},
      {{"render", broken, "R1001", "--fallbacks", "--threads", "2"},
       "render: --fallbacks renders on one thread only"},
  };
  for (const Case& c : cases) {
    const ProcessOutcome outcome = host(c.args);
    EXPECT_EQ(outcome.exitCode, 2) << c.message;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

// The check's lines as "step verdict" pairs, in order.
std::vector<std::string> verdicts(const std::string& out) {
  // Check lines are laid out in columns: the step name is left-aligned in columns 0 to 15 and the
  // verdict starts at column 17, so "library          OK    ..." becomes "library OK"; every line
  // must be at least 17 characters long, or substr throws std::out_of_range.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    const std::string step = quilrun::withoutTrailingBlanks(line.substr(0, 16));
    const std::string verdict = quilrun::withoutTrailingBlanks(line.substr(17, 4));
    lines.push_back(step + " " + verdict);
    // Without a final newline, the last line runs to the end of the text; a trailing newline ends
    // the loop, so it adds no empty entry.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Against a healthy installation all ten steps pass, in this order, and the command exits with 0.
TEST_F(ReportHostCommandsTest, CheckWalksAGoodInstallation) {
  const ProcessOutcome outcome = host({"check", "R1001"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
  EXPECT_EQ(
      verdicts(outcome.out),
      (std::vector<std::string>{"executable OK", "library OK", "configuration OK", "log level OK",
                                "log folder OK", "data share OK", "data file OK", "session OK",
                                "web service URL OK", "properties OK"}));
  // The library beside report-host, with the version it was built as.
  const std::string library =
      (installation_.root() / "platform" / "bin" / "libquilrun.so").string();
  EXPECT_NE(outcome.out.find("library          OK    " + library + ", version " +
                             QUILRUN_PROJECT_VERSION),
            std::string::npos)
      << outcome.out;
  const std::string share = installation_.share().string();
  EXPECT_NE(outcome.out.find("data share       OK    " + share + " (from DataShare"),
            std::string::npos)
      << outcome.out;
  // The data file is looked up as <share>/Talmxmlfiles/<name>-i.
  EXPECT_NE(outcome.out.find(share + "/Talmxmlfiles/R1001-i parses"), std::string::npos);
  EXPECT_NE(outcome.out.find("session          OK    " + std::string(DemoErp::kFirstSession)),
            std::string::npos);
  EXPECT_NE(outcome.out.find("6 properties, Language = 2, CompanyNumber = 042"), std::string::npos)
      << outcome.out;
  // The check writes no log file of its own.
  EXPECT_EQ(installation_.logText(), "");
}

// Each case breaks one thing, runs check, and expects exit code 1 plus the line of the step that
// failed.
TEST_F(ReportHostCommandsTest, CheckNamesTheStepThatFailsAndWhy) {
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    const char* dataFile;
    std::string failedLine;
  };
  const std::string dataFiles = (installation_.share() / "Talmxmlfiles").string();
  // The breakages are not undone between cases, so the order matters: the configuration rewrite
  // comes last because it would make the log level step fail for every case run after it.
  const Case cases[] = {
      {"missing data file", [] {}, "R7777",
       "data file        FAIL  Data file '" + dataFiles + "/R7777-i' could not be parsed"},
      {"session the ERP does not serve", [] {}, "R9999",
       "properties       FAIL  Web service call failed: "},
      {"server down", [&] { installation_.writeSession("R5555", "S", "http://127.0.0.1:1/svcgw"); },
       "R5555", "properties       FAIL  Request failed with error: Couldn't connect to server"},
      {"no session in the data file",
       [&] {
         // The session block has a web service URL but no jsessionId.
         HostInstallation::writeFile(dataFiles + "/R6666-i",
                                     "<session><webserviceURL>x"
                                     "</webserviceURL></session>");
       },
       "R6666",
       "session          FAIL  the data file has no <jsessionId>: the library sends "
       "session 0"},
      {"log level not a number",
       [&] {
         // DataShare is written back unchanged, so the log level is the only thing that fails.
         HostInstallation::writeFile(
             installation_.root() / "platform" / "configuration" / "corvane_talm_Quilrun.config",
             "LogLevel = high\nDataShare = " + installation_.share().string() + "\n");
       },
       "R1001", "log level        FAIL  LogLevel = 'high' is not a number"},
  };
  for (const Case& c : cases) {
    c.breakIt();
    const ProcessOutcome outcome = host({"check", c.dataFile});
    EXPECT_EQ(outcome.exitCode, 1) << c.name << "\n" << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find(c.failedLine), std::string::npos) << c.name << "\n" << outcome.out;
  }
}

// report-host is copied alone into a bin folder that is not under platform, with no library, no
// configuration and no logs folder beside it.
TEST(ReportHostCheckTest, CheckOutsideAnInstallationSaysWhatIsMissing) {
  TempFolder folder;
  folder.makeFolder("bin");
  const std::string host = (folder.path() / "bin" / "report-host").string();
  std::filesystem::copy_file(QUILRUN_REPORT_HOST, host);
  const ProcessOutcome outcome = quilrun::runProgram(host, {"check", "R1001"});
  EXPECT_EQ(outcome.exitCode, 1);
  const std::string configuration = (folder.path() / "configuration").string();
  // The missing log folder is only a WARN, while the library, the configuration, the data share
  // and the properties each FAIL; a properties line is only matched up to its verdict.
  for (const std::string& line :
       {std::string("library          FAIL  no libquilrun.so in ") +
            (folder.path() / "bin").string(),
        "configuration    FAIL  no folder " + configuration,
        std::string("log folder       WARN  no folder ") + (folder.path() / "logs").string(),
        std::string("data share       FAIL  none: Executable (") + host +
            ") is not located in 'platform\\bin' folder; The 'properties.xml' file could not be "
            "parsed",
        std::string("properties       FAIL  ")}) {
    EXPECT_NE(outcome.out.find(line), std::string::npos) << line << "\n" << outcome.out;
  }
}

}  // namespace
