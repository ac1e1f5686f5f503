// erp-sim record in front of an erp-sim that plays the live ERP web service:
// what the recorder passes back to its caller, what it writes, and that the
// written file, served alone, answers as the original service did.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "erp-sim/ErpSimProcess.h"
#include "erp-sim/RequestBodies.h"
#include "support/HostInstallation.h"
#include "support/TempFolder.h"

namespace {

using namespace quilrun::requests;
using quilrun::DemoErp;
using quilrun::ErpSimProcess;
using quilrun::HostInstallation;
using quilrun::ProcessOutcome;
using quilrun::TempFolder;

// The session every recording is written under.
const char* const recordedSession = "5245434F5244454453455353494F4E00";
// The live session id of the demo fixtures' first session; the live service answers only under it,
// and no recording may contain it.
const char* const demoSession = DemoErp::kFirstSession;

// The outcome of one post. A status of -1 marks a request that got no HTTP reply at all, so it
// differs from every real status, including the recorder's own 502.
struct Reply {
  int status = -1;  // -1: no reply
  std::string contentType;
  std::string body;
};

// Posts body to endpoint below root's /svcgw as the library does: with the
// session's cookie, the library's user agent and text/xml.
Reply post(const std::string& root, const std::string& endpoint, const std::string& body,
           const std::string& session) {
  httplib::Client client(root);
  // Thirty seconds at most: a request that is never answered, such as one left waiting on a
  // stalled service, ends the call instead of hanging the test.
  client.set_read_timeout(30, 0);
  // The session travels only in this cookie, so it picks which fixture session answers:
  // demoSession for the live service and the recorder, recordedSession for a replay of a
  // recording.
  const httplib::Headers headers{{"Cookie", "JSESSIONID=" + session},
                                 {"User-Agent", "Rundel_Talm_Connector_C++/10.5.8.3564"}};
  const auto result = client.Post(("/svcgw/" + endpoint).c_str(), headers, body, "text/xml");
  Reply reply;
  // No result means the connection failed or timed out; the reply keeps status -1 and empty
  // fields.
  if (!result) return reply;
  reply.status = result->status;
  // Kept so that a proxied reply can be checked against the direct one header by header, not only
  // by body.
  reply.contentType = result->get_header_value("Content-Type");
  reply.body = result->body;
  return reply;
}

// One request to send: the endpoint below /svcgw and the XML body.
struct Exchange {
  const char* endpoint;
  std::string request;
};

// One of each kind the demo fixtures' first session answers, for two data files.
std::vector<Exchange> demoExchanges() {
  // Thirteen exchanges, so a clean recording of them reports 13 answers; two of them are label
  // calls, which the per-kind summary line counts.
  return {
      {"store", imageRequest("R1001", "0")},
      {"store", imageRequest("R1001", "1", {{"height", "16"}, {"width", "32"}})},
      {"store", imageRequest("R1001", "2", {{"guid", "{6B29FC40-CA47-1067-B31D-00DD010662DA}"}})},
      {"store", imageRequest("R1001", "3", {{"domain", "tdsls.hdst"}, {"value", "30"}})},
      {"store", imageRequest("R1001", "4",
                             {{"package", "td"}, {"module", "sls"}, {"name", "terms-en.pdf"}})},
      {"store", imageRequest("R1001", "5", {{"value", "SO 4711/2"}, {"parameters", "type=qr"}})},
      {"properties", propertiesRequest("R1001")},
      {"call", labelCall("tdsls.orno", "2", "R1001")},
      {"call", labelCall("tccom.bpid", "2", "R1002")},
      {"call", messageCall("tdsls0001", "2", "R1001")},
      {"call", textCall("1001", "2", "042", "R1001")},
      {"call", textCall("1003", "2", "042", "R1002")},
      {"call", formatsCall("R1001")},
  };
}

// Each erp-sim it starts writes its standard error to NAME.err in folder_, and out_ is the fixture
// file the recorder writes.
class ErpSimRecordTest : public ::testing::Test {
 protected:
  // A server that drops a connection must fail our write, not end us.
  void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }

  // An empty URL means erp-sim printed no first line within ErpSimProcess's 20 seconds. EXPECT
  // rather than ASSERT, because a helper that returns a value cannot use ASSERT; the test goes on
  // and fails on its own checks.
  std::unique_ptr<ErpSimProcess> start(const std::vector<std::string>& args,
                                       const std::string& name) {
    auto process = std::make_unique<ErpSimProcess>(QUILRUN_ERP_SIM, args,
                                                   (folder_.path() / (name + ".err")).string());
    EXPECT_FALSE(process->url().empty()) << process->errorOutput();
    return process;
  }

