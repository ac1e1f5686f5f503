#ifndef QUILRUN_SERVER_RAWXML_H
#define QUILRUN_SERVER_RAWXML_H

#include <cstddef>
#include <string>

#include <pugixml.hpp>

namespace quilrun {

// Prints XML on one line, without declaration or indentation, the way the
// web service receives it: an element without children in the short form
// with a blank before the slash (<a b="1" />), an element whose only child
// is an empty text with start and end tag, text and attribute values
// escaped, bytes not re-encoded. print takes a pugixml tree; Writer writes
// the same form straight into a string, without a tree.
class RawXml {
 public:
  class Writer;

  // The node and its subtree.
  static std::string print(const pugi::xml_node& node);

  // Appends the node and its subtree to out, as print gives it.
  static void printNode(const pugi::xml_node& node, std::string& out);

  // Appends text escaped as print escapes an attribute value (attribute
  // true: &, <, " and the line breaks and tab; > stays) or a text (&, < and
  // >). The text ends at its first NUL byte.
  static void appendEscaped(const char* text, bool attribute, std::string& out);
};

// Writes elements into a string in print's form, without a document tree:
// open an element, give its attributes, then its content (text, other
// elements, or XML printed already), then close it. An element closed
// without content is written in the short form (<a b="1" />); text, even
// empty text, is content, so <a></a> is an element whose only child is an
// empty text. Names are written as given, values escaped; every text ends
// at its first NUL byte, like pugixml's.
// Thread-safety: belongs to one thread.
class RawXml::Writer {
 public:
  // The most elements open at once.
  static constexpr std::size_t kMaxDepth = 16;

  explicit Writer(std::string& out) : out_(out) {}

  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Starts an element. name must stay valid until the element is closed.
  // REQUIRES: fewer than kMaxDepth elements are open.
  Writer& open(const char* name);
  // An attribute of the element just opened. REQUIRES: no content yet.
  Writer& attribute(const char* name, const char* value);
  // Text content of the open element (escaped).
  Writer& text(const char* value);
  // The open element's content from here on: its start tag is finished and
  // the caller appends XML printed already to the string returned.
  std::string& content();
  // Ends the innermost open element. REQUIRES: an element is open.
  Writer& close();
  // An element holding only text: <name>value</name>, also when value is empty.
  Writer& element(const char* name, const char* value);

 private:
  // Finishes the innermost start tag if it is still open.
  void endStartTag();

  std::string& out_;
  const char* open_[kMaxDepth] = {};  // names of the open elements, innermost last
  std::size_t depth_ = 0;
  bool startTagOpen_ = false;
};

}  // namespace quilrun

#endif
