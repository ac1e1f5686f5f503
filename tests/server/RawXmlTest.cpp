// RawXml: the printer of trees and the Writer, which prints the same form
// without a tree. The Writer is checked against the tree printer on many
// random elements (names, attributes, texts with every byte that needs
// escaping, empty texts, childless elements, nesting), so that a request
// written directly is byte for byte the request a tree would have given.
#include "server/RawXml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace quilrun {
namespace {

TEST(RawXmlTest, WriterShortFormsAndEscapes) {
  std::string out;
  RawXml::Writer xml(out);
  xml.open("a").attribute("b", "1").close();
  xml.open("e").text("").close();
  xml.element("t", "x&y<z>\"q'\t\r\n");
  xml.open("at").attribute("v", "x&y<z>\"q'\t\r\n").close();
  xml.open("o").open("i").close().text("tail").close();
  xml.open("c").content() += "<raw/>";
  xml.close();
  xml.open("n").content();
  xml.close();
  xml.element("nul", "before\0after");
  EXPECT_EQ(out,
            "<a b=\"1\" /><e></e><t>x&amp;y&lt;z&gt;\"q'\t\r\n</t>"
            "<at v=\"x&amp;y&lt;z>&quot;q'&#9;&#13;&#10;\" /><o><i />tail</o><c><raw/></c>"
            "<n></n><nul>before</nul>");
}

// A random element tree in doc and the same written by a Writer, both from
// one generator.
class RandomTree {
 public:
  explicit RandomTree(unsigned seed) : random_(seed) {}

  void build(pugi::xml_node parent, RawXml::Writer& xml, int depth) {
    // The names live as long as the generator, beyond each close.
    const char* stored = pick(kNames).c_str();
    pugi::xml_node element = parent.append_child(stored);
    xml.open(stored);
    const int attributes = below(3);
    for (int i = 0; i < attributes; ++i) {
      const std::string attributeName = "a" + std::to_string(i);
      const std::string value = text();
      element.append_attribute(attributeName.c_str()) = value.c_str();
      xml.attribute(attributeName.c_str(), value.c_str());
    }
    const int children = depth > 4 ? 0 : below(4);
    for (int i = 0; i < children; ++i) {
      switch (below(3)) {
        case 0:
        case 1:
          build(element, xml, depth + 1);
          break;
        default: {
          const std::string value = text();
          element.append_child(pugi::node_pcdata).set_value(value.c_str());
          xml.text(value.c_str());
        }
      }
    }
    xml.close();
  }

 private:
  const std::vector<std::string> kNames{"a", "callRequest", "datafile", "P", "x-y", "n.m"};

  int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  const std::string& pick(const std::vector<std::string>& from) {
    return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
  }
  // Texts of 0 to 8 bytes from an alphabet of every byte that is escaped,
  // bytes beyond ASCII and a control character.
  std::string text() {
    static const char kAlphabet[] = "ab &<>\"'\t\r\n\x01\xC3\xA9\xFF;#";
    std::string value;
    const int length = below(9);
    for (int i = 0; i < length; ++i) value += kAlphabet[below(sizeof kAlphabet - 1)];
    return value;
  }

  std::mt19937 random_;
};

TEST(RawXmlTest, WriterPrintsWhatATreeWouldPrint) {
  for (unsigned seed = 1; seed <= 2000; ++seed) {
    SCOPED_TRACE(seed);
    pugi::xml_document document;
    std::string written;
    RawXml::Writer xml(written);
    RandomTree tree(seed);
    tree.build(document, xml, 0);
    ASSERT_EQ(written, RawXml::print(document.first_child()));
  }
}

// A reply's element may nest far deeper than a thread's stack allows for a
// recursive printer.
TEST(RawXmlTest, PrintsDeeplyNestedElements) {
  constexpr int kDepth = 200000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(text.c_str()));
  EXPECT_EQ(RawXml::print(document.first_child()), text);
  EXPECT_EQ(RawXml::print(document), text);
}

TEST(RawXmlTest, PrintsEveryKindOfNode) {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("r");
  root.append_child(pugi::node_cdata).set_value("a<b");
  root.append_child(pugi::node_comment).set_value("c");
  pugi::xml_node pi = root.append_child(pugi::node_pi);
  pi.set_name("p");
  pi.set_value("v");
  root.append_child("e");
  EXPECT_EQ(RawXml::print(document), "<r><![CDATA[a<b]]><!--c--><?p v?><e /></r>");
  EXPECT_EQ(RawXml::print(root.child("e")), "<e />");
  EXPECT_EQ(RawXml::print(pugi::xml_node()), "");
}

}  // namespace
}  // namespace quilrun
