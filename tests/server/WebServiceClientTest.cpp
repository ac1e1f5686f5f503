/*
 * Tests for WebServiceClient against a local CaptureServer that records every request and plays
 * back a canned reply for each endpoint. Each test writes a session file for data file DATAFILE,
 * so requests carry that session's cookie and go to the capture server's URL. They check the exact
 * XML bodies sent for the image, property and remote-call requests, and how replies are read at
 * any depth. They also check the Answer kind each getter returns, what lands in the DataFileCache,
 * and which lines reach the log. A held data file sends nothing, and CurlHelper is also driven
 * directly for transport edge cases.
 */
#include "server/WebServiceClient.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cache/DataFileCache.h"
#include "server/Connection.h"
#include "support/CaptureServer.h"
#include "support/CapturingSink.h"
#include "support/FakeClock.h"
#include "support/Installation.h"

namespace quilrun {
namespace {

// A minimal successful store reply, with status 1 and a URL; every image getter is expected to
// hand back exactly that URL text.
const char* const kOk = "<r><status>1</status><url>http://erp/img/1.png</url></r>";

// Wraps content in the envelope that remote-call replies arrive in: a status 1 callResponse with
// dllResponse/reply and an element named after the method. For example,
// callReply("GetMessageText", "<callResult/>") puts <callResult/> inside <GetMessageText> within
// <reply>.
std::string callReply(const std::string& method, const std::string& content) {
  return "<callResponse><status>1</status><dllResponse><reply><" + method + ">" + content + "</" +
         method + "></reply></dllResponse></callResponse>";
}

// A data file DATAFILE whose session points at a capturing server.
class WebServiceClientTest : public ::testing::Test {
 protected:
  // curl's global state is set up once for the whole suite, before any test creates a CurlHelper,
  // and released after the last one.
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
  static void TearDownTestSuite() { curl_global_cleanup(); }

  WebServiceClientTest() {
    QuillonUtils::getDataShare();
    // The session file ties DATAFILE to session id SESSION-1 and the capture server's URL; the
    // cache built on the next line reads that session, so the order matters.
    installation_.writeSession("DATAFILE", "SESSION-1", server_.url());
    cache_ = std::make_unique<DataFileCache>("DATAFILE");
  }
  // logLevel is global; putting it back to 3 keeps a level raised by one test, such as the level 5
  // logging test, from carrying into the next.
  ~WebServiceClientTest() override { logLevel.store(3); }

  CaptureServer server_;
  Installation installation_;
  std::unique_ptr<DataFileCache> cache_;
  // The client owns its CurlHelper through the unique_ptr; every getter in these tests posts
  // through it.
  WebServiceClient client_{std::make_unique<CurlHelper>()};
};

// One image request: a label for SCOPED_TRACE, a call that returns the URL text, and the exact
// body the server must receive. run is a plain function pointer, so the lambdas must not capture.
struct BodyCase {
  const char* name;
  std::string (*run)(WebServiceClient&, DataFileCache&);
  const char* body;
};

// Each image getter posts an imageRequest whose type number (0 to 5) selects the image kind,
// followed by that kind's own fields in a fixed order. Enum values are written in full, negative
// or longer than four digits, and the barcode value's '&' is escaped as &amp;.
TEST_F(WebServiceClientTest, PostsEachImageRequestExactly) {
  const BodyCase cases[] = {
      {"logo", [](WebServiceClient& c, DataFileCache& d) { return c.getCompanyLogo(d).value; },
       "<imageRequest><datafile>DATAFILE</datafile><type>0</type></imageRequest>"},
      {"sensitivity",
       [](WebServiceClient& c, DataFileCache& d) { return c.getSensitivityImage(d, 10, -20).value; },
       "<imageRequest><datafile>DATAFILE</datafile><type>1</type><height>10</height><width>-20</width></imageRequest>"},
      {"application",
       [](WebServiceClient& c, DataFileCache& d) { return c.getApplicationImage(d, "{G-1}").value; },
       "<imageRequest><datafile>DATAFILE</datafile><type>2</type><guid>{G-1}</guid></imageRequest>"},
      {"enum 9999",
       [](WebServiceClient& c, DataFileCache& d) { return c.getEnumImage(d, "Status", 9999).value; },
       "<imageRequest><datafile>DATAFILE</datafile><type>3</type><domain>Status</domain><value>9999</value></imageRequest>"},
      {"enum -999",
       [](WebServiceClient& c, DataFileCache& d) { return c.getEnumImage(d, "Status", -999).value; },
       "<imageRequest><datafile>DATAFILE</datafile><type>3</type><domain>Status</domain><value>-999</value></imageRequest>"},
      {"enum beyond four characters",
       [](WebServiceClient& c, DataFileCache& d) { return c.getEnumImage(d, "S", 123456).value; },
       "<imageRequest><datafile>DATAFILE</datafile><type>3</type><domain>S</domain><value>123456</value></imageRequest>"},
      {"additional file",
       [](WebServiceClient& c, DataFileCache& d) { return c.getAdditionalFile(d, "tc", "mcs", "logo.png").value; },
       "<imageRequest><datafile>DATAFILE</datafile><type>4</type><package>tc</package><module>mcs</module><name>logo.png</name></imageRequest>"},
      {"barcode",
       [](WebServiceClient& c, DataFileCache& d) { return c.getBarcodeImage(d, "4711 & co", "type=EAN13").value; },
       "<imageRequest><datafile>DATAFILE</datafile><type>5</type><value>4711 &amp; co</value><parameters>type=EAN13</parameters></imageRequest>"},
  };
  // A single store reply serves every case; server_.last() returns the most recent captured
  // request, so each iteration checks its own request.
  server_.reply("store", kOk);
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(client_, *cache_), "http://erp/img/1.png");
    const CaptureServer::Request request = server_.last();
    EXPECT_EQ(request.path, "/svcgw/store");
    EXPECT_EQ(request.body, c.body);
    // The cookie carries the session id written in the constructor, proving the session file was
    // read.
    EXPECT_EQ(request.cookie, "JSESSIONID=SESSION-1");
    EXPECT_EQ(request.contentType, "text/xml");
    // The user agent is a fixed string that the request must match character for character.
    EXPECT_EQ(request.userAgent, "Rundel_Talm_Connector_C++/10.5.8.3564");
  }
}

