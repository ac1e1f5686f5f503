/*
 * Tests VarnDLLCall in both directions: building the request text from the parameters added to a
 * call, and reading a reply back into those parameters. Each case makes its own call with a method
 * name, adds parameters through addParameter, sets values on the returned pointer and may set a
 * data file. It then compares buildRequest's exact string, or passes a reply to processResponse.
 * For replies the tests check three things: whether the reply is accepted, the out parameter's
 * value, and the one line logged. Log output is gathered by a CapturingSink for as long as it
 * lives.
 */
#include "server/VarnDLLCall.h"

#include <gtest/gtest.h>

#include <string>

#include "support/CapturingSink.h"

namespace quilrun {
namespace {

// The dims attribute is the length of the string value: 5 for "abcde" and 1 for "x". An out
// xml.node parameter is written in short form with ct="elements" and no value.
TEST(VarnDLLCallTest, BuildsTheLabelRequestExactly) {
  VarnDLLCall call("GetLabelVariants");
  call.addParameter("LABELCODE", VarnDLLParameter::kIn, VarnDLLParameter::kString)
      ->setStringValue("abcde");
  call.addParameter("LANGUAGE", VarnDLLParameter::kIn, VarnDLLParameter::kString)
      ->setStringValue("x");
  call.addParameter("callResult", VarnDLLParameter::kOut, VarnDLLParameter::kXmlNode);
  // The data file is set after the parameters, yet its datafile element comes first, ahead of
  // dllRequest.
  call.setDataFile("DATAFILE");
  const std::string request = call.buildRequest();
  EXPECT_EQ(request,
            "<callRequest><datafile>DATAFILE</datafile><dllRequest><constructor "
            "language=\"VarnDLL\"><dll>oqrptdllutil</dll><method>GetLabelVariants</method>"
            "<parameters><LABELCODE scope=\"in\" dt=\"string\" dims=\"5\">abcde</LABELCODE>"
            "<LANGUAGE scope=\"in\" dt=\"string\" dims=\"1\">x</LANGUAGE><callResult "
            "scope=\"out\" ct=\"elements\" /></parameters></constructor></dllRequest>"
            "</callRequest>");
  // Building again starts from scratch.
  EXPECT_EQ(call.buildRequest(), request);
}

// The setter is a plain function pointer, so only captureless lambdas can fill it. The element is
// the exact text expected between the parameters tags.
struct ParameterCase {
  const char* name;
  int type;
  int scope;
  void (*set)(VarnDLLParameter&);
  const char* element;
};

// Out scope writes no value even when one was set (7 here). Inout writes its value. A string never
// set is written like an empty one. Void writes an open and close pair, not the short form. For
// "a<b&c", dims is 5, the unescaped length, not the 11 bytes of its escaped text.
TEST(VarnDLLCallTest, WritesEachKindOfParameter) {
  const ParameterCase cases[] = {
      {"empty string", VarnDLLParameter::kString, VarnDLLParameter::kIn,
       [](VarnDLLParameter& p) { p.setStringValue(""); }, "<P scope=\"in\" dt=\"string\" dims=\"0\"></P>"},
      {"string never set", VarnDLLParameter::kString, VarnDLLParameter::kIn,
       [](VarnDLLParameter&) {}, "<P scope=\"in\" dt=\"string\" dims=\"0\"></P>"},
      {"inout carries its value", VarnDLLParameter::kInt, VarnDLLParameter::kInOut,
       [](VarnDLLParameter& p) { p.setIntValue(-42); }, "<P scope=\"inout\" dt=\"int\">-42</P>"},
      {"out is empty", VarnDLLParameter::kInt, VarnDLLParameter::kOut,
       [](VarnDLLParameter& p) { p.setIntValue(7); }, "<P scope=\"out\" dt=\"int\" />"},
      {"boolean", VarnDLLParameter::kBoolean, VarnDLLParameter::kIn,
       [](VarnDLLParameter& p) { p.setBoolValue(true); }, "<P scope=\"in\" dt=\"boolean\">1</P>"},
      {"i8", VarnDLLParameter::kI8, VarnDLLParameter::kIn,
       [](VarnDLLParameter& p) { p.setLongValue(-9000000000LL); },
       "<P scope=\"in\" dt=\"i8\">-9000000000</P>"},
      {"r8", VarnDLLParameter::kR8, VarnDLLParameter::kIn,
       [](VarnDLLParameter& p) { p.setDoubleValue(0.1); }, "<P scope=\"in\" dt=\"r8\">0.1</P>"},
      {"void", VarnDLLParameter::kVoid, VarnDLLParameter::kIn, [](VarnDLLParameter&) {},
       "<P scope=\"in\" dt=\"void\"></P>"},
      {"escaped text", VarnDLLParameter::kString, VarnDLLParameter::kIn,
       [](VarnDLLParameter& p) { p.setStringValue("a<b&c"); },
       "<P scope=\"in\" dt=\"string\" dims=\"5\">a&lt;b&amp;c</P>"},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.name);
    VarnDLLCall call("M");
    // The setter acts on the parameter the call holds, so the value it sets is the one
    // buildRequest writes.
    c.set(*call.addParameter("P", c.scope, c.type));
    const std::string request = call.buildRequest();
    // With no setDataFile call, the request has no datafile element at all.
    EXPECT_EQ(request, std::string("<callRequest><dllRequest><constructor language=\"VarnDLL\"><dll>"
                                   "oqrptdllutil</dll><method>M</method><parameters>") +
                           c.element + "</parameters></constructor></dllRequest></callRequest>");
  }
}

// The parameter's element holds the children of the given node, A and B, printed with their
// attributes and text. The childless A is written in short form.
TEST(VarnDLLCallTest, NodeParameterCarriesTheChildrenOfItsNode) {
  pugi::xml_document info;
  pugi::xml_node root = info.append_child("CALLINFO");
  root.append_child("A").append_attribute("x") = "1";
  root.append_child("B").text().set("t");
  VarnDLLCall call("M");
  call.addParameter("CALLINFO", VarnDLLParameter::kIn, VarnDLLParameter::kXmlNode)->setXmlValue(root);
  EXPECT_EQ(call.buildRequest(),
            "<callRequest><dllRequest><constructor language=\"VarnDLL\"><dll>oqrptdllutil</dll>"
            "<method>M</method><parameters><CALLINFO scope=\"in\" ct=\"elements\"><A x=\"1\" />"
            "<B>t</B></CALLINFO></parameters></constructor></dllRequest></callRequest>");
}

// An xml.node in-value given as printed XML is sent as it is, in place of
// the children of its node; empty, it leaves the element short.
TEST(VarnDLLCallTest, NodeParameterCarriesPrintedContent) {
  pugi::xml_document info;
  pugi::xml_node root = info.append_child("CALLINFO");
  root.append_child("IGNORED");
  VarnDLLCall call("M");
  VarnDLLParameter* parameter =
      call.addParameter("CALLINFO", VarnDLLParameter::kIn, VarnDLLParameter::kXmlNode);
  parameter->setXmlValue(root);
  // Set after setXmlValue, the printed content is what buildRequest sends: the node's IGNORED
  // child is not written.
  parameter->setXmlContent("<TEXTID LANG=\"x\">42</TEXTID>");
  // Empty content on an inout parameter leaves its element short, with no value.
  call.addParameter("EMPTY", VarnDLLParameter::kInOut, VarnDLLParameter::kXmlNode)
      ->setXmlContent("");
  EXPECT_EQ(call.buildRequest(),
            "<callRequest><dllRequest><constructor language=\"VarnDLL\"><dll>oqrptdllutil</dll>"
            "<method>M</method><parameters><CALLINFO scope=\"in\" ct=\"elements\"><TEXTID "
            "LANG=\"x\">42</TEXTID></CALLINFO><EMPTY scope=\"inout\" ct=\"elements\" />"
            "</parameters></constructor></dllRequest></callRequest>");
  // The text form is still the node's.
  EXPECT_EQ(parameter->getValueAsString(), "<CALLINFO><IGNORED /></CALLINFO>");
}

// With no parameters added, the parameters element is left out entirely, and constructor closes
// right after method.
TEST(VarnDLLCallTest, CallWithoutParametersWritesNoParametersElement) {
  VarnDLLCall call("Ping");
  call.setDataFile("D");
  EXPECT_EQ(
      call.buildRequest(),
      "<callRequest><datafile>D</datafile><dllRequest><constructor language=\"VarnDLL\">"
      "<dll>oqrptdllutil</dll><method>Ping</method></constructor></dllRequest></callRequest>");
}

// Both lookups return an empty string for a number outside the known kinds and log at FATAL level.
// The test carries on afterwards, so logging FATAL does not end the process. Only the type
// lookup's log header, which names the function, is checked.
TEST(VarnDLLCallTest, UnknownTypeAndScopeAreFatal) {
  CapturingSink log;
  EXPECT_EQ(VarnDLLParameter::getTypeDescription(7), "");
  EXPECT_EQ(VarnDLLParameter::getScopeDescription(-1), "");
  EXPECT_NE(log.text().find("[FATAL  ], [VarnDLLParameter::getTypeDescription ], ["),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("]: Unknown type\n"), std::string::npos);
  EXPECT_NE(log.text().find("]: Unknown scope\n"), std::string::npos);
}

// Wraps the method element in an accepting envelope: status 1, then dllResponse and reply.
std::string reply(const std::string& method) {
  return "<callResponse><status>1</status><dllResponse><reply>" + method +
         "</reply></dllResponse></callResponse>";
}

// The logged message is searched for as a whole line after the "]: " that ends each log header.
struct ResponseCase {
  const char* name;
  std::string reply;
  bool accepted;
  const char* logged;  // the message logged, or null for none
};

// Method and parameter names match whatever their case. Whitespace between elements is ignored. A
// child named like the method, ahead of OUT, is taken as the return value without a log line. An
// unknown child is logged and skipped, and a text child is logged with an empty name, which gives
// two blanks. Status must be exactly 1: "1 " is rejected and its text is logged as it stands. The
// method element must be the reply's first child, so leading text fails the reply.
TEST(VarnDLLCallTest, ProcessesReplies) {
  const ResponseCase cases[] = {
      {"compact", reply("<M><OUT>v</OUT></M>"), true, nullptr},
      {"method and parameter in other case", reply("<m><out>v</out></m>"), true, nullptr},
      {"indented",
       "<callResponse>\n  <status>1</status>\n  <dllResponse>\n    <reply>\n      <M>\n        "
       "<OUT>v</OUT>\n      </M>\n    </reply>\n  </dllResponse>\n</callResponse>",
       true, nullptr},
      {"return value first", reply("<M><M>r</M><OUT>v</OUT></M>"), true, nullptr},
      {"unknown parameter", reply("<M><OTHER>x</OTHER><OUT>v</OUT></M>"), true,
       "Ignoring unrecognized parameter OTHER in response"},
      {"text child", reply("<M>loose<OUT>v</OUT></M>"), true,
       "Ignoring unrecognized parameter  in response"},
      {"not XML", "not xml", false, "Web service response could not be parsed: No document element found"},
      {"empty", "", false, "Web service response could not be parsed: No document element found"},
      {"no status", "<callResponse><dllResponse/></callResponse>", false,
       "Invalid web service response: <status> node is missing"},
      {"status with a blank",
       "<callResponse><status>1 </status><message>busy</message></callResponse>", false,
       "Web service response contains status 1 : busy"},
      {"status 0", "<callResponse><status>0</status><message>Unknown session</message></callResponse>",
       false, "Web service response contains status 0: Unknown session"},
      {"error element",
       "<callResponse><status>1</status><dllResponse><error code=\"5\">boom</error></dllResponse>"
       "</callResponse>",
       false, "Web service response contains <error> node: <error code=\"5\">boom</error>"},
      {"no reply", "<callResponse><status>1</status><dllResponse/></callResponse>", false,
       "Web service response does not contain <reply> node"},
      {"other method", reply("<N><OUT>v</OUT></N>"), false,
       "Web service response does not contain a <M> node"},
      {"text first in reply", reply("x<M><OUT>v</OUT></M>"), false,
       "Web service response does not contain a <M> node"},
  };
  for (const ResponseCase& c : cases) {
    SCOPED_TRACE(c.name);
    VarnDLLCall call("M");
    VarnDLLParameter* out = call.addParameter("OUT", VarnDLLParameter::kOut, VarnDLLParameter::kString);
    // The value is preset so a rejected reply can be seen to leave it untouched, while an accepted
    // one must change it to "v".
    out->setStringValue("before");
    // Declared inside the loop, so each case sees only the lines its own call logged.
    CapturingSink log;
    EXPECT_EQ(call.processResponse(c.reply.c_str()), c.accepted);
    EXPECT_EQ(out->getStringValue(), c.accepted ? "v" : "before");
    if (c.logged != nullptr) {
      EXPECT_NE(log.text().find(std::string("]: ") + c.logged + "\n"), std::string::npos)
          << log.text();
    } else {
      // An accepted case with no expected message must log nothing at all.
      EXPECT_EQ(log.text(), "");
    }
  }
}

// The status, message, reply and error elements are read at their paths
// from the document only, whatever lies deeper.
TEST(VarnDLLCallTest, ReadsTheEnvelopeAtItsPathsOnly) {
  // Unlike method and parameter names, status is matched with its case, and only as a direct child
  // of callResponse. The first status decides. A second top-level callResponse is searched too, so
  // its status and reply are found. A message deeper down counts as none and leaves the logged
  // text empty. A status in CDATA reads as 1. An error element is printed with its escapes
  // restored and its empty child in short form.
  const ResponseCase cases[] = {
      {"status deeper", "<callResponse><x><status>1</status></x></callResponse>", false,
       "Invalid web service response: <status> node is missing"},
      {"status under another root", "<other><status>1</status></other>", false,
       "Invalid web service response: <status> node is missing"},
      {"status in other case", "<callResponse><Status>1</Status></callResponse>", false,
       "Invalid web service response: <status> node is missing"},
      {"the first status decides",
       "<callResponse><status>0</status><status>1</status><message>m</message></callResponse>",
       false, "Web service response contains status 0: m"},
      {"status in the second root",
       "<callResponse><message>a</message></callResponse><callResponse><status>1</status>"
       "<dllResponse><reply><M><OUT>v</OUT></M></reply></dllResponse></callResponse>",
       true, nullptr},
      {"message deeper is none",
       "<callResponse><status>0</status><x><message>m</message></x></callResponse>", false,
       "Web service response contains status 0: "},
      {"status in CDATA",
       "<callResponse><status><![CDATA[1]]></status><dllResponse><reply><M><OUT>v</OUT></M>"
       "</reply></dllResponse></callResponse>",
       true, nullptr},
      {"reply deeper",
       "<callResponse><status>1</status><dllResponse><x><reply><M><OUT>v</OUT></M></reply></x>"
       "</dllResponse></callResponse>",
       false, "Web service response does not contain <reply> node"},
      {"reply in the second dllResponse",
       "<callResponse><status>1</status><dllResponse/><dllResponse><reply><M><OUT>v</OUT></M>"
       "</reply></dllResponse></callResponse>",
       true, nullptr},
      {"error element with its subtree",
       "<callResponse><status>1</status><dllResponse><error code=\"5\"><why a=\"&amp;\">"
       "x &lt; y</why><empty/></error></dllResponse></callResponse>",
       false,
       "Web service response contains <error> node: <error code=\"5\"><why a=\"&amp;\">x &lt; y"
       "</why><empty /></error>"},
  };
  for (const ResponseCase& c : cases) {
    SCOPED_TRACE(c.name);
    VarnDLLCall call("M");
    VarnDLLParameter* out =
        call.addParameter("OUT", VarnDLLParameter::kOut, VarnDLLParameter::kString);
    out->setStringValue("before");
    CapturingSink log;
    EXPECT_EQ(call.processResponse(c.reply.c_str()), c.accepted);
    EXPECT_EQ(out->getStringValue(), c.accepted ? "v" : "before");
    if (c.logged != nullptr) {
      EXPECT_NE(log.text().find(std::string("]: ") + c.logged + "\n"), std::string::npos)
          << log.text();
    } else {
      EXPECT_EQ(log.text(), "");
    }
  }
}

// An error element nested far deeper than a thread's stack would allow a
// recursive printer is logged whole.
TEST(VarnDLLCallTest, LogsADeeplyNestedErrorElement) {
  constexpr int kDepth = 100000;
  std::string nested;
  for (int i = 0; i < kDepth; ++i) nested += "<a>";
  nested += "x";
  for (int i = 0; i < kDepth; ++i) nested += "</a>";
  const std::string reply = "<callResponse><status>1</status><dllResponse><error>" + nested +
                            "</error></dllResponse></callResponse>";
  VarnDLLCall call("M");
  CapturingSink log;
  // The error element makes the reply fail even though the status is 1.
  EXPECT_FALSE(call.processResponse(reply.c_str()));
  EXPECT_NE(log.text().find("]: Web service response contains <error> node: <error>" + nested +
                            "</error>\n"),
            std::string::npos);
}

struct ValueCase {
  int type;
  const char* text;  // the reply element's content
  const char* expected;  // the parameter's value as text afterwards
};

// Booleans: an empty text, "1" and "true" in any case give 1. Anything else, including " 1", "yes"
// and "11", gives 0. An int that does not parse, "x", becomes 0. A string's CDATA content is read
// as its plain text.
TEST(VarnDLLCallTest, ConvertsReplyValuesByType) {
  const ValueCase cases[] = {
      {VarnDLLParameter::kBoolean, "", "1"},      {VarnDLLParameter::kBoolean, "1", "1"},
      {VarnDLLParameter::kBoolean, "true", "1"},  {VarnDLLParameter::kBoolean, "TRUE", "1"},
      {VarnDLLParameter::kBoolean, "0", "0"},     {VarnDLLParameter::kBoolean, "false", "0"},
      {VarnDLLParameter::kBoolean, "yes", "0"},   {VarnDLLParameter::kBoolean, " 1", "0"},
      {VarnDLLParameter::kBoolean, "11", "0"},    {VarnDLLParameter::kInt, "42", "42"},
      {VarnDLLParameter::kInt, "x", "0"},         {VarnDLLParameter::kI8, "-9000000000", "-9000000000"},
      {VarnDLLParameter::kR8, "2.5", "2.5"},      {VarnDLLParameter::kString, "<![CDATA[a<b]]>", "a<b"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.text);
    VarnDLLCall call("M");
    VarnDLLParameter* out = call.addParameter("OUT", VarnDLLParameter::kOut, c.type);
    // The preset is the opposite of the expected boolean. For "false" the expected value is "0",
    // so the preset is true; for "true" the preset is false. A conversion that never set the value
    // would therefore fail the check.
    out->setBoolValue(c.type == VarnDLLParameter::kBoolean && std::string(c.expected) == "0");
    // ASSERT stops the case on a rejected reply, before its value is read.
    ASSERT_TRUE(call.processResponse(reply(std::string("<M><OUT>") + c.text + "</OUT></M>").c_str()));
    EXPECT_EQ(out->getValueAsString(), c.expected);
  }
  // A boolean returned as an empty element reads as true.
  VarnDLLCall call("M");
  VarnDLLParameter* flag = call.addParameter("FLAG", VarnDLLParameter::kOut, VarnDLLParameter::kBoolean);
  // An empty element, with no text node at all, reads as true, just like empty text.
  ASSERT_TRUE(call.processResponse(reply("<M><FLAG/></M>").c_str()));
  EXPECT_TRUE(flag->getBoolValue());
}

// The reply's CALLRESULT matches the parameter callResult despite the case. getXmlValue gives that
// element itself, so its MESSAGE child can be read. getValueAsString prints the element under its
// name from the reply, CALLRESULT.
TEST(VarnDLLCallTest, NodeOutParameterPointsIntoTheReply) {
  VarnDLLCall call("GetMessageText");
  VarnDLLParameter* result =
      call.addParameter("callResult", VarnDLLParameter::kOut, VarnDLLParameter::kXmlNode);
  ASSERT_TRUE(call.processResponse(
      reply("<GetMessageText><CALLRESULT><MESSAGE>Hi</MESSAGE></CALLRESULT></GetMessageText>").c_str()));
  EXPECT_STREQ(result->getXmlValue().child("MESSAGE").child_value(), "Hi");
  EXPECT_EQ(result->getValueAsString(), "<CALLRESULT><MESSAGE>Hi</MESSAGE></CALLRESULT>");
}

}  // namespace
}  // namespace quilrun
