#ifndef QUILRUN_ERPSIM_UTILITYLIBRARY_H
#define QUILRUN_ERPSIM_UTILITYLIBRARY_H

#include <pugixml.hpp>
#include <string>

#include "CallRequest.h"
#include "Session.h"

namespace erpsim {

// The server-side library "oqrptdllutil" with the four methods the report
// functions call remotely, answered from one session's fixtures:
//   GetCurrencyFormats  out CALLRESULT
//   GetLabelVariants    in LABELCODE, LANGUAGE (strings); out callResult
//   GetMessageText      in MESSAGECODE, LANGUAGE (strings); out callResult
//   GetReportText       in CALLINFO (elements: TEXTID); out callResult
// Parameter names are exact. A string in-parameter must declare dt="string"
// and dims equal to its value's length in bytes; element parameters declare
// ct="elements". Stateless.
class UtilityLibrary {
 public:
  static constexpr const char* name = "oqrptdllutil";

  enum class Outcome {
    // The out-parameters are in the method element.
    Answered,
    // The call was sound but the session holds nothing for its key; the
    // service answers with status 0.
    NotFound,
    // The call itself is wrong (unknown method, missing or mis-declared
    // parameter); the service answers with the library's error.
    Failed,
  };

  struct Result {
    Outcome outcome;
    // Why, for NotFound and Failed.
    std::string message;
  };

  // The in-parameters of a call of one of the four methods, read and checked.
  struct Arguments {
    // The code of GetLabelVariants or GetMessageText.
    std::string code;
    // LANGUAGE of GetLabelVariants and GetMessageText, LANG of GetReportText.
    std::string language;
    // GetReportText: the text number, as read and as written.
    long long number = 0;
    std::string numberText;
    // GetReportText: COMP.
    std::string company;
    // The element name of the out-parameter (callResult, CALLRESULT).
    std::string outName;
  };

  // Reads the arguments of request's method. Outcome Failed with the
  // library's error when the method is unknown or a parameter is missing or
  // mis-declared; Answered otherwise.
  static Result readArguments(const CallRequest& request, Arguments& arguments);

  // Runs the request's method for session, appending its out-parameter
  // elements to methodElement.
  static Result call(const Session& session, const CallRequest& request,
                     pugi::xml_node methodElement);
};

}  // namespace erpsim

#endif