// One expected reading of a store reply: the body and HTTP status the server sends, the URL the
// getter must return, and the message that must follow "]: " on an ERROR line.
struct UrlCase {
  const char* name;
  const char* body;
  int status;
  const char* url;     // the result
  const char* logged;  // an ERROR message, or null for no error
};

// The URL reply is judged by its XML content, not by the HTTP status or the root name. A 500 reply
// with a nested status 1 and a url still yields the URL. Status other than 1, a missing or empty
// url, or an unparsable body each give an empty result and one kind of ERROR message. A missing
// status and message read as empty, giving "status : ".
TEST_F(WebServiceClientTest, ReadsTheUrlReply) {
  const UrlCase cases[] = {
      {"any root, HTTP 500", "<x><y><status>1</status></y><url>http://u</url></x>", 500, "http://u",
       nullptr},
      {"no url", "<r><status>1</status></r>", 200, "", "Web service did not return a URL"},
      {"empty url", "<r><status>1</status><url/></r>", 200, "", "Web service did not return a URL"},
      {"status 0 with url", "<r><status>0</status><message>No such image</message><url>http://u</url></r>",
       200, "", "Web service call failed with status 0: No such image"},
      {"no status", "<r><url>http://u</url></r>", 200, "", "Web service call failed with status : "},
      {"not XML", "<html>oops", 200, "",
       "Web service response could not be parsed: Start-end tags mismatch"},
      {"empty", "", 200, "", "Web service response could not be parsed: No document element found"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument sets the HTTP status the server answers with; every case replaces the
    // previous store reply.
    server_.reply("store", c.body, c.status);
    // A new sink per iteration keeps each case's log text apart from the others.
    CapturingSink log;
    EXPECT_EQ(client_.getCompanyLogo(*cache_).value, c.url);
    if (c.logged != nullptr) {
      // Log lines have the form [LEVEL padded], [function], [...]: message. The first search fixes
      // level and function, and the second requires the message to end its line.
      EXPECT_NE(log.text().find(std::string("[ERROR  ], [WebServiceClient::extractUrlFromResult], [")),
                std::string::npos)
          << log.text();
      EXPECT_NE(log.text().find(std::string("]: ") + c.logged + "\n"), std::string::npos) << log.text();
    } else {
      // When no error is expected, no ERROR line of any kind may appear.
      EXPECT_EQ(log.text().find("[ERROR  ]"), std::string::npos) << log.text();
    }
  }
}

// The replies' values are found at any depth, the first in document order
// where one is read; names are compared exactly; a value that is missing
// reads as empty.
TEST_F(WebServiceClientTest, ReadsUrlRepliesAtAnyDepth) {
  // Worked readings: in "the first status decides" the nested <status>0</status> comes first in
  // document order and beats the later 1. In "text after an element" only the first text run
  // counts, so <url>u<y/>v</url> gives "u" and <status><x/>1</status> gives "1". "1 " is not
  // trimmed, so it fails as "status 1 : busy". A url holding only a child element has no text and
  // counts as missing. A body with two root elements is still read, and the url in the second root
  // is found.
  const UrlCase cases[] = {
      {"deep, the first of two",
       "<x><a><b><status>1</status></b></a><message>m</message><deep><er><url>http://deep</url>"
       "</er></deep><url>http://second</url></x>",
       200, "http://deep", nullptr},
      {"the first status decides", "<r><a><status>0</status></a><status>1</status><url>u</url></r>",
       200, "", "Web service call failed with status 0: "},
      {"CDATA", "<r><status><![CDATA[1]]></status><url><![CDATA[http://c]]></url></r>", 200,
       "http://c", nullptr},
      {"text after an element", "<r><status><x/>1</status><url>u<y/>v</url></r>", 200, "u",
       nullptr},
      {"names in other case", "<r><Status>1</Status><url>u</url></r>", 200, "",
       "Web service call failed with status : "},
      {"status with a blank", "<r><status>1 </status><message>busy</message><url>u</url></r>", 200,
       "", "Web service call failed with status 1 : busy"},
      {"message deep", "<r><status>0</status><x><y><message>deep</message></y></x></r>", 200, "",
       "Web service call failed with status 0: deep"},
      {"url element without text", "<r><status>1</status><url><x>u</x></url></r>", 200, "",
       "Web service did not return a URL"},
      {"two roots", "<a><status>1</status></a><b><url>http://b</url></b>", 200, "http://b",
       nullptr},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reply("store", c.body, c.status);
    CapturingSink log;
    EXPECT_EQ(client_.getCompanyLogo(*cache_).value, c.url);
    if (c.logged != nullptr) {
      EXPECT_NE(log.text().find("[ERROR  ], [WebServiceClient::extractUrlFromResult], ["),
                std::string::npos)
          << log.text();
      EXPECT_NE(log.text().find(std::string("]: ") + c.logged + "\n"), std::string::npos)
          << log.text();
    } else {
      EXPECT_EQ(log.text().find("[ERROR  ]"), std::string::npos) << log.text();
    }
  }
}

TEST_F(WebServiceClientTest, ReadsPropertiesAtAnyDepth) {
  // Properties are read from every properties element at any depth, but only from property
  // elements that are its direct children and named in exact case. A property with no text of its
  // own gives "". The first value seen for a name wins. Here B is a grandchild, D is spelled
  // Property, and the second A is a duplicate, so the map is {A:1, Deep:"", C:3}.
  server_.reply("properties",
                "<ROOT><a><status>1</status></a><b><properties><property name=\"A\">1</property>"
                "<property name=\"Deep\"><x>no text of its own</x></property></properties></b>"
                "<properties><x><property name=\"B\">not a child of properties</property></x>"
                "<property name=\"C\"><![CDATA[3]]></property><Property name=\"D\">case</Property>"
                "<property name=\"A\">second</property></properties></ROOT>");
  EXPECT_EQ(client_.getProperties(*cache_), (StringMap{{"A", "1"}, {"Deep", ""}, {"C", "3"}}));
  // A status deeper than the properties, and not the first: refused.
  server_.reply("properties",
                "<r><x><status>0</status></x><message>No</message><status>1</status></r>");
  CapturingSink log;
  EXPECT_EQ(client_.getProperties(*cache_), std::nullopt);
  EXPECT_NE(log.text().find("]: Web service call failed: No\n"), std::string::npos) << log.text();
}

TEST_F(WebServiceClientTest, ReadsRemoteCallResultsAtAnyDepth) {
  // Presetting the properties means getLabel and getCurrencyFormats send no properties request of
  // their own here.
  cache_->setProperties(StringMap{{"Language", "2"}, {"DecimalSeparator", "."}});
  // Labels anywhere in the reply, in and outside callResult; a LABELS in
  // another case is not one.
  server_.reply("call", callReply("GetLabelVariants",
                                  "<callResult><x><LABELS><LABEL ORIGNAME=\"a\" LENGTH=\"5\" "
                                  "HEIGHT=\"1\">Deep</LABEL></LABELS></x><labels><LABEL ORIGNAME="
                                  "\"b\">case</LABEL></labels></callResult><LABELS><LABEL "
                                  "ORIGNAME=\"c\">Outside</LABEL><x><LABEL>grandchild</LABEL></x>"
                                  "</LABELS>"));
  const std::optional<std::vector<LabelData>> labels = client_.getLabel(*cache_, "a");
  ASSERT_TRUE(labels.has_value());
  ASSERT_EQ(labels->size(), 2u);
  EXPECT_EQ((*labels)[0].getText(), "Deep");
  EXPECT_EQ((*labels)[0].getLength(), 5);
  EXPECT_EQ((*labels)[1].getCode(), "c");
  EXPECT_EQ((*labels)[1].getLength(), 0);

  // Formats outside CALLRESULT are read; without a CALLRESULT element in the
  // reply nothing is.
  server_.reply("call", callReply("GetCurrencyFormats",
                                  "<CALLRESULT/><z><CURRENCY_FORMATS><FORMAT CODE=\"A\" "
                                  "CURRENCY=\"EUR\">Z9D99</FORMAT></CURRENCY_FORMATS></z>"));
  client_.getCurrencyFormats(*cache_);
  bool decimalPoint = false;
  EXPECT_EQ(cache_->findDisplayFormat("A", "EUR", decimalPoint), "Z9D99");
  EXPECT_TRUE(decimalPoint);
  // A second cache with empty properties, so the next call needs no properties request and its
  // formats stay separate from cache_.
  DataFileCache other("DATAFILE");
  other.setProperties(StringMap{});
  // This reply has no CALLRESULT element, so its formats are not read and B is never found.
  server_.reply("call", callReply("GetCurrencyFormats",
                                  "<OTHER/><CURRENCY_FORMATS><FORMAT CODE=\"B\" CURRENCY=\"EUR\">"
                                  "Z9</FORMAT></CURRENCY_FORMATS>"));
  client_.getCurrencyFormats(other);
  EXPECT_EQ(other.findDisplayFormat("B", "EUR", decimalPoint), std::nullopt);

  // Message and text: the child of callResult only, not one deeper.
  CapturingSink log;
  // MESSAGE counts only as a direct child of callResult; one level deeper gives an empty result
  // and the logged complaint.
  server_.reply("call", callReply("GetMessageText",
                                  "<callResult><x><MESSAGE>deep</MESSAGE></x></callResult>"));
  EXPECT_EQ(client_.getMessage(*cache_, "M").value, "");
  EXPECT_NE(log.text().find("]: <callresult> does not contain child node <MESSAGE>\n"),
            std::string::npos);
  // CDATA content is returned verbatim, so "a<b" keeps its '<'.
  server_.reply("call", callReply("GetMessageText",
                                  "<callResult><MESSAGE><![CDATA[a<b]]></MESSAGE></callResult>"));
  EXPECT_EQ(client_.getMessage(*cache_, "M").value, "a<b");
  // A direct TEXT child is returned even when an ERROR sits beside it.
  server_.reply("call", callReply("GetReportText",
                                  "<callResult><ERROR CODE=\"7\">No</ERROR><TEXT>Yes</TEXT>"
                                  "</callResult>"));
  EXPECT_EQ(client_.getText(*cache_, 1).value, "Yes");
  // Here TEXT is not a direct child, so the ERROR is reported; it has no CODE attribute, which
  // leaves the code empty in the message.
  server_.reply("call", callReply("GetReportText",
                                  "<callResult><x><TEXT>deep</TEXT></x><ERROR>no code</ERROR>"
                                  "</callResult>"));
  EXPECT_EQ(client_.getText(*cache_, 1).value, "");
  EXPECT_NE(log.text().find("]: <callResult> contains error code : no code\n"), std::string::npos)
      << log.text();
  // An empty TEXT element yields "" like the failures, with no message checked.
  server_.reply("call", callReply("GetReportText", "<callResult><TEXT/></callResult>"));
  EXPECT_EQ(client_.getText(*cache_, 1).value, "");
}

TEST_F(WebServiceClientTest, UnreachableServerLeavesTheResultEmpty) {
  // Port 1 on the loopback address is expected to refuse connections, so the transport itself
  // fails.
  installation_.writeSession("DOWN", "S", "http://127.0.0.1:1/svcgw");
  DataFileCache down("DOWN");
  CapturingSink log;
  EXPECT_EQ(client_.getCompanyLogo(down).value, "");
  // The transport failure is logged twice: by CurlHelper::postXmlRequest with the curl error, then
  // by the client, which returns an empty URL.
  EXPECT_NE(log.text().find("[ERROR  ], [CurlHelper::postXmlRequest           ], ["), std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("]: Request failed with error: "), std::string::npos);
  EXPECT_NE(log.text().find("]: Web service call was not successful\n"), std::string::npos);
  EXPECT_EQ(client_.getProperties(down), std::nullopt);
  // getProperties reports the transport failure as error code -1, the statusCode that
  // postXmlRequest gives when no HTTP status was received.
  EXPECT_NE(log.text().find("]: Web service call failed with error code -1\n"), std::string::npos);
}

// While a data file's requests are held, every operation fails at once
// with one line that says until when and why, and nothing is sent.
TEST_F(WebServiceClientTest, HeldRequestsAreNotSent) {
  // The hold lasts 30 seconds from the fake clock's start; the expected line prints its end time
  // and the reason given to holdRequests.
  FakeClock clock(1796994242);  // 2026-12-11 13:04:02 UTC
  cache_->holdRequests(1796994242 + 30, "a transfer timed out");
  const std::string line =
      "Web service not asked for datafile 'DATAFILE' until 2026-12-11 13:04:32 UTC: a transfer "
      "timed out\n";
  // Every kind of operation, so each is shown to check the hold before posting, including
  // getLabel, which also needs properties the cache does not have.
  const std::function<void()> operations[] = {
      [&] { EXPECT_EQ(client_.getCompanyLogo(*cache_).value, ""); },
      [&] { EXPECT_EQ(client_.getBarcodeImage(*cache_, "1", "p").value, ""); },
      [&] { EXPECT_EQ(client_.getProperties(*cache_), std::nullopt); },
      [&] { EXPECT_EQ(client_.getLabel(*cache_, "L"), std::nullopt); },
      [&] { EXPECT_EQ(client_.getMessage(*cache_, "M").value, ""); },
      [&] { EXPECT_EQ(client_.getText(*cache_, 7).value, ""); },
      [&] {
        client_.getCurrencyFormats(*cache_);
        EXPECT_EQ(cache_->getCurrencyFormats(), std::nullopt);
      },
  };
  for (const auto& operation : operations) {
    CapturingSink log;
    operation();
    // Counts lines that come from WebServiceClient::postRequest and carry the exact hold message;
    // a bool added to an int counts 0 or 1.
    int held = 0;
    for (const std::string& each : log.lines()) {
      held += each.find("[ERROR  ], [WebServiceClient::postRequest ") != std::string::npos &&
              each.find("]: " + line) != std::string::npos;
    }
    EXPECT_EQ(held, 1) << log.text();
  }
  // The capture server saw nothing from any of the held operations.
  EXPECT_TRUE(server_.requests().empty());
  // Advancing exactly 30 seconds reaches the hold's end time, and the logo request then goes
  // through, so the hold covers only times before that end.
  clock.advance(30);
  server_.reply("store", kOk);
  EXPECT_EQ(client_.getCompanyLogo(*cache_).value, "http://erp/img/1.png");
}

TEST_F(WebServiceClientTest, TransportEdges) {
  // CurlHelper is used directly with a Connection handle, bypassing WebServiceClient, to check
  // what postXmlRequest returns.
  CurlHelper helper;
  const ConnectorSettings settings;
  const std::unique_ptr<Connection> connection = Connection::open();
  ASSERT_TRUE(connection);
  Connection* const handle = connection.get();
  const std::string request = "<ping />";
  {
    CapturingSink log;
    // A cache built with a null data file name has no session URL. postXmlRequest then fails
    // before sending, with statusCode -1 and its own log line.
    DataFileCache nameless(nullptr);
    const PostResult result =
        helper.postXmlRequest(nameless.getSession(), handle, "store", request, settings);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.statusCode, -1);
    EXPECT_NE(log.text().find("]: Cannot POST request; web service URL is missing\n"),
              std::string::npos);
    EXPECT_EQ(client_.getCompanyLogo(nameless).value, "");
    // The client returns an empty logo for the nameless cache without opening a connection.
    EXPECT_EQ(client_.openConnections(), 0u);
  }
  // An empty 200 reply counts as success with an empty body; the request body is sent unchanged.
  server_.reply("store", "");
  PostResult empty =
      helper.postXmlRequest(cache_->getSession(), handle, "store", request, settings);
  EXPECT_TRUE(empty.success);
  EXPECT_EQ(empty.statusCode, 200);
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(server_.last().body, "<ping />");

  // The 10-byte reply holds a NUL after "<r>a". The body comes back cut at that NUL, while the 503
  // status still counts as success, logged only as a WARNING. So success reflects the transport,
  // not the HTTP status.
  server_.reply("store", std::string("<r>a\0b</r>", 10), 503);
  CapturingSink log;
  PostResult cut = helper.postXmlRequest(cache_->getSession(), handle, "store", request, settings);
  EXPECT_TRUE(cut.success);
  EXPECT_EQ(cut.statusCode, 503);
  EXPECT_EQ(cut.body, "<r>a");
  EXPECT_NE(log.text().find("[WARNING], [CurlHelper::postXmlRequest           ], ["),
            std::string::npos);
  EXPECT_NE(log.text().find("]: Response does not have status 200 (\"OK\"), but 503\n"),
            std::string::npos);

  // The endpoint is appended after a '/' with no check for a trailing slash in the session URL, so
  // a URL ending in '/' produces a double slash in the path.
  installation_.writeSession("SLASH", "S", server_.url() + "/");
  DataFileCache slash("SLASH");
  helper.postXmlRequest(slash.getSession(), handle, "properties", request, settings);
  EXPECT_EQ(server_.last().path, "/svcgw//properties");
}

