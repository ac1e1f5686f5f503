#include "LogReasons.h"

#include "LogCapture.h"

namespace reporthost {

namespace {

constexpr const char* kRemembered = "Remembered from an earlier answer: ";

// The ERROR lines about properties.xml say only where the data share was
// looked for first; they come with whichever call reads its data file first,
// also when the configuration names the share. A share that is really
// missing has its own ERROR line ("Data share is not configured ...").
bool isAboutWhereTheShareIsLookedFor(const std::string& message) {
  return message.find("'properties.xml'") != std::string::npos ||
         message.find("is not located in 'platform\\bin' folder") != std::string::npos;
}

}  // namespace

LogReasons::LogReasons(const std::string& logFolder) : tail_(logFolder) {}

void LogReasons::beforeCall() {
  // Lines written between calls (the scanner thread's) belong to none.
  tail_.newLines();
}

void LogReasons::afterCall(ReportRenderer::Call& call) {
  for (const std::string& text : tail_.newLines()) {
    const LogCapture::Line line = LogCapture::parseLine(text);
    const bool error = line.level == "ERROR" || line.level == "FATAL";
    const bool remembered =
        line.message.compare(0, std::string(kRemembered).size(), kRemembered) == 0;
    if ((error && !isAboutWhereTheShareIsLookedFor(line.message)) || remembered) {
      call.reasons.push_back(line.message);
    }
  }
}

}  // namespace reporthost
