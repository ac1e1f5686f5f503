// The options that stay set on a connection's handle from one request to the
// next: every request still goes to its own data file's URL with its own
// cookie and body, also on a handle another data file used before (taken
// over when the pool is full), and the settings' options (time limits,
// largest reply) are set again when the settings are reloaded with other
// values, and only then.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "cache/DataFileCache.h"
#include "server/Connection.h"
#include "server/CurlHelper.h"
#include "server/WebServiceClient.h"
#include "support/CaptureServer.h"
#include "support/CapturingSink.h"
#include "support/FakeClock.h"

namespace quilrun {
namespace {

const char* const kUserAgent = "Rundel_Talm_Connector_C++/10.5.8.3564";

std::string urlReply(const std::string& url) {
  return "<r><status>1</status><url>" + url + "</url></r>";
}

class ConnectionReuseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
  static void TearDownTestSuite() { curl_global_cleanup(); }

  static std::unique_ptr<DataFileCache> cache(const std::string& name, const std::string& session,
                                              const CaptureServer& server) {
    return std::make_unique<DataFileCache>(Session(name, session, server.url(), true, 0));
  }

  // Checks the last request server received.
  static void expectLast(CaptureServer& server, const std::string& path, const std::string& cookie,
                         const std::string& body) {
    const CaptureServer::Request request = server.last();
    EXPECT_EQ(request.path, path);
    EXPECT_EQ(request.cookie, cookie);
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.contentType, "text/xml");
    EXPECT_EQ(request.userAgent, kUserAgent);
  }

  CaptureServer first_;
  CaptureServer second_;
  WebServiceClient client_{std::make_unique<CurlHelper>()};
};

// With room for one connection, each data file takes over the handle the
// one before used: every request still carries its own data file's URL,
// cookie and body.
TEST_F(ConnectionReuseTest, ATakenOverHandleSendsTheNewDataFilesUrlCookieAndBody) {
  ConnectorSettings settings;
  settings.maxConnections = 1;
  client_.configure(settings);
  first_.reply("store", urlReply("http://first"));
  second_.reply("store", urlReply("http://second"));
  second_.reply("properties",
                "<r><status>1</status><properties><property name=\"Language\">2</property>"
                "</properties></r>");
  first_.reply("call",
               "<callResponse><status>1</status><dllResponse><reply><GetMessageText>"
               "<callResult><MESSAGE>Page</MESSAGE></callResult></GetMessageText></reply>"
               "</dllResponse></callResponse>");
  const auto a = cache("A", "S-A", first_);
  const auto b = cache("B", "S-B", second_);
  const auto c = cache("C", "S-C", first_);
  c->setProperties(StringMap{{"Language", "3"}});
  const std::string logoOf = "<imageRequest><datafile>";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(client_.getCompanyLogo(*a).value, "http://first");
    expectLast(first_, "/svcgw/store", "JSESSIONID=S-A",
               logoOf + "A</datafile><type>0</type></imageRequest>");
    EXPECT_EQ(client_.openConnections(), 1u);

    ASSERT_TRUE(client_.getProperties(*b).has_value());
    expectLast(second_, "/svcgw/properties", "JSESSIONID=S-B",
               "<propertiesRequest><datafile>B</datafile></propertiesRequest>");
    EXPECT_EQ(client_.getBarcodeImage(*b, "4711 with a longer value", "p").value, "http://second");
    expectLast(second_, "/svcgw/store", "JSESSIONID=S-B",
               logoOf +
                   "B</datafile><type>5</type><value>4711 with a longer value</value>"
                   "<parameters>p</parameters></imageRequest>");
    EXPECT_EQ(client_.openConnections(), 1u);

    EXPECT_EQ(client_.getMessage(*c, "tcmcs0010").value, "Page");
    expectLast(
        first_, "/svcgw/call", "JSESSIONID=S-C",
        "<callRequest><datafile>C</datafile><dllRequest><constructor language=\"VarnDLL\">"
        "<dll>oqrptdllutil</dll><method>GetMessageText</method><parameters><MESSAGECODE "
        "scope=\"in\" dt=\"string\" dims=\"9\">tcmcs0010</MESSAGECODE><LANGUAGE scope=\"in\" "
        "dt=\"string\" dims=\"1\">3</LANGUAGE><callResult scope=\"out\" ct=\"elements\" />"
        "</parameters></constructor></dllRequest></callRequest>");
    // A shorter body after a longer one on the same handle.
    EXPECT_EQ(client_.getCompanyLogo(*b).value, "http://second");
    expectLast(second_, "/svcgw/store", "JSESSIONID=S-B",
               logoOf + "B</datafile><type>0</type></imageRequest>");
    EXPECT_EQ(client_.openConnections(), 1u);
  }
  EXPECT_EQ(first_.requests().size(), 6u);
  EXPECT_EQ(second_.requests().size(), 9u);
}

