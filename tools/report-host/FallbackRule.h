#ifndef QUILRUN_REPORTHOST_FALLBACKRULE_H
#define QUILRUN_REPORTHOST_FALLBACKRULE_H

#include <string>
#include <vector>

namespace reporthost {

// Tells from an export's answer alone whether the field shows the export's
// fallback instead of an answer of the ERP:
//   URLs, texts, properties, filters  the empty text
//   tt_getLabel, tt_getMessage        the label or message code itself
//   tt_formatAmount                   "** 1234.50 **" (no display format) or a
//                                     row of '!' (the amount does not fit)
//   tt_formatCompany                  the plain number, where it differs
//                                     from every 3- and 4-digit form (one or
//                                     two characters, such as 42 or -5)
// each as the result buffer holds it, cut to resultSize - 1 bytes. A plain
// company number of three characters or more reads like a formatted one;
// only the log can tell that one.
// Thread-safety: stateless.
class FallbackRule {
 public:
  // arguments are those of the call as ReportRenderer::Call holds them, the
  // data file included; "@null" stands for a null pointer.
  static bool isFallback(const std::string& function, const std::vector<std::string>& arguments,
                         const std::string& answer, int resultSize);
};

}  // namespace reporthost

#endif