  // Port 0 lets erp-sim take a free port; the one it took is read back from the URL it prints.
  std::unique_ptr<ErpSimProcess> serve(const std::string& fixtures) {
    return start({"--port", "0", "--data", fixtures}, "serve");
  }

  // Records into out_ in front of upstream. Extra options such as --replace come after the fixed
  // ones.
  std::unique_ptr<ErpSimProcess> record(const std::string& upstream,
                                        const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"record", "--upstream", upstream, "--out", out_, "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return start(args, "record");
  }

  // Writes content to a file in folder_ and returns its path.
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = (folder_.path() / name).string();
    HostInstallation::writeFile(path, content);
    return path;
  }

  // folder_ is declared before out_, so it is built first; out_'s initializer needs folder_'s
  // path.
  TempFolder folder_;
  const std::string out_ = (folder_.path() / "recorded.xml").string();
};

// Each exchange goes once straight to the live service and once through the recorder, under the
// same session. The replay is then checked by index against the direct replies, so both lists keep
// demoExchanges' order.
TEST_F(ErpSimRecordTest, PassesRepliesThroughAndReplaysThemByteForByte) {
  const auto live = serve(QUILRUN_DEMO_FIXTURES);
  const auto recorder = record(live->url());
  std::vector<Reply> original;
  for (const Exchange& exchange : demoExchanges()) {
    const Reply direct = post(live->root(), exchange.endpoint, exchange.request, demoSession);
    const Reply proxied = post(recorder->root(), exchange.endpoint, exchange.request, demoSession);
    ASSERT_EQ(direct.status, 200) << exchange.request;
    // Every exchange must be a success on the live service, since failures are not recorded and
    // their replay would differ.
    ASSERT_NE(direct.body.find("<status>1</status>"), std::string::npos) << direct.body;
    EXPECT_EQ(proxied.status, direct.status) << exchange.request;
    EXPECT_EQ(proxied.contentType, direct.contentType) << exchange.request;
    EXPECT_EQ(proxied.body, direct.body) << exchange.request;
    original.push_back(direct);
  }
  // The recorder writes out_ and prints its summary as it ends on SIGTERM, so both are read only
  // after stop returns 0.
  ASSERT_EQ(recorder->stop(SIGTERM), 0) << recorder->errorOutput();
  const std::string summary = recorder->laterOutput();
  EXPECT_NE(summary.find("recorded 13 answers into " + out_ + ", 0 failures"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("label              2"), std::string::npos) << summary;

  // Nothing of the live session is written.
  const std::string written = TempFolder::readFile(out_);
  // The demo's live session id must not leak into the file; the recording is served under
  // recordedSession instead.
  EXPECT_EQ(written.find(demoSession), std::string::npos) << written;
  EXPECT_EQ(written.find("JSESSIONID"), std::string::npos) << written;

  // A plain erp-sim over the recording alone; the live service is still running but is no longer
  // asked.
  const auto replay = serve(out_);
  const std::vector<Exchange> exchanges = demoExchanges();
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    const Reply again =
        post(replay->root(), exchanges[i].endpoint, exchanges[i].request, recordedSession);
    EXPECT_EQ(again.status, 200) << exchanges[i].request;
    EXPECT_EQ(again.body, original[i].body) << exchanges[i].request;
  }
}

