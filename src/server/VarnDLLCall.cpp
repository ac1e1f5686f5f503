/*
 * Builds the XML request for one remote library call and reads the matching reply back into the
 * call's parameters. Parameters are held through unique pointers, so the pointers handed out by
 * addParameter stay valid while more parameters are added. buildRequest prints the method name and
 * each parameter, leaving out the values of out-parameters. processResponse parses the reply into
 * responseDocument_ and checks its status and method element. It then routes each reply element to
 * the return value or to the parameter of the same name, comparing names without regard to ASCII
 * letter case.
 */
#include "server/VarnDLLCall.h"

#include <string>

#include "cache/XmlSearch.h"
#include "diagnostics/LogRecord.h"
#include "server/RawXml.h"

namespace quilrun {

namespace {
const char* const kProcess = "VarnDLLCall::processResponse";
}  // namespace

// A null name becomes empty. The return value is a void out-parameter named after the method,
// which is how processResponse recognises its element; methodName_ is declared before
// returnValue_, so it is already built when its c_str is taken.
VarnDLLCall::VarnDLLCall(const char* methodName)
    : methodName_(methodName != nullptr ? methodName : ""),
      returnValue_(methodName_.c_str(), VarnDLLParameter::kVoid, VarnDLLParameter::kOut) {}

VarnDLLParameter* VarnDLLCall::addParameter(const char* name, int scope, int type) {
  // The parameter's constructor takes type before scope, the reverse order of this method's
  // arguments.
  parameters_.push_back(std::make_unique<VarnDLLParameter>(name, type, scope));
  return parameters_.back().get();
}

void VarnDLLCall::setDataFile(const char* dataFile) {
  // Null clears the data file, so buildRequest then writes no datafile element.
  hasDataFile_ = dataFile != nullptr;
  dataFile_ = dataFile != nullptr ? dataFile : "";
}

// Both strings must be NUL-terminated. Only A to Z are folded, so "CallResult" matches
// "CALLRESULT"; where one string ends before the other, its terminator meets a letter and the
// names differ.
bool VarnDLLCall::sameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a;
    char y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

VarnDLLParameter* VarnDLLCall::findParameter(const char* name) {
  for (const std::unique_ptr<VarnDLLParameter>& parameter : parameters_) {
    // With duplicate names the earliest added parameter wins, so a later one never receives reply
    // values.
    if (sameName(parameter->getName().c_str(), name)) return parameter.get();
  }
  return nullptr;
}

void VarnDLLCall::appendParameter(RawXml::Writer& xml, const VarnDLLParameter& parameter) {
  xml.open(parameter.getName().c_str());
  xml.attribute("scope", VarnDLLParameter::getScopeDescription(parameter.getScope()).c_str());
  // An xml.node parameter is described by ct="elements" instead of a dt type.
  const bool isNode = parameter.getType() == VarnDLLParameter::kXmlNode;
  if (isNode) {
    xml.attribute("ct", "elements");
  } else {
    xml.attribute("dt", VarnDLLParameter::getTypeDescription(parameter.getType()).c_str());
  }
  if (parameter.getType() == VarnDLLParameter::kString) {
    // Only strings carry dims, the length that setStringValue recorded: a value of "ABC" gives
    // dims="3".
    xml.attribute("dims", std::to_string(parameter.getDims()).c_str());
  }
  // Out-parameters send only their attributes, never a value.
  if (parameter.getScope() != VarnDLLParameter::kOut) {
    if (!isNode) {
      // An empty text still gives start and end tag.
      xml.text(parameter.getValueAsString().c_str());
    } else if (parameter.hasXmlContent()) {
      // Preprinted content takes priority over the node's children and is appended to the output
      // as it is.
      if (!parameter.getXmlContent().empty()) xml.content() += parameter.getXmlContent();
    } else {
      // The node's children, as copies of them in the request would print:
      // a declaration or doctype cannot be an element's child, so it is left
      // out, and an element left without children is written short.
      for (pugi::xml_node child : parameter.getXmlValue().children()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_declaration || type == pugi::node_doctype) continue;
        RawXml::printNode(child, xml.content());
      }
    }
  }
  xml.close();
}

