// The exact bytes of every request the client can send, against a recording
// (tests/server/requests/*.txt) made from the printer of request trees
// (RawXml::print of a pugixml document) before requests were printed
// without a tree: every store request, the properties request and every
// remote call as they arrive at a server, with values holding &, <, >, ",
// ', bytes beyond ASCII (UTF-8 and not), control characters, empty and
// absent values; and every kind of remote-call parameter as buildRequest
// writes it. Each request is one line of the recording, its bytes written as
// a C string literal. A change to any byte of a request fails here.
//
// To record anew (only when a request is meant to change):
//   QUILRUN_RECORD_REQUESTS=1 server_tests --gtest_filter='RequestBytesTest.*'
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "cache/DataFileCache.h"
#include "server/VarnDLLCall.h"
#include "server/WebServiceClient.h"
#include "support/CaptureServer.h"
#include "support/CapturingSink.h"

namespace quilrun {
namespace {

// XML's own characters, bytes beyond ASCII (UTF-8, then two that are not),
// control characters and text that looks escaped already.
const std::string kAll =
    "a&b<c>d\"e'f \xC3\xA9\xE2\x82\xAC|\xE9\xFF t\tr\rn\n\x01; &amp; ]]> x";

// The request text of a remote call, as it is posted.
std::string requestOf(VarnDLLCall& call) { return call.buildRequest(); }

// text as a C string literal: printable ASCII as it is (\ and " escaped),
// everything else as \n, \r, \t or \xHH.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compares transcript with the recording of section, line by line (or
// records it when asked to).
void expectRecorded(const std::string& section, const std::string& transcript) {
  const std::string path = std::string(QUILRUN_REQUEST_RECORDINGS) + "/" + section + ".txt";
  if (std::getenv("QUILRUN_RECORD_REQUESTS") != nullptr) {
    std::ofstream(path, std::ios::binary) << transcript;
    GTEST_SKIP() << "recorded " << path;
  }
  const std::string recorded = readFile(path);
  ASSERT_FALSE(recorded.empty()) << "no recording at " << path;
  std::istringstream want(recorded);
  std::istringstream got(transcript);
  std::string wantLine;
  std::string gotLine;
  int line = 0;
  for (;;) {
    const bool moreWanted = static_cast<bool>(std::getline(want, wantLine));
    const bool moreGot = static_cast<bool>(std::getline(got, gotLine));
    ++line;
    if (!moreWanted && !moreGot) break;
    ASSERT_EQ(moreGot ? gotLine : "(end)", moreWanted ? wantLine : "(end)")
        << path << ", line " << line;
  }
}

class RequestBytesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
  static void TearDownTestSuite() { curl_global_cleanup(); }

  RequestBytesTest() {
    server_.reply("store", "<r><status>1</status><url>http://u</url></r>");
    // Without properties in its cache, a remote call asks for them first,
    // is refused and goes on without.
    server_.reply("properties", "<r><status>0</status><message>no</message></r>");
    server_.reply("call", "<callResponse><status>0</status><message>no</message></callResponse>");
  }

  std::unique_ptr<DataFileCache> cache(const std::string& name) {
    return std::make_unique<DataFileCache>(Session(name, "SESSION-1", server_.url(), true, 0));
  }

  // Runs a case and writes its requests into the transcript, one line each:
  // the endpoint and the body.
  void record(const std::string& name, const std::function<void()>& run) {
    const std::size_t before = server_.requests().size();
    {
      CapturingSink quiet;
      run();
    }
    transcript_ += "== " + name + "\n";
    const std::vector<CaptureServer::Request> all = server_.requests();
    for (std::size_t i = before; i < all.size(); ++i) {
      transcript_ += all[i].path.substr(all[i].path.rfind('/') + 1) + " " +
                     literal(all[i].body) + "\n";
    }
  }