// The first two failures are answered as failures by the demo fixtures themselves. The other three
// are forced on the live service by a fault rule, and count=1 limits each rule to the next
// request.
TEST_F(ErpSimRecordTest, FailureRepliesAreCountedAndNotRecorded) {
  const auto live = serve(QUILRUN_DEMO_FIXTURES);
  const auto recorder = record(live->url());
  // Fault rules are posted to the live service's own /faults endpoint on this port, not through
  // the recorder.
  const int livePort = live->port();
  struct Failure {
    const char* faultRule;  // set on the live service for the one request
    const char* endpoint;
    std::string request;
    int callerStatus;  // what the recorder's caller sees, as the service sent it
    const char* reported;
  };
  const Failure failures[] = {
      {"", "call", labelCall("tdsls.none", "2", "R1001"), 200,
       "status 0: Label code 'tdsls.none' not found"},
      {"", "call", textCall("1099", "2", "042", "R1001"), 200,
       "error code '3' instead of a text: Text 1099 is blocked"},
      {"status=500 count=1", "store", imageRequest("R1001", "0"), 500, "HTTP status 500"},
      {"malformed count=1", "call", messageCall("tdsls0001", "2", "R1001"), 200,
       "the reply is not well-formed XML"},
      {"empty count=1", "properties", propertiesRequest("R1001"), 200,
       "the reply is not well-formed XML"},
  };
  // One answer that is recorded, so that the data file is served on replay.
  ASSERT_EQ(
      post(recorder->root(), "call", labelCall("tdsls.orno", "2", "R1001"), demoSession).status,
      200);
  for (const Failure& failure : failures) {
    // Each rule is set just before the request it is meant for. The first two cases post an empty
    // rule, which forces no fault.
    quilrun::httpExchange(livePort, "POST", "/faults", failure.faultRule);
    const Reply proxied = post(recorder->root(), failure.endpoint, failure.request, demoSession);
    // The recorder passes failures on as the service sent them. Example: the forced 500 reaches
    // the caller as 500, while the malformed and empty replies still arrive with status 200.
    EXPECT_EQ(proxied.status, failure.callerStatus) << failure.request;
  }
  ASSERT_EQ(recorder->stop(SIGTERM), 0) << recorder->errorOutput();
  // One answer is recorded (the tdsls.orno label) and the other five are counted as failures.
  EXPECT_NE(recorder->laterOutput().find("recorded 1 answers into " + out_ + ", 5 failures"),
            std::string::npos);
  const std::string errors = recorder->errorOutput();
  EXPECT_NE(errors.find("erp-sim: 5 replies were failures and are not recorded:"),
            std::string::npos)
      << errors;
  // Each failure is listed on standard error with its own reason, after the header line.
  for (const Failure& failure : failures) {
    EXPECT_NE(errors.find(failure.reported), std::string::npos) << failure.reported << errors;
  }

  // Served alone, the recording knows none of them. (A session answers its
  // properties, none when none were recorded.)
  const auto replay = serve(out_);
  for (const Failure& failure : failures) {
    const Reply again = post(replay->root(), failure.endpoint, failure.request, recordedSession);
    // Example: asking for R1001's properties gives status 1 with an empty list, because none were
    // recorded; the calls and the image give status 0.
    const std::string unknown = std::string(failure.endpoint) == "properties"
                                    ? "<status>1</status><properties/>"
                                    : "<status>0</status>";
    EXPECT_NE(again.body.find(unknown), std::string::npos) << again.body;
    EXPECT_EQ(again.body.find("Unknown data file"), std::string::npos) << again.body;
  }
}

TEST_F(ErpSimRecordTest, AnUnreachableServiceIsAnsweredWith502AndCounted) {
  // A port that was free a moment ago: nothing listens there.
  const auto gone = serve(QUILRUN_DEMO_FIXTURES);
  // The URL is kept after the service has stopped, so the recorder points at a port where nothing
  // listens.
  const std::string url = gone->url();
  ASSERT_EQ(gone->stop(SIGTERM), 0);

  const auto recorder = record(url);
  // Any session will do here: the request never gets past the recorder.
  const Reply proxied = post(recorder->root(), "properties", propertiesRequest("R1001"), "S");
  // The recorder answers with 502 itself, and the body says why.
  EXPECT_EQ(proxied.status, 502);
  EXPECT_NE(proxied.body.find("no reply from the web service"), std::string::npos) << proxied.body;
  ASSERT_EQ(recorder->stop(SIGTERM), 0);
  EXPECT_NE(recorder->errorOutput().find("properties for data file 'R1001': no reply: "),
            std::string::npos)
      << recorder->errorOutput();
  // The file is written all the same, and loads.
  EXPECT_FALSE(serve(out_)->url().empty());
}

