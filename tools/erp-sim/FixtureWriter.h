#ifndef QUILRUN_ERPSIM_FIXTUREWRITER_H
#define QUILRUN_ERPSIM_FIXTUREWRITER_H

#include <string>
#include <vector>

#include "Session.h"

namespace erpsim {

// Writes sessions as a fixture file that Fixtures::load reads back to the
// same sessions: every entry in its session's order within its kind, optional
// keys only when set, element text exactly as held.
class FixtureWriter {
 public:
  // The fixture file's text, headed by comment (which must not hold "--").
  static std::string text(const std::vector<Session>& sessions, const std::string& comment);

  // Writes the text to path completely or not at all: into a temporary file
  // beside it, flushed to disk, then renamed over path. Throws SimError when
  // it cannot.
  static void save(const std::string& path, const std::vector<Session>& sessions,
                   const std::string& comment);

  // Throws SimError unless a file can be created beside path (the folder
  // exists and is writable), so that a recording is not made for nothing.
  static void checkWritable(const std::string& path);
};

}  // namespace erpsim

#endif