TEST_F(WebServiceClientTest, LogsTheExchangeAtLevelFive) {
  server_.reply("store", kOk);
  // At level 5 the client logs its parameters, the target URL with the request body, the raw
  // response and the extracted URL, each checked below.
  logLevel.store(5);
  CapturingSink log;
  // Only the log matters here; the returned URL is ignored.
  client_.getCompanyLogo(*cache_).value;
  const std::string text = log.text();
  EXPECT_NE(text.find("]: Params: DATAFILE\n"), std::string::npos) << text;
  EXPECT_NE(text.find("]: Posting request to " + server_.url() +
                      "/store\n<imageRequest><datafile>DATAFILE</datafile><type>0</type>"
                      "</imageRequest>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(std::string("]: Received response:\n") + kOk + "\n"), std::string::npos);
  EXPECT_NE(text.find("]: url = http://erp/img/1.png\n"), std::string::npos);
}

TEST_F(WebServiceClientTest, FetchesProperties) {
  // Duplicate names keep the first value (Language stays DE), a property without a name attribute
  // is stored under "", and an empty element gives "".
  server_.reply("properties",
                "<ROOT><status>1</status><properties><property name=\"Language\">DE</property>"
                "<property name=\"Language\">EN</property><property>nameless</property>"
                "<property name=\"Empty\"/></properties></ROOT>");
  const std::optional<StringMap> properties = client_.getProperties(*cache_);
  EXPECT_EQ(server_.last().body, "<propertiesRequest><datafile>DATAFILE</datafile></propertiesRequest>");
  EXPECT_EQ(server_.last().path, "/svcgw/properties");
  ASSERT_TRUE(properties.has_value());
  EXPECT_EQ(*properties, (StringMap{{"Language", "DE"}, {"", "nameless"}, {"Empty", ""}}));

  // A status 1 reply without properties gives an empty map rather than nullopt, which tells "no
  // properties" apart from a failure.
  server_.reply("properties", "<r><status>1</status></r>");
  EXPECT_EQ(client_.getProperties(*cache_), StringMap());

  CapturingSink log;
  server_.reply("properties", "<r><status>0</status><message>Unknown data file</message></r>");
  EXPECT_EQ(client_.getProperties(*cache_), std::nullopt);
  // A body that is not XML also gives nullopt, logged as a parse error.
  server_.reply("properties", "garbage");
  EXPECT_EQ(client_.getProperties(*cache_), std::nullopt);
  EXPECT_NE(log.text().find("]: Web service call failed: Unknown data file\n"), std::string::npos);
  EXPECT_NE(log.text().find("]: Web service response could not be parsed: "), std::string::npos);
}

TEST_F(WebServiceClientTest, RemoteCallsFetchPropertiesOnceAndSendTheLanguage) {
  // The cache starts without properties, so the first remote call fetches them first and then
  // sends the call, making two requests in that order.
  server_.reply("properties",
                "<r><status>1</status><properties><property name=\"Language\">x</property>"
                "<property name=\"CompanyNumber\">100</property></properties></r>");
  server_.reply("call", callReply("GetLabelVariants",
                                  "<callResult><LABELS><LABEL ORIGNAME=\"abcde\" LENGTH=\"20\" "
                                  "HEIGHT=\"1\">Quantity</LABEL><LABEL ORIGNAME=\"abcde\">Qty</LABEL>"
                                  "</LABELS></callResult><LABELS><LABEL ORIGNAME=\"outside\" "
                                  "LENGTH=\"3\" HEIGHT=\"x\">Out</LABEL></LABELS>"));
  const std::optional<std::vector<LabelData>> labels = client_.getLabel(*cache_, "abcde");
  std::vector<CaptureServer::Request> requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/svcgw/properties");
  EXPECT_EQ(requests[1].path, "/svcgw/call");
  // Each string parameter carries dims equal to its length, so "abcde" gives 5 and the language
  // "x" gives 1; the language comes from the fetched properties.
  EXPECT_EQ(requests[1].body,
            "<callRequest><datafile>DATAFILE</datafile><dllRequest><constructor "
            "language=\"VarnDLL\"><dll>oqrptdllutil</dll><method>GetLabelVariants</method>"
            "<parameters><LABELCODE scope=\"in\" dt=\"string\" dims=\"5\">abcde</LABELCODE>"
            "<LANGUAGE scope=\"in\" dt=\"string\" dims=\"1\">x</LANGUAGE><callResult "
            "scope=\"out\" ct=\"elements\" /></parameters></constructor></dllRequest>"
            "</callRequest>");
  ASSERT_TRUE(labels.has_value());
  // Three labels: two inside callResult and one outside it. Missing LENGTH or HEIGHT reads as 0,
  // and so does the non-numeric HEIGHT "x".
  ASSERT_EQ(labels->size(), 3u);
  EXPECT_EQ((*labels)[0].getText(), "Quantity");
  EXPECT_EQ((*labels)[0].getLength(), 20);
  EXPECT_EQ((*labels)[1].getLength(), 0);
  EXPECT_EQ((*labels)[1].getHeight(), 0);
  EXPECT_EQ((*labels)[2].getCode(), "outside");
  EXPECT_EQ((*labels)[2].getHeight(), 0);
  // The fetched properties are kept in the cache, which is why the next call sends no properties
  // request.
  EXPECT_EQ(cache_->findProperty("CompanyNumber"), "100");

  server_.reply("call", callReply("GetReportText", "<callResult><TEXT>Terms of delivery</TEXT></callResult>"));
  EXPECT_EQ(client_.getText(*cache_, 42).value, "Terms of delivery");
  requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);  // the properties came from the cache
  // GetReportText passes its id in a TEXTID whose LANG and COMP come from the cached Language and
  // CompanyNumber properties.
  EXPECT_EQ(requests[2].body,
            "<callRequest><datafile>DATAFILE</datafile><dllRequest><constructor "
            "language=\"VarnDLL\"><dll>oqrptdllutil</dll><method>GetReportText</method>"
            "<parameters><CALLINFO scope=\"in\" ct=\"elements\"><TEXTID NAME=\"dummyfield\" "
            "LANG=\"x\" COMP=\"100\">42</TEXTID></CALLINFO><callResult scope=\"out\" "
            "ct=\"elements\" /></parameters></constructor></dllRequest></callRequest>");

  // The id is 2 to the power 40, beyond 32 bits, and must be written in full.
  client_.getText(*cache_, 1099511627776LL).value;
  EXPECT_NE(server_.last().body.find("COMP=\"100\">1099511627776</TEXTID>"), std::string::npos);
}

