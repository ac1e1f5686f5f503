/*
 * Answers calls to the utility library in two passes. First, readArguments picks a reader by
 * method name, which checks the declared parameters and copies the in-values into Arguments. Then
 * call picks a writer by the same name, which looks the key up in the session and appends the
 * out-parameter element under the method element. A reader stops at the first problem and returns
 * Failed with a message naming the method. A writer returns NotFound when the session lacks the
 * key. Nothing is appended unless the arguments were read without a problem.
 */
#include "UtilityLibrary.h"

#include <optional>

#include "Numbers.h"

namespace erpsim {

namespace {

using Result = UtilityLibrary::Result;
using Outcome = UtilityLibrary::Outcome;

// Prefixes the method name, so an error reads, for example, "GetMessageText: the in-parameter
// LANGUAGE is missing".
Result failed(const CallRequest& request, const std::string& message) {
  return {Outcome::Failed, request.method() + ": " + message};
}

Result notFound(const std::string& message) { return {Outcome::NotFound, message}; }

// "inout" counts as an input, so such a parameter passes the checks for either direction.
bool readsInput(const CallParameter& parameter) {
  return parameter.scope == "in" || parameter.scope == "inout";
}

// The value of the string in-parameter name, or the reason it cannot be read.
std::optional<std::string> stringInput(const CallRequest& request, const char* name,
                                       std::string& value) {
  // Returns nullopt on success, and any string returned is the reason for failure. The checks run
  // in order (presence, scope, type, dims), and only the first one that fails is reported.
  const CallParameter* parameter = request.parameter(name);
  if (!parameter) return "the in-parameter " + std::string(name) + " is missing";
  if (!readsInput(*parameter)) {
    return "the parameter " + std::string(name) + " has scope '" + parameter->scope + "', not 'in'";
  }
  if (parameter->dataType != "string") {
    return "the parameter " + std::string(name) + " has type '" + parameter->dataType +
           "', not 'string'";
  }
  // value is written before dims is checked, so it holds the text even when the call then fails on
  // dims.
  value = parameter->element.child_value();
  const std::string length = std::to_string(value.size());
  // dims is compared as text with the byte length. "EN" needs dims "2", dims "02" does not match,
  // and a two-byte character counts as two. A missing dims is reported as dims ''.
  if (!parameter->dims || *parameter->dims != length) {
    return "the parameter " + std::string(name) + " declares dims '" +
           parameter->dims.value_or("") + "' for a value of " + length + " bytes";
  }
  return std::nullopt;
}

// The element of the element parameter name with the given direction, or the
// reason it is not declared so.
std::optional<std::string> elementParameter(const CallRequest& request, const char* name,
                                            bool input, pugi::xml_node& element) {
  const CallParameter* parameter = request.parameter(name);
  const char* kind = input ? "in" : "out";
  // An output check says "out" in its messages and an input check says "in".
  if (!parameter) return "the " + std::string(kind) + "-parameter " + name + " is missing";
  const bool scopeFits =
      input ? readsInput(*parameter) : parameter->scope == "out" || parameter->scope == "inout";
  if (!scopeFits) {
    return "the parameter " + std::string(name) + " has scope '" + parameter->scope + "', not '" +
           kind + "'";
  }
  if (parameter->contentType != "elements") {
    return "the parameter " + std::string(name) + " is not declared ct=\"elements\"";
  }
  // element is set only when every check has passed; on an error it is left as the caller had it.
  element = parameter->element;
  return std::nullopt;
}

void appendText(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

Result answered() { return {Outcome::Answered, ""}; }

// The out-parameter element's name into arguments.
std::optional<std::string> outName(const CallRequest& request, const char* name,
                                   UtilityLibrary::Arguments& arguments) {
  pugi::xml_node out;
  if (auto error = elementParameter(request, name, false, out)) return error;
  // The caller's own element name is kept so that the answer uses it: callResult for three
  // methods, CALLRESULT for GetCurrencyFormats.
  arguments.outName = out.name();
  return std::nullopt;
}

Result currencyFormatArguments(const CallRequest& request, UtilityLibrary::Arguments& arguments) {
  if (auto error = outName(request, "CALLRESULT", arguments)) return failed(request, *error);
  return answered();
}

// GetLabelVariants and GetMessageText: a code, the language and callResult.
Result codeArguments(const CallRequest& request, const char* codeName,
                     UtilityLibrary::Arguments& arguments) {
  // The code is read before LANGUAGE, so a call missing both reports the code.
  if (auto error = stringInput(request, codeName, arguments.code)) return failed(request, *error);
  if (auto error = stringInput(request, "LANGUAGE", arguments.language)) {
    return failed(request, *error);
  }
  if (auto error = outName(request, "callResult", arguments)) return failed(request, *error);
  return answered();
}

Result reportTextArguments(const CallRequest& request, UtilityLibrary::Arguments& arguments) {
  pugi::xml_node callInfo;
  // CALLINFO and callResult are checked before CALLINFO's content, so a mis-declared parameter is
  // reported before a missing TEXTID.
  if (auto error = elementParameter(request, "CALLINFO", true, callInfo)) {
    return failed(request, *error);
  }
  if (auto error = outName(request, "callResult", arguments)) return failed(request, *error);
  // Only the first TEXTID child is read.
  const pugi::xml_node textId = callInfo.child("TEXTID");
  if (!textId) return failed(request, "CALLINFO holds no <TEXTID>");
  // The text is kept as the caller wrote it for the not-found message, while number is what the
  // session lookup uses.
  arguments.numberText = textId.child_value();
  const std::optional<long long> number = Numbers::wide(arguments.numberText);
  if (!number) {
    return failed(request, "the text number '" + arguments.numberText + "' is not a number");
  }
  arguments.number = *number;
  // An absent LANG or COMP attribute gives an empty string, which then takes part in the lookup as
  // it is.
  arguments.language = textId.attribute("LANG").value();
  arguments.company = textId.attribute("COMP").value();
  return answered();
}

void currencyFormats(const Session& session, const UtilityLibrary::Arguments& arguments,
                     pugi::xml_node method) {
  pugi::xml_node formats =
      method.append_child(arguments.outName.c_str()).append_child("CURRENCY_FORMATS");
  // There is no not-found case here: a session without currency formats gives an empty
  // CURRENCY_FORMATS element.
  for (const CurrencyFormat& format : session.currencyFormats) {
    pugi::xml_node element = formats.append_child("FORMAT");
    element.append_attribute("CODE").set_value(format.code.c_str());
    element.append_attribute("CURRENCY").set_value(format.currency.c_str());
    element.text().set(format.displayFormat.c_str());
  }
}

Result labelVariants(const Session& session, const UtilityLibrary::Arguments& arguments,
                     pugi::xml_node method) {
  const auto variants = session.labelVariants(arguments.code, arguments.language);
  if (!variants) {
    return notFound("Label code '" + arguments.code + "' not found for language '" +
                    arguments.language + "'");
  }
  // Each variant becomes a LABEL carrying the requested code as ORIGNAME. LENGTH and HEIGHT appear
  // only when the variant has them.
  pugi::xml_node labels = method.append_child(arguments.outName.c_str()).append_child("LABELS");
  for (const LabelVariant& variant : *variants) {
    pugi::xml_node element = labels.append_child("LABEL");
    element.append_attribute("ORIGNAME").set_value(arguments.code.c_str());
    if (variant.length) element.append_attribute("LENGTH").set_value(*variant.length);
    if (variant.height) element.append_attribute("HEIGHT").set_value(*variant.height);
    element.text().set(variant.text.c_str());
  }
  return answered();
}

Result messageText(const Session& session, const UtilityLibrary::Arguments& arguments,
                   pugi::xml_node method) {
  const Message* message = session.message(arguments.code, arguments.language);
  if (!message) {
    return notFound("Message code '" + arguments.code + "' not found for language '" +
                    arguments.language + "'");
  }
  appendText(method.append_child(arguments.outName.c_str()), "MESSAGE", message->text);
  return answered();
}

Result reportText(const Session& session, const UtilityLibrary::Arguments& arguments,
                  pugi::xml_node method) {
  const ReportText* text = session.text(arguments.number, arguments.language, arguments.company);
  if (!text) {
    return notFound("Text " + arguments.numberText + " not found for language '" +
                    arguments.language + "' and company '" + arguments.company + "'");
  }
  pugi::xml_node result = method.append_child(arguments.outName.c_str());
  // A text with an error code is still Answered. Its text goes into an ERROR element with that
  // CODE instead of a TEXT element.
  if (text->errorCode) {
    pugi::xml_node error = result.append_child("ERROR");
    error.append_attribute("CODE").set_value(text->errorCode->c_str());
    error.text().set(text->text.c_str());
  } else {
    appendText(result, "TEXT", text->text);
  }
  return answered();
}

}  // namespace

UtilityLibrary::Result UtilityLibrary::readArguments(const CallRequest& request,
                                                     Arguments& arguments) {
  const std::string& method = request.method();
  if (method == "GetCurrencyFormats") return currencyFormatArguments(request, arguments);
  if (method == "GetLabelVariants") return codeArguments(request, "LABELCODE", arguments);
  if (method == "GetMessageText") return codeArguments(request, "MESSAGECODE", arguments);
  if (method == "GetReportText") return reportTextArguments(request, arguments);
  // Unlike the parameter errors, this message carries no method prefix from failed.
  return {Outcome::Failed, "Method " + method + " is not part of library " + std::string(name)};
}

UtilityLibrary::Result UtilityLibrary::call(const Session& session, const CallRequest& request,
                                            pugi::xml_node methodElement) {
  Arguments arguments;
  const Result read = readArguments(request, arguments);
  // A Failed result from reading passes through unchanged, and no element has been appended yet.
  if (read.outcome != Outcome::Answered) return read;
  const std::string& method = request.method();
  if (method == "GetCurrencyFormats") {
    currencyFormats(session, arguments, methodElement);
    return answered();
  }
  if (method == "GetLabelVariants") return labelVariants(session, arguments, methodElement);
  if (method == "GetMessageText") return messageText(session, arguments, methodElement);
  // readArguments has already refused any other method, so only GetReportText reaches this line.
  return reportText(session, arguments, methodElement);
}

}  // namespace erpsim
