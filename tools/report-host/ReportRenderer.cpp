/*
 * Turns a parsed ReportTemplate into text through the library. The constructor resolves every
 * export the template calls, once. render then walks the segments, copying literals and evaluating
 * each field, and applies that field's trim and padding. evaluate recurses, so a call's arguments
 * are computed before the call itself, and it appends each call to the Rendering while counting
 * errors and fallbacks there. Across renderings, the only shared state is the read-only function
 * map.
 */
#include "ReportRenderer.h"

#include "ArgumentParser.h"
#include "CallCommand.h"
#include "FallbackRule.h"
#include "HostError.h"

namespace reporthost {

namespace {

// Characters of a UTF-8 text: bytes that do not continue a sequence.
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) {
    // Counts lead bytes and ASCII bytes, so a two-byte character counts once and padding goes by
    // characters rather than bytes.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The text without the line breaks at its ends.
std::string trimmed(const std::string& text) {
  const char* const lineBreaks = "\r\n";
  const std::size_t first = text.find_first_not_of(lineBreaks);
  if (first == std::string::npos) return std::string();
  // Removes only \r and \n, not blanks: "\r\nab\n" gives "ab", and a text made only of line breaks
  // gives an empty string.
  return text.substr(first, text.find_last_not_of(lineBreaks) - first + 1);
}

std::string padded(std::string text, std::size_t width, bool alignRight) {
  const std::size_t length = characterCount(text);
  // Never truncates: a longer value keeps its full length, and width 0 leaves every value as it
  // is.
  if (length >= width) return text;
  const std::string blanks(width - length, ' ');
  return alignRight ? blanks + text : text + blanks;
}

}  // namespace

ReportRenderer::ReportRenderer(const ReportTemplate& report, const DynamicLibrary& library)
    : report_(report) {
  for (const std::string& name : report.calledExports()) {
    // A missing export stops construction, before any rendering starts.
    const DynamicLibrary::Function function = library.find(name.c_str());
    if (function == nullptr) throw HostError(ExitCode::Load, "the library does not export " + name);
    functions_[ExportTable::find(name)] = function;
  }
}

ReportRenderer::Rendering ReportRenderer::render(const std::string& dataFile, int resultSize,
                                                 CallObserver* observer) const {
  Rendering rendering;
  for (const ReportTemplate::Segment& segment : report_.segments()) {
    if (!segment.isField) {
      rendering.text += segment.literal;
      continue;
    }
    std::string value = evaluate(segment.expression, dataFile, resultSize, observer, rendering);
    if (segment.trim) value = trimmed(value);
    rendering.text += padded(std::move(value), segment.width, segment.alignRight);
  }
  return rendering;
}

std::string ReportRenderer::evaluate(const ReportTemplate::Expression& expression,
                                     const std::string& dataFile, int resultSize,
                                     CallObserver* observer, Rendering& rendering) const {
  using Kind = ReportTemplate::Expression::Kind;
  switch (expression.kind) {
    case Kind::Text:
    case Kind::Number:
      // Literals are passed on exactly as written, so numbers stay text here.
      return expression.text;
    case Kind::Null:
      // null becomes the same marker text that call arguments use for a null pointer.
      return ArgumentParser::nullArgument;
    case Kind::Call:
      break;
  }
  Call call;
  call.function = expression.entry->name;
  call.line = expression.line;
  call.column = expression.column;
  // The implied data file goes first, matching the export's first parameter.
  if (expression.takesDataFile) call.arguments.push_back(dataFile);
  for (const ReportTemplate::Expression& argument : expression.arguments) {
    call.arguments.push_back(evaluate(argument, dataFile, resultSize, observer, rendering));
  }
  // The observer brackets only this call, after its nested calls have finished, so their log lines
  // go to them and not to this call.
  if (observer != nullptr) observer->beforeCall();
  try {
    const ExportTable::CallResult result = expression.entry->call(
        functions_.at(expression.entry), expression.entry->parameters, call.arguments, resultSize);
    call.result = CallCommand::resultText(call.function, result.buffer);
    if (result.returnValue != 0) {
      call.error = std::string(call.function) + " returned " + std::to_string(result.returnValue) +
                   " instead of 0";
    }
  } catch (const HostError& error) {
    // A call that cannot be made keeps its message and an empty result, and that empty text is
    // still returned to any enclosing call.
    call.error = error.what();
    call.result.clear();
  }
  if (observer != nullptr) observer->afterCall(call);
  // A call with an error is never counted as a fallback, so errors and fallbacks never overlap.
  if (!call.error.empty()) {
    ++rendering.errors;
  } else {
    // The library writes an ERROR line only for a field that shows its
    // fallback, so a reason in the log also marks the fallbacks that the
    // answer alone does not show (a plain company number of three digits,
    // a filter's output up to a bad pattern).
    call.fallback =
        FallbackRule::isFallback(call.function, call.arguments, call.result, resultSize) ||
        !call.reasons.empty();
    if (call.fallback) ++rendering.fallbacks;
  }
  // Copied before the move, so the enclosing call or the field still receives the answer.
  std::string result = call.result;
  rendering.calls.push_back(std::move(call));
  return result;
}

}  // namespace reporthost