// The lasting options are set on a connection's first request and again only
// when the settings differ from those they were set for.
TEST_F(ConnectionReuseTest, LastingOptionsAreSetOncePerSettings) {
  CurlHelper helper;
  const std::unique_ptr<Connection> connection = Connection::open();
  ASSERT_TRUE(connection);
  first_.reply("store", urlReply("http://first"));
  const auto a = cache("A", "S-A", first_);
  const auto b = cache("B", "S-B", first_);
  ConnectorSettings settings;
  auto post = [&](const DataFileCache& cache, const ConnectorSettings& with) {
    const std::string body = "<ping>" + cache.getDataFileName() + "</ping>";
    const PostResult result =
        helper.postXmlRequest(cache.getSession(), connection.get(), "store", body, with);
    EXPECT_TRUE(result.success);
    expectLast(first_, "/svcgw/store", "JSESSIONID=" + cache.getJsessionId(), body);
  };
  EXPECT_EQ(connection->configurations(), 0);
  for (int i = 0; i < 3; ++i) post(i % 2 == 0 ? *a : *b, settings);
  EXPECT_EQ(connection->configurations(), 1);
  ConnectorSettings other = settings;
  other.requestTimeout = 7;
  post(*a, other);
  EXPECT_EQ(connection->configurations(), 2);
  const ConnectorSettings equal = other;
  post(*b, equal);
  EXPECT_EQ(connection->configurations(), 2);
  post(*a, settings);
  EXPECT_EQ(connection->configurations(), 3);
  // A change that does not concern the transfer is a change all the same.
  other = settings;
  other.maxDataFiles = 5;
  post(*b, other);
  EXPECT_EQ(connection->configurations(), 4);
}

// A reload with another largest reply takes effect on the same connection,
// both ways.
TEST_F(ConnectionReuseTest, AReloadSetsTheLargestReplyAgain) {
  const std::string big = "<r><status>1</status><url>http://big</url><pad>" +
                          std::string(1536 * 1024, 'x') + "</pad></r>";
  first_.reply("store", big);
  const auto a = cache("A", "S-A", first_);
  ConnectorSettings settings;
  settings.maxReplyMB = 1;
  client_.configure(settings);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      CapturingSink log;
      EXPECT_EQ(client_.getCompanyLogo(*a).value, "");
      EXPECT_NE(log.text().find("]: Reply abandoned: larger than MaxReplyMB = 1 MiB"),
                std::string::npos)
          << log.text().substr(0, 2000);
    }
    settings.maxReplyMB = 2;
    client_.configure(settings);
    EXPECT_EQ(client_.getCompanyLogo(*a).value, "http://big");
    expectLast(first_, "/svcgw/store", "JSESSIONID=S-A",
               "<imageRequest><datafile>A</datafile><type>0</type></imageRequest>");
    settings.maxReplyMB = 1;
    client_.configure(settings);
  }
  EXPECT_EQ(client_.openConnections(), 1u);
}

// A reload with a longer request time-out takes effect on the same
// connection: a reply that took too long before now comes in time.
TEST_F(ConnectionReuseTest, AReloadSetsTheRequestTimeoutAgain) {
  FakeClock clock(1796994242);
  first_.reply("store", urlReply("http://slow"));
  const auto a = cache("A", "S-A", first_);
  ConnectorSettings settings;
  settings.requestTimeout = 1;
  client_.configure(settings);
  EXPECT_EQ(client_.getCompanyLogo(*a).value, "http://slow");
  // Each request is held back for 1.5 s from now on (three at once are
  // never reached).
  first_.gather(3, std::chrono::milliseconds(1500));
  {
    CapturingSink log;
    EXPECT_EQ(client_.getCompanyLogo(*a).value, "");
    EXPECT_NE(log.text().find("]: Request failed with error: Timeout was reached\n"),
              std::string::npos)
        << log.text();
  }
  // Past the hold that the time-out set.
  clock.advance(WebServiceClient::kHoldSeconds + 1);
  settings.requestTimeout = 5;
  client_.configure(settings);
  {
    CapturingSink log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client_.getCompanyLogo(*a).value, "http://slow");
    // Longer than the first limit allowed.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    EXPECT_EQ(log.text(), "");
  }
  expectLast(first_, "/svcgw/store", "JSESSIONID=S-A",
             "<imageRequest><datafile>A</datafile><type>0</type></imageRequest>");
  first_.gather(0, std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace quilrun