TEST_F(WebServiceClientTest, WithoutPropertiesTheLanguageIsEmpty) {
  // The properties fetch fails, but the call is still sent: the language is empty and its dims is
  // 0, while "M-1" gives dims 3.
  server_.reply("properties", "<r><status>0</status><message>down</message></r>");
  server_.reply("call", callReply("GetMessageText", "<callResult><MESSAGE>Hello</MESSAGE></callResult>"));
  EXPECT_EQ(client_.getMessage(*cache_, "M-1").value, "Hello");
  EXPECT_EQ(server_.last().body,
            "<callRequest><datafile>DATAFILE</datafile><dllRequest><constructor "
            "language=\"VarnDLL\"><dll>oqrptdllutil</dll><method>GetMessageText</method>"
            "<parameters><MESSAGECODE scope=\"in\" dt=\"string\" dims=\"3\">M-1</MESSAGECODE>"
            "<LANGUAGE scope=\"in\" dt=\"string\" dims=\"0\"></LANGUAGE><callResult "
            "scope=\"out\" ct=\"elements\" /></parameters></constructor></dllRequest>"
            "</callRequest>");
  client_.getText(*cache_, 7).value;
  // Without properties both LANG and COMP are empty strings.
  EXPECT_NE(server_.last().body.find("<TEXTID NAME=\"dummyfield\" LANG=\"\" COMP=\"\">7</TEXTID>"),
            std::string::npos);
  // A failed fetch leaves no properties in the cache.
  EXPECT_EQ(cache_->getProperties(), std::nullopt);
}

