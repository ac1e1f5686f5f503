// The exported report functions. Each reads its inputs (null strings as "",
// null numbers as 0), asks its function for the answer, writes it into the
// caller's buffer and returns 0; nothing it throws reaches the host.
#include "functions/TextFilter.h"
#include "host/ExportGuard.h"
#include "host/ResultBuffer.h"
#include "host/Services.h"
#include "quilrun/quilrun.h"

using quilrun::ExportGuard;
using quilrun::ReportService;
using quilrun::ResultBuffer;
using quilrun::Services;
using quilrun::TextFilter;

namespace {

// A null string becomes the empty string, so the functions below always receive a readable C
// string and cannot tell a missing argument from an empty one.
const char* text(const char* value) { return value != nullptr ? value : ""; }

// A null pointer reads as a value-initialized Number: 0 for int and long long, 0.0 for double, so
// a null height or amount arrives as zero.
template <typename Number>
Number number(const Number* value) {
  return value != nullptr ? *value : Number();
}

// Runs a report function on the services (created or reloaded as due), at
// the time read for that, and writes its answer into the caller's buffer.
template <typename Function>
int answer(const char* exportName, char* result, int resultSize, Function function) {
  // The whole body runs inside ExportGuard::run, so a throw from creating the services, from the
  // function or from writing the result is handled there. now starts at 0 and is set by reports()
  // to the second it read for the reload check; that same value then goes to the function, so one
  // call sees one time.
  return ExportGuard::run(exportName, result, resultSize, [&] {
    std::int64_t now = 0;
    // This may reread the configuration (when more than 30 seconds have passed since the last
    // reload) and create the data cache, the client and the report service before returning the
    // latter.
    ReportService& reports = Services::instance().reports(now);
    ResultBuffer::write(result, resultSize, function(reports, now));
  });
}

}  // namespace

