/*
 * Writes XML in the web service's one-line form, either from a pugixml tree (printNode) or piece
 * by piece (Writer). printNode walks the tree in a loop, writing each start tag on the way down
 * and the end tags while climbing back towards top. Both paths escape values through
 * appendEscaped. Writer keeps a stack of open element names and a flag for a start tag still
 * waiting for its '>' or " />", which every content call finishes first.
 */
#include "server/RawXml.h"

#include <cassert>
#include <cstring>
#include <sstream>

namespace quilrun {

std::string RawXml::print(const pugi::xml_node& node) {
  std::string out;
  printNode(node, out);
  return out;
}

void RawXml::printNode(const pugi::xml_node& top, std::string& out) {
  // Without recursion: a reply's element may nest deeper than a thread's
  // stack would allow.
  pugi::xml_node node = top;
  // For top <a><b/>t</a>, a writes "<a>" and descends to b, which writes "<b />". Its sibling t
  // writes "t", and with no sibling left the climb reaches a, writes "</a>" and stops at top,
  // giving "<a><b />t</a>".
  for (;;) {
    bool descend = false;
    switch (node.type()) {
      case pugi::node_document:
        // A document writes nothing of its own, and the climb writes no end tag when it passes
        // one.
        descend = static_cast<bool>(node.first_child());
        break;
      case pugi::node_element:
        out += '<';
        out += node.name();
        for (pugi::xml_attribute attribute : node.attributes()) {
          out += ' ';
          out += attribute.name();
          out += "=\"";
          appendEscaped(attribute.value(), true, out);
          out += '"';
        }
        // An empty text child still counts as a child, so it yields "<a></a>" rather than "<a />".
        if (node.first_child()) {
          out += '>';
          descend = true;
        } else {
          out += " />";
        }
        break;
      case pugi::node_pcdata:
        appendEscaped(node.value(), false, out);
        break;
      case pugi::node_cdata:
        out += "<![CDATA[";
        out += node.value();
        out += "]]>";
        break;
      case pugi::node_null:
        break;
      default: {
        // Comments, processing instructions and the like, as pugixml prints them.
        std::ostringstream other;
        node.print(other, "", pugi::format_raw | pugi::format_no_declaration);
        out += other.str();
        break;
      }
    }
    if (descend) {
      node = node.first_child();
      continue;
    }
    // The node is printed: on to the next sibling, ending the elements left
    // on the way up.
    for (;;) {
      // Checking top before its siblings keeps the walk inside the subtree, so top's own siblings
      // are never printed.
      if (node == top) return;
      const pugi::xml_node next = node.next_sibling();
      if (next) {
        node = next;
        break;
      }
      node = node.parent();
      if (node.type() == pugi::node_element) {
        out += "</";
        out += node.name();
        out += '>';
      }
    }
  }
}

void RawXml::appendEscaped(const char* text, bool attribute, std::string& out) {
  // Runs of bytes that need no escape are appended at once.
  const char* run = text;
  // For "a<b" as text, the '<' appends "a" and "&lt;" and the run restarts at 'b', which the
  // closing NUL appends, giving "a&lt;b".
  for (const char* c = text;; ++c) {
    const char* escape = nullptr;
    switch (*c) {
      case '\0':
        out.append(run, static_cast<std::size_t>(c - run));
        return;
      case '&':
        escape = "&amp;";
        break;
      case '<':
        escape = "&lt;";
        break;
      case '>':
        if (!attribute) escape = "&gt;";
        break;
      case '"':
        if (attribute) escape = "&quot;";
        break;
      case '\r':
        if (attribute) escape = "&#13;";
        break;
      case '\n':
        if (attribute) escape = "&#10;";
        break;
      case '\t':
        if (attribute) escape = "&#9;";
        break;
      default:
        break;
    }
    if (escape != nullptr) {
      out.append(run, static_cast<std::size_t>(c - run));
      out += escape;
      run = c + 1;
    }
  }
}

// Writer ---------------------------------------------------------------------------

void RawXml::Writer::endStartTag() {
  if (startTagOpen_) {
    out_ += '>';
    startTagOpen_ = false;
  }
}

RawXml::Writer& RawXml::Writer::open(const char* name) {
  assert(depth_ < kMaxDepth);
  // Finishes the parent's start tag, because the new element is part of the parent's content.
  endStartTag();
  out_ += '<';
  out_ += name;
  open_[depth_++] = name;
  startTagOpen_ = true;
  return *this;
}

RawXml::Writer& RawXml::Writer::attribute(const char* name, const char* value) {
  assert(startTagOpen_);
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  appendEscaped(value, true, out_);
  out_ += '"';
  return *this;
}

RawXml::Writer& RawXml::Writer::text(const char* value) {
  endStartTag();
  appendEscaped(value, false, out_);
  return *this;
}

std::string& RawXml::Writer::content() {
  endStartTag();
  return out_;
}

RawXml::Writer& RawXml::Writer::close() {
  assert(depth_ > 0);
  const char* name = open_[--depth_];
  // Nothing was written since the start tag, so the element takes the short form.
  if (startTagOpen_) {
    out_ += " />";
    startTagOpen_ = false;
  } else {
    out_ += "</";
    out_ += name;
    out_ += '>';
  }
  return *this;
}

RawXml::Writer& RawXml::Writer::element(const char* name, const char* value) {
  // text runs even for an empty value, which finishes the start tag and so forces the long form.
  return open(name).text(value).close();
}

}  // namespace quilrun