TEST_F(WebServiceClientTest, CurrencyFormatsWaitForTheDecimalSeparator) {
  // Formats read while the properties cannot be fetched would be cached with
  // a guessed separator: "1,234.50" for a decimal-comma company.
  server_.reply("properties", "<r><status>0</status><message>down</message></r>");
  server_.reply("call", callReply("GetCurrencyFormats",
                                  "<CALLRESULT><CURRENCY_FORMATS><FORMAT CODE=\"A\" "
                                  "CURRENCY=\"EUR\">ZZZ9D99</FORMAT></CURRENCY_FORMATS>"
                                  "</CALLRESULT>"));
  CapturingSink log;
  // Unlike other calls, getCurrencyFormats needs the DecimalSeparator property. When the fetch
  // fails it logs an error and sends no call, so the last request is the properties one and
  // nothing is cached.
  client_.getCurrencyFormats(*cache_);
  EXPECT_EQ(cache_->getCurrencyFormats(), std::nullopt);
  EXPECT_EQ(server_.last().path, "/svcgw/properties");  // no call was sent
  EXPECT_NE(log.text().find("[ERROR  ], [WebServiceClient::getCurrencyFormats ], [  "),
            std::string::npos)
      << log.text();

  server_.reply("properties",
                "<r><status>1</status><properties><property name=\"DecimalSeparator\">,"
                "</property></properties></r>");
  // Once properties arrive with "," as the separator, the formats are fetched and cached with the
  // decimal point turned off.
  client_.getCurrencyFormats(*cache_);
  bool decimalPoint = true;
  EXPECT_EQ(cache_->findDisplayFormat("A", "EUR", decimalPoint), "ZZZ9D99");
  EXPECT_FALSE(decimalPoint);
}