  CaptureServer server_;
  WebServiceClient client_{std::make_unique<CurlHelper>()};
  std::string transcript_;
};

struct ClientCase {
  const char* name;
  std::function<void(WebServiceClient&, DataFileCache&)> run;
};

TEST_F(RequestBytesTest, EveryStoreAndPropertiesRequest) {
  using C = WebServiceClient;
  using D = DataFileCache;
  const ClientCase cases[] = {
      {"logo", [](C& c, D& d) { c.getCompanyLogo(d).value; }},
      {"sensitivity", [](C& c, D& d) { c.getSensitivityImage(d, 10, -20).value; }},
      {"sensitivity extremes", [](C& c, D& d) { c.getSensitivityImage(d, INT_MIN, INT_MAX).value; }},
      {"sensitivity zero", [](C& c, D& d) { c.getSensitivityImage(d, 0, 0).value; }},
      {"application", [](C& c, D& d) { c.getApplicationImage(d, "{G-1}").value; }},
      {"application odd", [](C& c, D& d) { c.getApplicationImage(d, kAll.c_str()).value; }},
      {"application empty", [](C& c, D& d) { c.getApplicationImage(d, "").value; }},
      {"application null", [](C& c, D& d) { c.getApplicationImage(d, nullptr).value; }},
      {"enum", [](C& c, D& d) { c.getEnumImage(d, "Status", 9999).value; }},
      {"enum -999", [](C& c, D& d) { c.getEnumImage(d, "", -999).value; }},
      {"enum odd", [](C& c, D& d) { c.getEnumImage(d, kAll.c_str(), 123456).value; }},
      {"enum null", [](C& c, D& d) { c.getEnumImage(d, nullptr, INT_MIN).value; }},
      {"additional file", [](C& c, D& d) { c.getAdditionalFile(d, "tc", "mcs", "logo.png").value; }},
      {"additional file odd", [](C& c, D& d) { c.getAdditionalFile(d, kAll.c_str(), "", nullptr).value; }},
      {"additional file null",
       [](C& c, D& d) { c.getAdditionalFile(d, nullptr, nullptr, kAll.c_str()).value; }},
      {"barcode", [](C& c, D& d) { c.getBarcodeImage(d, "4711 & co", "type=EAN13").value; }},
      {"barcode odd", [](C& c, D& d) { c.getBarcodeImage(d, kAll.c_str(), kAll.c_str()).value; }},
      {"barcode empty and null", [](C& c, D& d) { c.getBarcodeImage(d, "", nullptr).value; }},
      {"properties", [](C& c, D& d) { c.getProperties(d); }},
  };
  for (const std::string& name : {std::string("DATAFILE"), kAll, std::string()}) {
    const std::unique_ptr<DataFileCache> d = cache(name);
    for (const ClientCase& c : cases) {
      record(std::string(c.name) + ", data file " + literal(name), [&] { c.run(client_, *d); });
    }
  }
  expectRecorded("store", transcript_);
}

TEST_F(RequestBytesTest, EveryRemoteCall) {
  using C = WebServiceClient;
  using D = DataFileCache;
  const ClientCase cases[] = {
      {"label", [](C& c, D& d) { c.getLabel(d, "abcde"); }},
      {"label odd", [](C& c, D& d) { c.getLabel(d, kAll.c_str()); }},
      {"label empty", [](C& c, D& d) { c.getLabel(d, ""); }},
      {"label null", [](C& c, D& d) { c.getLabel(d, nullptr); }},
      {"message", [](C& c, D& d) { c.getMessage(d, "M-1").value; }},
      {"message odd", [](C& c, D& d) { c.getMessage(d, kAll.c_str()).value; }},
      {"message null", [](C& c, D& d) { c.getMessage(d, nullptr).value; }},
      {"text", [](C& c, D& d) { c.getText(d, 42).value; }},
      {"text negative", [](C& c, D& d) { c.getText(d, -1).value; }},
      {"text beyond 32 bits", [](C& c, D& d) { c.getText(d, 1099511627776LL).value; }},
      {"text smallest", [](C& c, D& d) { c.getText(d, INT64_MIN).value; }},
      {"currency formats", [](C& c, D& d) { c.getCurrencyFormats(d); }},
  };
  struct Properties {
    const char* name;
    bool present;
    StringMap map;
  };
  const Properties propertySets[] = {
      {"no properties (refused)", false, {}},
      {"odd properties", true,
       {{"Language", kAll}, {"CompanyNumber", kAll}, {"DecimalSeparator", ","}}},
      {"plain properties", true, {{"Language", "2"}, {"CompanyNumber", "042"}}},
      {"empty properties", true, {{"Language", ""}, {"CompanyNumber", ""}}},
      {"no language or company", true, {{"UserName", "u"}}},
  };
  for (const std::string& name : {std::string("DATAFILE"), kAll}) {
    for (const Properties& properties : propertySets) {
      for (const ClientCase& c : cases) {
        const std::unique_ptr<DataFileCache> d = cache(name);
        if (properties.present) d->setProperties(properties.map);
        record(std::string(c.name) + ", " + properties.name + ", data file " + literal(name),
               [&] { c.run(client_, *d); });
      }
    }
  }
  expectRecorded("call", transcript_);
}

// A node with every kind of child a parameter of type xml.node may carry.
void fillNode(pugi::xml_node node) {
  pugi::xml_node a = node.append_child("A");
  a.append_attribute("x") = "1";
  a.append_attribute("odd") = kAll.c_str();
  a.append_attribute("empty") = "";
  node.append_child("B").text().set(kAll.c_str());
  node.append_child("EMPTY");
  node.append_child("EMPTYTEXT").append_child(pugi::node_pcdata).set_value("");
  pugi::xml_node nested = node.append_child("N");
  nested.append_child("M").append_child("L").text().set("deep");
  nested.append_child(pugi::node_pcdata).set_value("tail & <more>");
  node.append_child(pugi::node_pcdata).set_value(kAll.c_str());
  node.append_child(pugi::node_cdata).set_value("raw <&> text");
  node.append_child(pugi::node_comment).set_value(" a comment ");
  pugi::xml_node pi = node.append_child(pugi::node_pi);
  pi.set_name("target");
  pi.set_value("data");
}

// One parameter of each type in each scope, and the odd ones out.
TEST_F(RequestBytesTest, EveryKindOfParameter) {
  pugi::xml_document info;
  pugi::xml_node infoRoot = info.append_child("CALLINFO");
  fillNode(infoRoot);
  // A document as the value: its children, declaration and doctype among
  // them.
  pugi::xml_document whole;
  whole.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
  whole.append_child(pugi::node_doctype).set_value("x");
  whole.append_child(pugi::node_comment).set_value("top");
  fillNode(whole.append_child("ROOT"));
  pugi::xml_document empty;
  const pugi::xml_node emptyElement = empty.append_child("E");

  struct Value {
    const char* name;
    int type;
    std::function<void(VarnDLLParameter&)> set;
  };
  const Value values[] = {
      {"void", VarnDLLParameter::kVoid, [](VarnDLLParameter&) {}},
      {"boolean true", VarnDLLParameter::kBoolean, [](VarnDLLParameter& p) { p.setBoolValue(true); }},
      {"boolean false", VarnDLLParameter::kBoolean, [](VarnDLLParameter& p) { p.setBoolValue(false); }},
      {"string", VarnDLLParameter::kString, [](VarnDLLParameter& p) { p.setStringValue("abc"); }},
      {"string odd", VarnDLLParameter::kString, [](VarnDLLParameter& p) { p.setStringValue(kAll.c_str()); }},
      {"string empty", VarnDLLParameter::kString, [](VarnDLLParameter& p) { p.setStringValue(""); }},
      {"string never set", VarnDLLParameter::kString, [](VarnDLLParameter&) {}},
      {"string null", VarnDLLParameter::kString, [](VarnDLLParameter& p) { p.setStringValue(nullptr); }},
      {"int", VarnDLLParameter::kInt, [](VarnDLLParameter& p) { p.setIntValue(INT_MIN); }},
      {"i8", VarnDLLParameter::kI8, [](VarnDLLParameter& p) { p.setLongValue(INT64_MIN); }},
      {"r8 tenth", VarnDLLParameter::kR8, [](VarnDLLParameter& p) { p.setDoubleValue(0.1); }},
      {"r8 third", VarnDLLParameter::kR8, [](VarnDLLParameter& p) { p.setDoubleValue(1.0 / 3); }},
      {"r8 large", VarnDLLParameter::kR8, [](VarnDLLParameter& p) { p.setDoubleValue(1e300); }},
      {"r8 negative zero", VarnDLLParameter::kR8, [](VarnDLLParameter& p) { p.setDoubleValue(-0.0); }},
      {"r8 many digits", VarnDLLParameter::kR8,
       [](VarnDLLParameter& p) { p.setDoubleValue(123456789012345678.0); }},
      {"xml.node", VarnDLLParameter::kXmlNode,
       [&](VarnDLLParameter& p) { p.setXmlValue(infoRoot); }},
      {"xml.node document", VarnDLLParameter::kXmlNode,
       [&](VarnDLLParameter& p) { p.setXmlValue(whole); }},
      {"xml.node childless", VarnDLLParameter::kXmlNode,
       [&](VarnDLLParameter& p) { p.setXmlValue(emptyElement); }},
      {"xml.node none", VarnDLLParameter::kXmlNode, [](VarnDLLParameter&) {}},
      {"unknown type", 7, [](VarnDLLParameter&) {}},
  };
  for (const Value& value : values) {
    for (int scope : {VarnDLLParameter::kIn, VarnDLLParameter::kOut, VarnDLLParameter::kInOut, 3}) {
      VarnDLLCall call("M");
      call.setDataFile("D");
      value.set(*call.addParameter("P", scope, value.type));
      CapturingSink quiet;
      transcript_ += "== " + std::string(value.name) + ", scope " + std::to_string(scope) + "\n" +
                     literal(requestOf(call)) + "\n";
    }
  }

  // The call itself: data file, method name, no parameters, several.
  auto callCase = [this](const std::string& name, const char* method, const char* dataFile,
                         bool setDataFile, const std::function<void(VarnDLLCall&)>& add) {
    VarnDLLCall call(method);
    if (setDataFile) call.setDataFile(dataFile);
    add(call);
    CapturingSink quiet;
    transcript_ += "== " + name + "\n" + literal(requestOf(call)) + "\n";
    // Building again gives the same request.
    transcript_ += literal(requestOf(call)) + "\n";
  };
  const auto none = [](VarnDLLCall&) {};
  callCase("no data file, no parameters", "Ping", nullptr, false, none);
  callCase("null data file", "Ping", nullptr, true, none);
  callCase("empty data file", "Ping", "", true, none);
  callCase("odd data file", "Ping", kAll.c_str(), true, none);
  callCase("empty method", "", "D", true, none);
  callCase("null method", nullptr, "D", true, none);
  callCase("odd method", kAll.c_str(), "D", true, none);
  callCase("odd parameter name", "M", "D", true, [](VarnDLLCall& call) {
    call.addParameter("A&B", VarnDLLParameter::kIn, VarnDLLParameter::kString)->setStringValue("v");
  });
  callCase("several parameters", "GetLabelVariants", "D", true, [](VarnDLLCall& call) {
    call.addParameter("LABELCODE", VarnDLLParameter::kIn, VarnDLLParameter::kString)
        ->setStringValue("abcde");
    call.addParameter("LANGUAGE", VarnDLLParameter::kIn, VarnDLLParameter::kString)
        ->setStringValue("x");
    call.addParameter("FLAG", VarnDLLParameter::kInOut, VarnDLLParameter::kBoolean)
        ->setBoolValue(true);
    call.addParameter("callResult", VarnDLLParameter::kOut, VarnDLLParameter::kXmlNode);
  });
  expectRecorded("parameters", transcript_);
}

}  // namespace
}  // namespace quilrun