std::string VarnDLLCall::buildRequest() const {
  std::string request;
  // Only a capacity hint; a longer request grows the string.
  request.reserve(384);
  RawXml::Writer xml(request);
  xml.open("callRequest");
  if (hasDataFile_) xml.element("datafile", dataFile_.c_str());
  // The dll, method and parameters elements all sit inside constructor, so the three closes at the
  // end close constructor, dllRequest and callRequest in that order.
  xml.open("dllRequest").open("constructor").attribute("language", "VarnDLL");
  xml.element("dll", kDllName);
  xml.element("method", methodName_.c_str());
  if (!parameters_.empty()) {
    xml.open("parameters");
    for (const std::unique_ptr<VarnDLLParameter>& parameter : parameters_) {
      appendParameter(xml, *parameter);
    }
    xml.close();
  }
  xml.close().close().close();
  return request;
}

bool VarnDLLCall::processResponse(const char* reply) {
  // The previous reply is dropped before parsing. A null reply is parsed as empty text, which has
  // no document element and so fails.
  responseDocument_.reset();
  const pugi::xml_parse_result parsed =
      responseDocument_.load_string(reply != nullptr ? reply : "");
  if (!parsed) {
    QLOG(kProcess, 1, LogType::Error)
        << "Web service response could not be parsed: " << parsed.description() << std::endl;
    return false;
  }
  const pugi::xml_node status = XmlSearch::path(responseDocument_, {"callResponse", "status"});
  if (!status) {
    QLOG(kProcess, 1, LogType::Error)
        << "Invalid web service response: <status> node is missing" << std::endl;
    return false;
  }
  const std::string statusText = status.child_value();
  // Only the exact text "1" counts as success; "0", " 1" or an empty status all log the server's
  // message and fail.
  if (statusText != "1") {
    const char* message =
        XmlSearch::path(responseDocument_, {"callResponse", "message"}).child_value();
    QLOG(kProcess, 1, LogType::Error)
        << "Web service response contains status " << statusText << ": " << message << std::endl;
    return false;
  }
  const pugi::xml_node replyNode =
      XmlSearch::path(responseDocument_, {"callResponse", "dllResponse", "reply"});
  if (!replyNode) {
    const pugi::xml_node error =
        XmlSearch::path(responseDocument_, {"callResponse", "dllResponse", "error"});
    if (error) {
      QLOG(kProcess, 1, LogType::Error)
          << "Web service response contains <error> node: " << RawXml::print(error) << std::endl;
    } else {
      QLOG(kProcess, 1, LogType::Error)
          << "Web service response does not contain <reply> node" << std::endl;
    }
    return false;
  }
  const pugi::xml_node method = replyNode.first_child();
  // The reply's first child must be the method element, matched without case: for
  // "GetLabelVariants", <getlabelvariants> passes.
  if (!method || !sameName(method.name(), methodName_.c_str())) {
    QLOG(kProcess, 1, LogType::Error)
        << "Web service response does not contain a <" << methodName_ << "> node" << std::endl;
    return false;
  }
  pugi::xml_node child = method.first_child();
  // Only a first child named like the method is taken as the return value; later elements with
  // that name go through findParameter instead.
  if (child && sameName(child.name(), methodName_.c_str())) {
    returnValue_.setValueFromNode(child);
    child = child.next_sibling();
  }
  for (; child; child = child.next_sibling()) {
    // Unknown elements are logged at level 2 and skipped without failing the call.
    VarnDLLParameter* parameter = findParameter(child.name());
    if (parameter != nullptr) {
      parameter->setValueFromNode(child);
    } else {
      QLOG(kProcess, 2, LogType::Warning)
          << "Ignoring unrecognized parameter " << child.name() << " in response" << std::endl;
    }
  }
  return true;
}

}  // namespace quilrun