TEST_F(WebServiceClientTest, CurrencyFormatsGoIntoTheCache) {
  // A DecimalSeparator value, or none, and whether formats cached under it should report a decimal
  // point.
  struct Case {
    const char* separator;  // null: no such property
    bool decimalPoint;
  };
  // Only an absent, empty or exactly "." separator means a decimal point; "," and " ." (with a
  // leading blank) both do not.
  const Case cases[] = {{nullptr, true}, {"", true}, {".", true}, {",", false}, {" .", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.separator != nullptr ? c.separator : "(none)");
    // A fresh cache per case, so formats cached in one case cannot satisfy the next.
    DataFileCache cache("DATAFILE");
    StringMap properties;
    if (c.separator != nullptr) properties["DecimalSeparator"] = c.separator;
    cache.setProperties(properties);
    server_.reply("call", callReply("GetCurrencyFormats",
                                    "<CALLRESULT><CURRENCY_FORMATS><FORMAT CODE=\"A\" "
                                    "CURRENCY=\"EUR\">ZZZ9D99</FORMAT><FORMAT>bare</FORMAT>"
                                    "</CURRENCY_FORMATS></CALLRESULT>"));
    client_.getCurrencyFormats(cache);
    EXPECT_EQ(server_.last().body,
              "<callRequest><datafile>DATAFILE</datafile><dllRequest><constructor "
              "language=\"VarnDLL\"><dll>oqrptdllutil</dll><method>GetCurrencyFormats</method>"
              "<parameters><CALLRESULT scope=\"out\" ct=\"elements\" /></parameters>"
              "</constructor></dllRequest></callRequest>");
    // Starting from the opposite value shows that findDisplayFormat really writes decimalPoint.
    bool decimalPoint = !c.decimalPoint;
    EXPECT_EQ(cache.findDisplayFormat("A", "EUR", decimalPoint), "ZZZ9D99");
    EXPECT_EQ(decimalPoint, c.decimalPoint);
    // A FORMAT without CODE or CURRENCY attributes is stored under empty keys.
    EXPECT_EQ(cache.findDisplayFormat("", "", decimalPoint), "bare");
  }
}