extern "C" {

// Each lambda captures the export's arguments by reference, which holds because answer calls it on
// the same thread before the export returns.
QUILRUN_API int QUILRUN_CALL tt_getCompanyLogo(char* result, int resultSize, void* /*reserved*/,
                                               const char* dataFile) {
  return answer("tt_getCompanyLogo", result, resultSize,
                [&](ReportService& reports, std::int64_t now) {
                  return reports.getCompanyLogo(text(dataFile), now);
                });
}

QUILRUN_API int QUILRUN_CALL tt_getSensitivityImage(char* result, int resultSize,
                                                    void* /*reserved*/, const char* dataFile,
                                                    const int* height, const int* width) {
  return answer(
      "tt_getSensitivityImage", result, resultSize, [&](ReportService& reports, std::int64_t now) {
        // A null height or width is passed on as 0.
        return reports.getSensitivityImage(text(dataFile), number(height), number(width), now);
      });
}

QUILRUN_API int QUILRUN_CALL tt_getApplicationImage(char* result, int resultSize,
                                                    void* /*reserved*/, const char* dataFile,
                                                    const char* applicationGuid) {
  return answer("tt_getApplicationImage", result, resultSize,
                [&](ReportService& reports, std::int64_t now) {
                  return reports.getApplicationImage(text(dataFile), text(applicationGuid), now);
                });
}

QUILRUN_API int QUILRUN_CALL tt_getEnumImage(char* result, int resultSize, void* /*reserved*/,
                                             const char* dataFile, const char* enumDomain,
                                             const int* enumValue) {
  return answer(
      "tt_getEnumImage", result, resultSize, [&](ReportService& reports, std::int64_t now) {
        // A null enumValue reaches getEnumImage as 0, the same as an explicit 0.
        return reports.getEnumImage(text(dataFile), text(enumDomain), number(enumValue), now);
      });
}

QUILRUN_API int QUILRUN_CALL tt_getAdditionalFile(char* result, int resultSize, void* /*reserved*/,
                                                  const char* dataFile, const char* package,
                                                  const char* module, const char* fileName) {
  return answer("tt_getAdditionalFile", result, resultSize,
                [&](ReportService& reports, std::int64_t now) {
                  return reports.getAdditionalFile(text(dataFile), text(package), text(module),
                                                   text(fileName), now);
                });
}

QUILRUN_API int QUILRUN_CALL tt_getBarcodeImage(char* result, int resultSize, void* /*reserved*/,
                                                const char* dataFile, const char* barcodeValue,
                                                const char* barcodeParameters) {
  // Unlike the exports built on answer, this one reads no time and never triggers the timed
  // configuration reload: barcodeReports rereads the configuration only when no client exists yet,
  // then makes sure the data cache and the report service exist.
  return ExportGuard::run("tt_getBarcodeImage", result, resultSize, [&] {
    // Barcodes are not cached: every call asks the server.
    ResultBuffer::write(result, resultSize,
                        Services::instance().barcodeReports().getBarcodeImage(
                            text(dataFile), text(barcodeValue), text(barcodeParameters)));
  });
}

QUILRUN_API int QUILRUN_CALL tt_getText(char* result, int resultSize, void* /*reserved*/,
                                        const char* dataFile, const long long* textNumber) {
  return answer("tt_getText", result, resultSize,
                [&](ReportService& reports, std::int64_t /*now*/) {
                  // getText takes no time argument, so now is ignored here, although reports()
                  // still ran the reload check and the service creation with it.
                  return reports.getText(text(dataFile), number(textNumber));
                });
}

QUILRUN_API int QUILRUN_CALL tt_getTextFromCache(char* result, int resultSize, void* /*reserved*/,
                                                 const char* dataFile,
                                                 const long long* textNumber) {
  return answer("tt_getTextFromCache", result, resultSize,
                [&](ReportService& reports, std::int64_t now) {
                  // The cached variant of getText: it receives the same data file and number, plus
                  // now.
                  return reports.getCachedText(text(dataFile), number(textNumber), now);
                });
}

QUILRUN_API int QUILRUN_CALL tt_getLabel(char* result, int resultSize, void* /*reserved*/,
                                         const char* dataFile, const char* labelCode,
                                         const int* length, const int* height) {
  return answer("tt_getLabel", result, resultSize, [&](ReportService& reports, std::int64_t now) {
    // Null length and height become 0 before getLabel sees them.
    return reports.getLabel(text(dataFile), text(labelCode), number(length), number(height), now);
  });
}

QUILRUN_API int QUILRUN_CALL tt_getMessage(char* result, int resultSize, void* /*reserved*/,
                                           const char* dataFile, const char* messageCode) {
  return answer("tt_getMessage", result, resultSize, [&](ReportService& reports, std::int64_t now) {
    return reports.getMessage(text(dataFile), text(messageCode), now);
  });
}

QUILRUN_API int QUILRUN_CALL tt_formatAmount(char* result, int resultSize, void* /*reserved*/,
                                             const char* dataFile, const char* formatCode,
                                             const char* currency, const double* amount) {
  return answer("tt_formatAmount", result, resultSize,
                [&](ReportService& reports, std::int64_t now) {
                  // Along with formatCompany, this is one of the two exports that also hand
                  // resultSize, the size of the caller's buffer, to the report function.
                  return reports.formatAmount(text(dataFile), text(formatCode), text(currency),
                                              number(amount), resultSize, now);
                });
}

QUILRUN_API int QUILRUN_CALL tt_formatCompany(char* result, int resultSize, void* /*reserved*/,
                                              const char* dataFile, const int* company) {
  return answer("tt_formatCompany", result, resultSize,
                [&](ReportService& reports, std::int64_t now) {
                  return reports.formatCompany(text(dataFile), number(company), resultSize, now);
                });
}

QUILRUN_API int QUILRUN_CALL tt_getProperty(char* result, int resultSize, void* /*reserved*/,
                                            const char* dataFile, const char* propertyName) {
  return answer("tt_getProperty", result, resultSize,
                [&](ReportService& reports, std::int64_t now) {
                  return reports.getProperty(text(dataFile), text(propertyName), now);
                });
}

// The parameter named text hides the text() helper inside this function, so text, pattern and
// format reach TextFilter exactly as the host passed them, nulls included.
QUILRUN_API int QUILRUN_CALL tt_filterTextLinewise(char* result, int resultSize, void* /*reserved*/,
                                                   const char* text, const char* pattern,
                                                   const char* format) {
  return ExportGuard::run("tt_filterTextLinewise", result, resultSize, [&] {
    Services& services = Services::instance();
    // The filters need only the client, not the data cache or the report service; ensureWebService
    // creates it (reading the configuration first) when absent and does no timed reload.
    services.ensureWebService();
    ResultBuffer::write(result, resultSize,
                        TextFilter::linewise(text, pattern, format, &services.patternCache()));
  });
}

QUILRUN_API int QUILRUN_CALL tt_filterTextBlockwise(
    char* result, int resultSize, void* /*reserved*/, const char* text, const char* keepBlockStart,
    const char* keepBlockEnd, const char* dropBlockStart, const char* dropBlockEnd,
    const int* keepOutside) {
  // As in the linewise filter, the text and the four block patterns are passed through unchanged,
  // nulls included.
  return ExportGuard::run("tt_filterTextBlockwise", result, resultSize, [&] {
    Services& services = Services::instance();
    services.ensureWebService();
    // keepOutside is reduced to a bool: null or 0 gives false, any other value true (2 gives
    // true).
    ResultBuffer::write(
        result, resultSize,
        TextFilter::blockwise(text, keepBlockStart, keepBlockEnd, dropBlockStart, dropBlockEnd,
                              number(keepOutside) != 0, &services.patternCache()));
  });
}

}  // extern "C"
