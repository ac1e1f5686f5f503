/*
 * Builds the XML request bodies for the ERP simulator tests by joining strings, with every
 * argument pasted in as given. imageRequest and propertiesRequest stand alone. callRequest wraps a
 * parameter list in a VarnDLL constructor. That list is built from stringIn inputs and elementsOut
 * outputs, and the label, message, text and formats calls compose it for one method each.
 */
#ifndef QUILRUN_TESTS_ERPSIM_REQUESTBODIES_H
#define QUILRUN_TESTS_ERPSIM_REQUESTBODIES_H

#include <string>
#include <utility>
#include <vector>

namespace quilrun::requests {

// Request bodies as the library writes them.
inline std::string imageRequest(
    const std::string& dataFile, const std::string& type,
    const std::vector<std::pair<std::string, std::string>>& fields = {}) {
  std::string body = "<imageRequest><datafile>" + dataFile + "</datafile><type>" + type + "</type>";
  // Each extra field becomes its own element after type, in vector order; a pair {"page", "2"}
  // adds "<page>2</page>".
  for (const auto& field : fields) {
    body += "<" + field.first + ">" + field.second + "</" + field.first + ">";
  }
  return body + "</imageRequest>";
}

inline std::string propertiesRequest(const std::string& dataFile) {
  return "<propertiesRequest><datafile>" + dataFile + "</datafile></propertiesRequest>";
}

inline std::string stringIn(const std::string& name, const std::string& value) {
  // dims carries the value's byte length, so stringIn("LANGUAGE", "EN") gives dims="2", and an
  // empty value gives dims="0".
  return "<" + name + " scope=\"in\" dt=\"string\" dims=\"" + std::to_string(value.size()) + "\">" +
         value + "</" + name + ">";
}

inline std::string elementsOut(const std::string& name) {
  return "<" + name + " scope=\"out\" ct=\"elements\" />";
}

inline std::string callRequest(const std::string& dataFile, const std::string& method,
                               const std::string& parameters,
                               const std::string& dll = "oqrptdllutil") {
  // The dll argument defaults to "oqrptdllutil", and the parameters string is placed between the
  // parameters tags unchanged.
  return "<callRequest><datafile>" + dataFile +
         "</datafile><dllRequest><constructor language=\"VarnDLL\"><dll>" + dll + "</dll><method>" +
         method + "</method><parameters>" + parameters +
         "</parameters></constructor></dllRequest></callRequest>";
}

inline std::string labelCall(const std::string& code, const std::string& language,
                             const std::string& dataFile = "R1") {
  return callRequest(
      dataFile, "GetLabelVariants",
      stringIn("LABELCODE", code) + stringIn("LANGUAGE", language) + elementsOut("callResult"));
}

inline std::string messageCall(const std::string& code, const std::string& language,
                               const std::string& dataFile = "R1") {
  return callRequest(
      dataFile, "GetMessageText",
      stringIn("MESSAGECODE", code) + stringIn("LANGUAGE", language) + elementsOut("callResult"));
}

inline std::string textCall(const std::string& number, const std::string& language,
                            const std::string& company, const std::string& dataFile = "R1") {
  // The text number is the TEXTID content, while language and company go into its LANG and COMP
  // attributes; NAME is always "dummyfield".
  return callRequest(dataFile, "GetReportText",
                     "<CALLINFO scope=\"in\" ct=\"elements\"><TEXTID NAME=\"dummyfield\" LANG=\"" +
                         language + "\" COMP=\"" + company + "\">" + number +
                         "</TEXTID></CALLINFO>" + elementsOut("callResult"));
}

inline std::string formatsCall(const std::string& dataFile = "R1") {
  // Only an output parameter is sent, named "CALLRESULT" in capitals, unlike the "callResult" of
  // the other calls.
  return callRequest(dataFile, "GetCurrencyFormats", elementsOut("CALLRESULT"));
}

}  // namespace quilrun::requests

#endif