TEST_F(WebServiceClientTest, RemoteCallFailures) {
  cache_->setProperties(StringMap{{"Language", "EN"}});
  CapturingSink log;
  // An empty callResult gives an empty label list, while a callResponse with status 0 gives
  // nullopt.
  server_.reply("call", callReply("GetLabelVariants", "<callResult/>"));
  EXPECT_EQ(client_.getLabel(*cache_, "L"), std::vector<LabelData>());
  server_.reply("call", "<callResponse><status>0</status><message>Unknown session</message></callResponse>");
  EXPECT_EQ(client_.getLabel(*cache_, "L"), std::nullopt);

  // The missing MESSAGE is logged by WebServiceClient::getMessage.
  server_.reply("call", callReply("GetMessageText", "<callResult><OTHER/></callResult>"));
  EXPECT_EQ(client_.getMessage(*cache_, "M").value, "");
  EXPECT_NE(log.text().find("[ERROR  ], [WebServiceClient::getMessage         ], ["), std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("]: <callresult> does not contain child node <MESSAGE>\n"), std::string::npos);

  // An ERROR child logs its CODE attribute and text, and the result is empty.
  server_.reply("call", callReply("GetReportText", "<callResult><ERROR CODE=\"5\">No such text</ERROR></callResult>"));
  EXPECT_EQ(client_.getText(*cache_, 9).value, "");
  EXPECT_NE(log.text().find("]: <callResult> contains error code 5: No such text\n"), std::string::npos);
  server_.reply("call", callReply("GetReportText", "<callResult/>"));
  EXPECT_EQ(client_.getText(*cache_, 9).value, "");
  EXPECT_NE(log.text().find("]: <callresult> does not contain child node <TEXT>\n"), std::string::npos);

  // A non-XML call reply leaves the text and the message empty.
  server_.reply("call", "not xml");
  EXPECT_EQ(client_.getText(*cache_, 9).value, "");
  EXPECT_EQ(client_.getMessage(*cache_, "M").value, "");
  // The cache starts with an empty set of formats; after the unparsable reply it still holds that
  // set, so a failed call leaves earlier cached formats in place.
  cache_->setCurrencyFormats({});
  client_.getCurrencyFormats(*cache_);
  EXPECT_EQ(cache_->getCurrencyFormats()->size(), 0u);
}