TEST_F(ErpSimRecordTest, MergesIntoTheExistingFileUnlessReplaced) {
  // Builds a fixture file with one session that holds one data file, property P, a length-5
  // variant of label L and one message, so that recordings from different services differ only in
  // these values.
  auto fixtures = [](const std::string& session, const std::string& dataFile,
                     const std::string& label, const std::string& message,
                     const std::string& property) {
    return "<erpSimFixtures><session id=\"" + session + "\"><dataFile name=\"" + dataFile +
           "\"/><property name=\"P\">" + property +
           "</property><label code=\"L\" language=\"2\"><variant length=\"5\">" + label +
           "</variant></label><message code=\"" + message + "\" language=\"2\">" + message +
           " text</message></session></erpSimFixtures>";
  };
  // Two live services with different sessions, data files, label texts, messages and property
  // values.
  const auto first = serve(write("first.xml", fixtures("A", "R1", "Old", "M1", "1")));
  const auto second = serve(write("second.xml", fixtures("B", "R2", "New", "M2", "2")));
  // A hand-written session already in the file is kept.
  write("recorded.xml", fixtures("HAND", "R9", "Hand", "M9", "9"));

  // A fresh recorder records three answers from live into out_ and is stopped, which writes the
  // file. Unless --replace is given, each run merges into what out_ already holds.
  auto recordFrom = [&](const ErpSimProcess& live, const std::string& session,
                        const std::string& dataFile, const std::string& message,
                        const std::vector<std::string>& extra) {
    const auto recorder = record(live.url(), extra);
    for (const Exchange& exchange : {Exchange{"call", labelCall("L", "2", dataFile)},
                                     Exchange{"call", messageCall(message, "2", dataFile)},
                                     Exchange{"properties", propertiesRequest(dataFile)}}) {
      EXPECT_EQ(post(recorder->root(), exchange.endpoint, exchange.request, session).status, 200);
    }
    EXPECT_EQ(recorder->stop(SIGTERM), 0) << recorder->errorOutput();
  };
  // The order matters: the second recording is merged over the first, so on a clash it wins.
  recordFrom(*first, "A", "R1", "M1", {});
  recordFrom(*second, "B", "R2", "M2", {});

  // A new erp-sim is started from out_ for every question, so each one sees the file as last
  // written. The session defaults to recordedSession, under which both recordings were written.
  auto replayed = [&](const std::string& endpoint, const std::string& request,
                      const std::string& session = recordedSession) {
    const auto replay = serve(out_);
    return post(replay->root(), endpoint, request, session).body;
  };
  // The label of the second recording replaces the first's; each message is kept.
  EXPECT_EQ(replayed("call", labelCall("L", "2", "R1")),
            "<callResponse><status>1</status><dllResponse><reply><GetLabelVariants><callResult>"
            "<LABELS><LABEL ORIGNAME=\"L\" LENGTH=\"5\">New</LABEL></LABELS></callResult>"
            "</GetLabelVariants></reply></dllResponse></callResponse>");
  EXPECT_NE(replayed("call", messageCall("M1", "2", "R2")).find("<MESSAGE>M1 text</MESSAGE>"),
            std::string::npos);
  EXPECT_NE(replayed("call", messageCall("M2", "2", "R1")).find("<MESSAGE>M2 text</MESSAGE>"),
            std::string::npos);
  // Property P is the second recording's value, 2.
  EXPECT_NE(replayed("properties", propertiesRequest("R1")).find("<property name=\"P\">2<"),
            std::string::npos);
  // The hand-written HAND session is kept alongside the recorded one.
  EXPECT_NE(replayed("call", messageCall("M9", "2", "R9"), "HAND").find("M9 text"),
            std::string::npos);

  // --replace keeps nothing of the file.
  recordFrom(*second, "B", "R2", "M2", {"--replace"});
  // After --replace, only the last recording is left: M2 answers, M1 is unknown (status 0), and
  // the HAND session is gone ("Invalid session").
  EXPECT_NE(replayed("call", messageCall("M2", "2", "R2")).find("M2 text"), std::string::npos);
  EXPECT_NE(replayed("call", messageCall("M1", "2", "R2")).find("<status>0</status>"),
            std::string::npos);
  EXPECT_NE(replayed("call", messageCall("M9", "2", "R9"), "HAND").find("Invalid session"),
            std::string::npos);
}

TEST_F(ErpSimRecordTest, StopsMidRequestWithACompleteFile) {
  const auto live = serve(QUILRUN_DEMO_FIXTURES);
  const auto recorder = record(live->url());
  // The label's recorded body is kept, so the replay below can be compared with it.
  const std::string label = labelCall("tdsls.orno", "2", "R1001");
  const Reply recorded = post(recorder->root(), "call", label, demoSession);
  ASSERT_EQ(recorded.status, 200);

  // The next call gets no reply from the service; the recorder is stopped
  // while it waits.
  quilrun::httpExchange(live->port(), "POST", "/faults", "stall count=1 endpoint=call");
  // This post waits on a service that never replies. It ends when the recorder drops the
  // connection at its stop, or at the 30-second read timeout at the latest.
  std::thread waiting(
      [&] { post(recorder->root(), "call", messageCall("tdsls0001", "2", "R1001"), demoSession); });
  // A pause, not a handshake: it gives the request time to reach the stalled service before the
  // stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(recorder->stop(SIGTERM), 0) << recorder->errorOutput();
  // The recorder must end well within 10 seconds, without waiting for the stalled reply.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
  waiting.join();
  EXPECT_NE(recorder->errorOutput().find("no reply: dropped at the end of the recording"),
            std::string::npos)
      << recorder->errorOutput();

  // Only the file itself is left beside it, complete.
  std::vector<std::string> beside;
  // The .err files are this fixture's standard error files; any entry other than recorded.xml
  // fails the check.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    if (entry.path().extension() != ".err") beside.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{"recorded.xml"});
  const auto replay = serve(out_);
  // The file written while a request was still open serves the earlier answer unchanged.
  EXPECT_EQ(post(replay->root(), "call", label, recordedSession).body, recorded.body);
}

