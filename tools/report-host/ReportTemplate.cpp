/*
 * Parses a report template in one left-to-right pass. Parser splits the text into literal segments
 * and fields; each field holds a recursive Expression tree and an optional layout. Every call is
 * checked against ExportTable for a known name, the right argument count and number literals that
 * fit their parameter. Line and column advance with the read position, so each usage error points
 * to where reading stopped. calledExports walks the finished trees to list each export once, which
 * the renderer resolves.
 */
#include "ReportTemplate.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "ArgumentParser.h"
#include "HostError.h"

namespace reporthost {

namespace {

constexpr const char* kOpen = "{{";
constexpr const char* kClose = "}}";

bool isNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Any run of these characters is read as one number token, such as "1-2". Whether it is a valid
// number is checked later, and only for non-text parameters.
bool isNumberCharacter(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '+' || c == '.' ||
         c == 'e' || c == 'E';
}

// Reads the template's text left to right, keeping the line and column of
// the read position for messages.
class Parser {
 public:
  Parser(const std::string& text, const std::string& name) : text_(text), name_(name) {}

  std::vector<ReportTemplate::Segment> parse() {
    std::vector<ReportTemplate::Segment> segments;
    std::string literal;
    while (position_ < text_.size()) {
      // Everything not starting with "{{" is literal, including a lone "}}", which needs no
      // escape.
      if (text_.compare(position_, 2, kOpen) != 0) {
        literal += text_[position_];
        advance(1);
        continue;
      }
      // Pending literal text is flushed before a field or comment to keep the order. A comment
      // between two literals therefore leaves two adjacent literal segments.
      if (!literal.empty()) {
        ReportTemplate::Segment segment;
        segment.literal = std::move(literal);
        segments.push_back(std::move(segment));
        literal.clear();
      }
      // Taken before advancing past "{{", so it is the line the field opens on.
      const int line = line_;
      advance(2);
      if (peek() == '#') {
        skipComment();
        continue;
      }
      ReportTemplate::Segment field = parseField();
      field.line = line;
      segments.push_back(std::move(field));
    }
    if (!literal.empty()) {
      ReportTemplate::Segment segment;
      segment.literal = std::move(literal);
      segments.push_back(std::move(segment));
    }
    return segments;
  }

 private:
  // Reports the current reader position, which is where parsing stopped rather than where the
  // field began.
  [[noreturn]] void fail(const std::string& what) const {
    throw HostError(ExitCode::Usage, name_ + ":" + std::to_string(line_) + ":" +
                                         std::to_string(column_) + ": " + what);
  }

  char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
  bool atEnd() const { return position_ >= text_.size(); }

  // Stepping past "\n" starts the next line at column 1. Columns count bytes, not UTF-8
  // characters.
  void advance(std::size_t count) {
    for (std::size_t i = 0; i < count && position_ < text_.size(); ++i) {
      if (text_[position_] == '\n') {
        ++line_;
        column_ = 1;
      } else {
        ++column_;
      }
      ++position_;
    }
  }

  void skipBlanks() {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(peek())) != 0) advance(1);
  }

  void expect(char c, const char* what) {
    skipBlanks();
    if (peek() != c) fail(std::string("expected ") + what);
    advance(1);
  }

  void skipComment() {
    const std::size_t end = text_.find(kClose, position_);
    if (end == std::string::npos) fail("comment without its closing }}");
    // Moves to just past the first "}}", so a comment cannot contain "}}", even inside quotes.
    advance(end + 2 - position_);
    if (peek() == '\n') advance(1);
  }

  ReportTemplate::Segment parseField() {
    ReportTemplate::Segment segment;
    segment.isField = true;
    segment.expression = parseExpression();
    skipBlanks();
    if (peek() == '|') {
      advance(1);
      skipBlanks();
      if (text_.compare(position_, 4, "trim") == 0) {
        segment.trim = true;
        advance(4);
        skipBlanks();
      }
      const bool aligned = peek() == '<' || peek() == '>';
      if (aligned) {
        segment.alignRight = peek() == '>';
        advance(1);
      }
      std::string digits;
      while (std::isdigit(static_cast<unsigned char>(peek())) != 0) {
        digits += peek();
        advance(1);
      }
      // Digits are required unless trim stands alone. So "| trim" passes, while "|" or "| >" fail,
      // and five or more digits fail, which keeps the width at most 9999.
      if ((aligned || !segment.trim) && (digits.empty() || digits.size() > 4)) {
        fail("expected trim or a width of 1 to 4 digits after |");
      }
      if (!digits.empty()) segment.width = static_cast<std::size_t>(std::stoi(digits));
    }
    skipBlanks();
    // After the layout, only blanks may come before the closing braces.
    if (text_.compare(position_, 2, kClose) != 0) fail("expected }} to end the field");
    advance(2);
    return segment;
  }

  ReportTemplate::Expression parseExpression() {
    skipBlanks();
    ReportTemplate::Expression expression;
    expression.line = line_;
    expression.column = column_;
    const char c = peek();
    if (c == '"') {
      expression.kind = ReportTemplate::Expression::Kind::Text;
      expression.text = parseString();
    } else if (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '+' ||
               c == '.') {
      expression.kind = ReportTemplate::Expression::Kind::Number;
      while (isNumberCharacter(peek())) {
        expression.text += peek();
        advance(1);
      }
    } else if (isNameCharacter(c)) {
      std::string name;
      while (isNameCharacter(peek())) {
        name += peek();
        advance(1);
      }
      // null is a keyword only as a whole name; "nullx" is looked up as an export.
      if (name == "null") {
        expression.kind = ReportTemplate::Expression::Kind::Null;
      } else {
        parseCall(name, expression);
      }
    } else {
      fail(atEnd() ? "the template ends inside a field" : "expected a call, a text or a number");
    }
    return expression;
  }

