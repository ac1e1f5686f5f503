#ifndef QUILRUN_CACHE_XMLSEARCH_H
#define QUILRUN_CACHE_XMLSEARCH_H

#include <cstring>
#include <initializer_list>
#include <pugixml.hpp>

namespace quilrun {

// Direct searches in a parsed document (a data file, a web-service reply),
// each with the meaning of the XPath selection named beside it, without
// compiling or evaluating XPath: only
// elements match, names are compared exactly (case-sensitive, no namespace
// handling, as XPath's name tests here), results come in the order the
// client's XPath selections gave them.
// The searches walk the tree without recursion, so a deeply nested reply
// cannot exhaust the stack.
// Thread-safety: read-only; a document may be searched by several threads.
class XmlSearch {
 public:
  // True when node is an element named name.
  static bool isElement(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
  }

  // "//name" in node's document: its first element named name in document
  // order, or an empty node.
  static pugi::xml_node first(const pugi::xml_node& node, const char* name) {
    return node.root().find_node(
        [name](const pugi::xml_node& each) { return isElement(each, name); });
  }

  // "//parent/name" in node's document: visit(element) for each element
  // named name whose parent is an element named parent, in the order in
  // which pugixml's XPath gave them: the parents in document order, the
  // children of each in order. (That is document order unless a parent
  // holds another element of the parent's name.)
  template <typename Visit>
  static void each(const pugi::xml_node& node, const char* parent, const char* name, Visit visit) {
    node.root().find_node([&](const pugi::xml_node& each) {
      if (isElement(each, parent)) {
        for (pugi::xml_node child = each.first_child(); child; child = child.next_sibling()) {
          if (isElement(child, name)) visit(child);
        }
      }
      return false;  // on through the whole document
    });
  }

  // "/a/b/..." from the document node: the first element in document order
  // at the end of the path of child element names, or an empty node.
  static pugi::xml_node path(const pugi::xml_document& document,
                             std::initializer_list<const char*> names) {
    return pathFrom(document, names.begin(), names.end());
  }

 private:
  // The recursion is as deep as the path, not as the document.
  static pugi::xml_node pathFrom(const pugi::xml_node& from, const char* const* name,
                                 const char* const* end) {
    if (name == end) return from;
    for (pugi::xml_node child = from.first_child(); child; child = child.next_sibling()) {
      if (!isElement(child, *name)) continue;
      const pugi::xml_node found = pathFrom(child, name + 1, end);
      if (found) return found;
    }
    return pugi::xml_node();
  }
};

}  // namespace quilrun

#endif
