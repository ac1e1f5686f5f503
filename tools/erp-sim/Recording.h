#ifndef QUILRUN_ERPSIM_RECORDING_H
#define QUILRUN_ERPSIM_RECORDING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Session.h"
#include "UpstreamReply.h"
#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace erpsim {

// What a recording learnt from the live web service's replies, kept as the
// fixtures that answer the same requests again.
//
// All answers go into one session under the made-up identifier sessionId,
// whatever session the callers used; session identifiers and cookies are
// never kept. A reply is learnt when it is a success the library would use:
// HTTP 200, well-formed XML, status 1, and the value asked for (a URL, a
// MESSAGE or TEXT, the out-parameter of a call). Anything else is a failure,
// counted and described, and changes nothing.
//
// A new answer replaces the entry of the same key, and is placed before any
// other entry that would answer its key first (an entry without a language,
// say), so that the fixtures give what the service gave last. Properties and
// currency formats are one answer each for the whole session.
//
// Thread-safe: any number of request threads may learn at once.
class Recording {
 public:
  // The session identifier of every recording: 32 hexadecimal digits
  // ("RECORDEDSESSION" in ASCII), which the data files of a replay carry.
  static constexpr const char* sessionId = "5245434F5244454453455353494F4E00";

  struct Summary {
    // Answers learnt per kind ("label", "properties", ...), for the kinds
    // learnt at least once.
    std::map<std::string, std::uint64_t> answers;
    std::uint64_t failures = 0;
    // The first failures, each described in one line.
    std::vector<std::string> failureLines;
  };

  // At most this many failures are described; all are counted.
  static constexpr std::size_t maxFailureLines = 200;

  // Continues from sessions, the sessions of an existing fixture file: the
  // one with sessionId is added to, the others are kept as they are.
  explicit Recording(std::vector<Session> sessions = {});

  // The recorded session serves the data file name from now on, also when
  // no answer for it is learnt, so that a replay can render for it.
  void serveDataFile(const std::string& name) EXCLUDES(mutex_);

  // Learns from the reply to a request posted to endpoint with body.
  void learn(const std::string& endpoint, const std::string& body, const UpstreamReply& reply)
      EXCLUDES(mutex_);

  // The sessions to write: those given at the start, the recorded one
  // included (added at the end when it is new).
  std::vector<Session> sessions() const EXCLUDES(mutex_);

  Summary summary() const EXCLUDES(mutex_);

 private:
  // One learnt answer: its kind, the data file it was asked for, and how it
  // changes the recorded session.
  struct Answer {
    std::string kind;
    std::string dataFile;
    std::function<void(Session&)> apply;
  };

  // The answer in reply to body, or the reason there is none; what names
  // the request for failure lines.
  static std::optional<std::string> answer(const std::string& endpoint, const std::string& body,
                                           const UpstreamReply& reply, std::string& what,
                                           Answer& answer);

  mutable quilrun::Mutex mutex_;
  std::vector<Session> sessions_ GUARDED_BY(mutex_);
  // The index of the recorded session in sessions_.
  std::size_t recorded_ GUARDED_BY(mutex_) = 0;
  Summary summary_ GUARDED_BY(mutex_);
};

}  // namespace erpsim

#endif