// Only the server's definitive "there is none" counts as missing: a store
// reply with status 0, or a call answered (status 1) without the value.
// Everything else is a failure that the functions do not remember.
TEST_F(WebServiceClientTest, TellsTheServersNoneFromAFailure) {
  // Presetting the language avoids a properties request before each remote call.
  cache_->setProperties(StringMap{{"Language", "EN"}});
  using Kind = Answer::Kind;
  // One reply and the Answer kind expected from the getter that reads it.
  struct Case {
    const char* name;
    const char* endpoint;
    std::string body;
    int status;
    std::function<Answer(WebServiceClient&, DataFileCache&)> ask;
    Kind kind;
  };
  const auto logo = [](WebServiceClient& c, DataFileCache& d) { return c.getCompanyLogo(d); };
  const auto message = [](WebServiceClient& c, DataFileCache& d) { return c.getMessage(d, "M"); };
  const auto text = [](WebServiceClient& c, DataFileCache& d) { return c.getText(d, 9); };
  const std::string callFailed =
      "<callResponse><status>0</status><message>No such message</message></callResponse>";
  // Store replies: status 1 with a URL is Found and status 0 is Missing. Status 2, no status, or
  // non-XML are Failed. Call replies: a status 1 callResponse without MESSAGE is Missing, and a
  // report-text ERROR is also Missing. A status 0 callResponse or non-XML is Failed.
  const Case cases[] = {
      {"url", "store", kOk, 200, logo, Kind::Found},
      {"store status 0", "store", "<r><status>0</status><message>none</message></r>", 200, logo,
       Kind::Missing},
      {"store status 2", "store", "<r><status>2</status></r>", 200, logo, Kind::Failed},
      {"store without status", "store", "<r><url>http://u</url></r>", 200, logo, Kind::Failed},
      {"store not XML", "store", "<html>", 502, logo, Kind::Failed},
      {"message", "call", callReply("GetMessageText", "<callResult><MESSAGE>Hi</MESSAGE></callResult>"),
       200, message, Kind::Found},
      {"no message", "call", callReply("GetMessageText", "<callResult/>"), 200, message,
       Kind::Missing},
      {"call status 0", "call", callFailed, 200, message, Kind::Failed},
      {"text error", "call",
       callReply("GetReportText", "<callResult><ERROR CODE=\"5\">none</ERROR></callResult>"), 200,
       text, Kind::Missing},
      {"call not XML", "call", "<html>", 500, text, Kind::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reply(c.endpoint, c.body, c.status);
    // The kinds are compared as int so a mismatch prints as numbers.
    EXPECT_EQ(static_cast<int>(c.ask(client_, *cache_).kind), static_cast<int>(c.kind));
  }
  // An answer without formats is stored as such; a failed call stores nothing.
  DataFileCache formats("DATAFILE");
  formats.setProperties(StringMap{{"DecimalSeparator", "."}});
  server_.reply("call", callFailed);
  // getCurrencyFormats returns false for the failed call and stores no formats.
  EXPECT_FALSE(client_.getCurrencyFormats(formats));
  EXPECT_FALSE(formats.hasCurrencyFormats());
  // An empty CALLRESULT is a successful answer, so it returns true and an empty set of formats is
  // stored.
  server_.reply("call", callReply("GetCurrencyFormats", "<CALLRESULT/>"));
  EXPECT_TRUE(client_.getCurrencyFormats(formats));
  EXPECT_TRUE(formats.hasCurrencyFormats());
}

}  // namespace
}  // namespace quilrun
