#ifndef QUILRUN_REPORTHOST_LOGREASONS_H
#define QUILRUN_REPORTHOST_LOGREASONS_H

#include <string>

#include "LogTail.h"
#include "ReportRenderer.h"

namespace reporthost {

// Puts the library's own reasons for a fallback down to the call that made
// them: the ERROR and FATAL lines, and at log level 4 the "Remembered from an
// earlier answer: ..." lines, that the library wrote into its log between the
// start and the end of the call. Reliable only while one thread renders,
// since the log does not say which call a line belongs to.
// Thread-safety: one rendering thread.
class LogReasons : public ReportRenderer::CallObserver {
 public:
  // Reads the log files in logFolder, from their current end on.
  explicit LogReasons(const std::string& logFolder);

  void beforeCall() override;
  void afterCall(ReportRenderer::Call& call) override;

 private:
  LogTail tail_;
};

}  // namespace reporthost

#endif
