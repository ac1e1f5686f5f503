// XmlSearch: the direct searches that replaced the client's XPath
// selections, checked against pugixml's XPath on many random parsed replies
// (the names the client looks for and others like them in other case,
// texts, CDATA, at every depth), so that they keep the selections' meaning.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "cache/XmlSearch.h"

namespace quilrun {
namespace {

// The names the searches look for, plus variants in other case ("Status", "labels") and unrelated
// names, so that matches must be exact.
const std::vector<std::string> kNames{
    "status", "Status", "message",          "url",    "properties",   "property",    "LABELS",
    "LABEL",  "labels", "CURRENCY_FORMATS", "FORMAT", "callResponse", "dllResponse", "reply",
    "error",  "x"};

// A random reply text: elements of the names above, texts and CDATA.
std::string randomReply(std::mt19937& random) {
  // A value from 0 to n-1, taken by modulo from the generator.
  auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string text;
  std::vector<std::string> open;
  // The reply may open 10 to 69 more nodes. Once the budget is spent, every step closes an
  // element, so the loop ends with the tree closed.
  int budget = 10 + below(60);
  text += "<" + kNames[static_cast<std::size_t>(below(static_cast<int>(kNames.size())))] + ">";
  // The open stack starts with the root's name, cut out of the "<name>" just written.
  open.push_back(text.substr(1, text.size() - 2));
  while (!open.empty()) {
    const int step = below(10);
    // A step closes an element about 3 times in 10, opens a child 5 in 10, adds text 1 in 10 and
    // CDATA 1 in 10.
    if (budget-- <= 0 || step < 3) {
      text += "</" + open.back() + ">";
      open.pop_back();
    } else if (step < 8) {
      const std::string& name =
          kNames[static_cast<std::size_t>(below(static_cast<int>(kNames.size())))];
      text += "<" + name + ">";
      open.push_back(name);
    } else if (step < 9) {
      text += "t" + std::to_string(below(100));
    } else {
      text += "<![CDATA[c" + std::to_string(below(100)) + "]]>";
    }
  }
  return text;
}

// The reference selection: the nodes pugixml's XPath gives, in the order it gives them.
std::vector<pugi::xml_node> viaXPath(const pugi::xml_node& context, const std::string& xpath) {
  std::vector<pugi::xml_node> nodes;
  for (const pugi::xpath_node& selected : context.select_nodes(xpath.c_str())) {
    nodes.push_back(selected.node());
  }
  return nodes;
}

TEST(XmlSearchTest, SelectsWhatTheXPathSelected) {
  // A fixed seed makes the replies repeat from run to run, and the trace prints the reply of any
  // failure.
  std::mt19937 random(14);
  for (int round = 0; round < 3000; ++round) {
    const std::string reply = randomReply(random);
    SCOPED_TRACE(reply);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(reply.c_str()));
    // Contexts: the document and some element deep inside it.
    std::vector<pugi::xml_node> contexts{document};
    // The predicate never matches, so find_node visits every node. About one element in four
    // becomes an extra context.
    document.find_node([&](const pugi::xml_node& node) {
      if (node.type() == pugi::node_element && random() % 4 == 0) contexts.push_back(node);
      return false;
    });
    for (const pugi::xml_node& context : contexts) {
      for (const char* name : {"status", "message", "url"}) {
        // As with "//" in XPath, the search covers the whole document the context belongs to, not
        // just its subtree. Both sides must be the same node, or both null.
        EXPECT_EQ(XmlSearch::first(context, name),
                  context.select_node((std::string("//") + name).c_str()).node())
            << name;
        EXPECT_STREQ(XmlSearch::first(context, name).child_value(),
                     context.select_node((std::string("//") + name).c_str()).node().child_value());
      }
      for (const auto& [parent, name] : std::vector<std::pair<const char*, const char*>>{
               {"properties", "property"}, {"LABELS", "LABEL"}, {"CURRENCY_FORMATS", "FORMAT"}}) {
        std::vector<pugi::xml_node> found;
        XmlSearch::each(context, parent, name,
                        [&](const pugi::xml_node& node) { found.push_back(node); });
        // Every name under a matching parent must appear, in the same order as the XPath's result.
        EXPECT_EQ(found, viaXPath(context, std::string("//") + parent + "/" + name))
            << parent << "/" << name;
      }
    }
    for (const std::vector<const char*>& path :
         std::vector<std::vector<const char*>>{{"callResponse", "status"},
                                               {"callResponse", "message"},
                                               {"callResponse", "dllResponse", "reply"},
                                               {"callResponse", "dllResponse", "error"}}) {
      std::string xpath;
      for (const char* step : path) xpath += std::string("/") + step;
      pugi::xml_node found;
      // path follows only direct children from the document, step by step, like an absolute XPath.
      if (path.size() == 2) found = XmlSearch::path(document, {path[0], path[1]});
      if (path.size() == 3) found = XmlSearch::path(document, {path[0], path[1], path[2]});
      EXPECT_EQ(found, document.select_node(xpath.c_str()).node()) << xpath;
    }
  }
}

TEST(XmlSearchTest, FindsTheFirstInDocumentOrderAtAnyDepth) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      "<r><a><b><status>deep</status></b></a><status>shallow</status>"
      "<properties><property>1</property><x><properties><property>2</property></properties></x>"
      "<property>3</property></properties><property>outside</property></r>"));
  // The deep status inside a comes first in document order, before the shallower one that follows
  // it.
  EXPECT_STREQ(XmlSearch::first(document, "status").child_value(), "deep");
  EXPECT_FALSE(XmlSearch::first(document, "Status"));
  EXPECT_FALSE(XmlSearch::first(pugi::xml_node(), "status"));
  // The parents in document order, each one's children in order, as the
  // XPath gave them: the inner properties' property after the outer ones.
  std::string values;
  XmlSearch::each(document.child("r").child("a"), "properties", "property",
                  [&](const pugi::xml_node& node) { values += node.child_value(); });
  // The search starts from a document-wide context, as with "//". It gives the outer properties'
  // own children 1 and 3, then the inner properties' 2. "outside" is not under a properties
  // element and is left out.
  EXPECT_EQ(values, "132");
  // Under the status element there is no x, so the path finds nothing.
  EXPECT_FALSE(XmlSearch::path(document, {"r", "status", "x"}));
  EXPECT_STREQ(XmlSearch::path(document, {"r", "status"}).child_value(), "shallow");
}

TEST(XmlSearchTest, SearchesDeeplyNestedRepliesWithoutRecursion) {
  // The nesting is so deep that a recursive walk could exhaust the stack, so both searches must
  // walk the tree without recursion.
  constexpr int kDepth = 200000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "<LABELS><LABEL>x</LABEL></LABELS><status>1</status>";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(text.c_str()));
  EXPECT_STREQ(XmlSearch::first(document, "status").child_value(), "1");
  int labels = 0;
  XmlSearch::each(document, "LABELS", "LABEL", [&](const pugi::xml_node&) { ++labels; });
  EXPECT_EQ(labels, 1);
}

}  // namespace
}  // namespace quilrun