  std::string parseString() {
    advance(1);
    std::string value;
    while (true) {
      if (atEnd()) fail("text without its closing \"");
      const char c = peek();
      advance(1);
      if (c == '"') return value;
      if (c != '\\') {
        value += c;
        continue;
      }
      // At the end of the text, peek gives '\0', which fails as an unknown escape.
      const char escaped = peek();
      switch (escaped) {
        case '"':
        case '\\':
          value += escaped;
          break;
        case 'n':
          value += '\n';
          break;
        case 't':
          value += '\t';
          break;
        default:
          fail("unknown escape \\" + std::string(1, escaped) + " (use \\\" \\\\ \\n or \\t)");
      }
      advance(1);
    }
  }

  void parseCall(const std::string& name, ReportTemplate::Expression& expression) {
    expression.kind = ReportTemplate::Expression::Kind::Call;
    expression.entry = ExportTable::find(name);
    if (expression.entry == nullptr) fail("unknown function '" + name + "'");
    const std::vector<ExportTable::Parameter>& parameters = expression.entry->parameters;
    // An export whose first parameter is named dataFile receives it implicitly, so the template
    // writes one argument fewer.
    expression.takesDataFile =
        !parameters.empty() && std::string(parameters.front().name) == "dataFile";
    expect('(', "( after the function name");
    skipBlanks();
    if (peek() != ')') {
      while (true) {
        expression.arguments.push_back(parseExpression());
        skipBlanks();
        if (peek() != ',') break;
        advance(1);
      }
    }
    expect(')', ", or ) in the argument list");

    const std::size_t first = expression.takesDataFile ? 1 : 0;
    // This cannot underflow, because first is 1 only when parameters is non-empty.
    const std::size_t wanted = parameters.size() - first;
    if (expression.arguments.size() != wanted) {
      std::string names;
      for (std::size_t i = first; i < parameters.size(); ++i) {
        if (!names.empty()) names += ", ";
        names += std::string(parameters[i].name) + " (" + parameters[i].type + ")";
      }
      // The message lists each expected parameter as "name (type)", then the count that was
      // written.
      fail(name + " takes " + std::to_string(wanted) + " arguments" +
           (names.empty() ? std::string() : ": " + names) + "; got " +
           std::to_string(expression.arguments.size()));
    }
    for (std::size_t i = 0; i < expression.arguments.size(); ++i) {
      checkLiteral(expression.arguments[i], parameters[first + i], name);
    }
  }

  // A number literal must fit its parameter's type; a text literal is taken
  // for text parameters only, so a quoted number cannot hide a typo.
  void checkLiteral(const ReportTemplate::Expression& argument,
                    const ExportTable::Parameter& parameter, const std::string& function) {
    const std::string type = parameter.type;
    const std::string what = function + " argument " + parameter.name;
    using Kind = ReportTemplate::Expression::Kind;
    // Any argument goes into a text parameter. For numeric parameters, only text literals are
    // refused, and calls and null pass here unchecked.
    if (type == "text") return;
    if (argument.kind == Kind::Text) fail(what + " is a number (" + type + "), not a text");
    if (argument.kind != Kind::Number) return;
    try {
      if (type == "int") {
        ArgumentParser::parse<int>(argument.text, what);
      } else if (type == "int64") {
        ArgumentParser::parse<long long>(argument.text, what);
      } else {
        ArgumentParser::parse<double>(argument.text, what);
      }
    } catch (const HostError& error) {
      // Rethrown through fail so the message gains the template's name and the reader's position,
      // which by then is after the argument list.
      fail(error.what());
    }
  }

  // These are references, so the text and name must outlive the Parser, as they do for the
  // temporary built in the ReportTemplate constructor.
  const std::string& text_;
  const std::string& name_;
  std::size_t position_ = 0;
  int line_ = 1;
  int column_ = 1;
};

void collectExports(const ReportTemplate::Expression& expression, std::vector<std::string>& names) {
  if (expression.kind != ReportTemplate::Expression::Kind::Call) return;
  // A linear search that keeps the order in which names are first seen, outer calls before their
  // nested ones.
  if (std::find(names.begin(), names.end(), expression.entry->name) == names.end()) {
    names.push_back(expression.entry->name);
  }
  for (const ReportTemplate::Expression& argument : expression.arguments) {
    collectExports(argument, names);
  }
}

}  // namespace

ReportTemplate::ReportTemplate(const std::string& text, const std::string& name)
    : segments_(Parser(text, name).parse()) {}

ReportTemplate ReportTemplate::fromFile(const std::string& path) {
  // Read in binary mode so the bytes, including "\r\n" line ends, reach the template unchanged.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (!file) throw HostError(ExitCode::Usage, "cannot read the template " + path);
  // An empty file leaves text empty (and its failbit set, which is harmless).
  text << file.rdbuf();
  return ReportTemplate(text.str(), path);
}

std::vector<std::string> ReportTemplate::calledExports() const {
  std::vector<std::string> names;
  for (const Segment& segment : segments_) {
    if (segment.isField) collectExports(segment.expression, names);
  }
  return names;
}

}  // namespace reporthost