// No recording is started in any case; each command line is refused before that, with the exit
// code and message given.
TEST(ErpSimRecordCommandLineTest, RefusesWhatItCannotRecordInto) {
  TempFolder folder;
  const std::string broken = (folder.path() / "broken.xml").string();
  // A well-formed file whose unknown element makes it a non-fixture file; several cases name it as
  // --out.
  HostInstallation::writeFile(broken, "<erpSimFixtures><nonsense/></erpSimFixtures>");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"record", "--out", broken}, 2, "record needs --upstream URL"},
      {{"record", "--upstream", "ftp://erp/svcgw", "--out", broken}, 2, "http:// or https://"},
      {{"record", "--upstream", "http://127.0.0.1:1/svcgw"}, 2, "record needs --out FILE"},
      {{"record", "--upstream", "http://127.0.0.1:1/svcgw", "--out", broken, "--data", broken},
       2,
       "unknown argument '--data'"},
      // An existing file that is not a fixture file is not overwritten.
      {{"record", "--upstream", "http://127.0.0.1:1/svcgw", "--out", broken},
       2,
       "unknown element <nonsense>"},
      {{"record", "--upstream", "http://127.0.0.1:1/svcgw", "--out",
        (folder.path() / "missing" / "out.xml").string()},
       1,
       "cannot write the fixture file"},
  };
  for (const auto& test : cases) {
    const ProcessOutcome outcome = quilrun::runProgram(QUILRUN_ERP_SIM, test.args);
    EXPECT_EQ(outcome.exitCode, test.exitCode) << outcome.err;
    EXPECT_NE(outcome.err.find(test.message), std::string::npos) << outcome.err;
  }
  // After every case, broken still holds its unknown element, so none of the refusals overwrote
  // it.
  EXPECT_NE(TempFolder::readFile(broken).find("nonsense"), std::string::npos);
}

// The sample report rendered by report-host through the recorder, then from
// the recorded file alone: the same rendering, byte for byte.
TEST(ErpSimRecordReportTest, SampleReportRendersFromTheRecordingAsLive) {
  HostInstallation installation;
  // The demo service here is reached through the installed report-host and library, as a report
  // run would reach it.
  DemoErp live(installation, QUILRUN_ERP_SIM, QUILRUN_DEMO_FIXTURES);
  const std::string host = installation.install(QUILRUN_REPORT_HOST);
  installation.install(QUILRUN_LIBRARY);
  TempFolder folder;
  const std::string out = (folder.path() / "recorded.xml").string();

  ErpSimProcess recorder(
      QUILRUN_ERP_SIM, {"record", "--upstream", live.process().url(), "--out", out, "--port", "0"},
      (folder.path() / "record.err").string());
  ASSERT_FALSE(recorder.url().empty()) << recorder.errorOutput();
  // The R1001 session names the demo's first session and the recorder's URL, so the render goes
  // through the recorder to the live service.
  installation.writeSession("R1001", DemoErp::kFirstSession, recorder.url());
  const ProcessOutcome recorded =
      quilrun::runProgram(host, {"render", QUILRUN_SAMPLE_REPORT, "R1001"});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_EQ(recorded.out, TempFolder::readFile(QUILRUN_SAMPLE_REPORT_EXPECTED));
  // Stopping writes the recording; the replay below needs the complete file.
  ASSERT_EQ(recorder.stop(SIGTERM), 0) << recorder.errorOutput();

  ErpSimProcess replay(QUILRUN_ERP_SIM, {"--port", "0", "--data", out},
                       (folder.path() / "replay.err").string());
  ASSERT_FALSE(replay.url().empty()) << replay.errorOutput();
  // Now the same data file names recordedSession and the replay's URL, so the render is served
  // from the recording alone.
  installation.writeSession("R1001", recordedSession, replay.url());
  const ProcessOutcome replayed =
      quilrun::runProgram(host, {"render", QUILRUN_SAMPLE_REPORT, "R1001"});
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(replayed.out, recorded.out);
}

}  // namespace
