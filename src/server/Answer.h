#ifndef QUILRUN_SERVER_ANSWER_H
#define QUILRUN_SERVER_ANSWER_H

#include <string>
#include <utility>

namespace quilrun {

// What the web service said about one value: the value, its definitive
// "there is none" (a store reply with status 0, a call reply with status 1
// whose result holds no value), or nothing usable (no reply, a time-out, an
// HTTP error, a reply that is not XML or has no status or another status).
// Only the first two are worth remembering.
struct Answer {
  enum class Kind { Found, Missing, Failed };

  Kind kind = Kind::Failed;
  std::string value;  // the value when found, else ""

  static Answer found(std::string value) { return Answer{Kind::Found, std::move(value)}; }
  static Answer missing() { return Answer{Kind::Missing, std::string()}; }
  static Answer failed() { return Answer{Kind::Failed, std::string()}; }

  bool isFound() const { return kind == Kind::Found; }
  bool isMissing() const { return kind == Kind::Missing; }
};

}  // namespace quilrun

#endif
