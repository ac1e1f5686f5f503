#ifndef QUILRUN_ERPSIM_RECORDER_H
#define QUILRUN_ERPSIM_RECORDER_H

#include <httplib.h>

#include <string>

#include "CommandLine.h"
#include "Listener.h"
#include "Recording.h"
#include "UpstreamClient.h"

namespace erpsim {

// erp-sim's record mode: a proxy on 127.0.0.1 in front of the live web
// service. Every POST to /svcgw/store, /svcgw/properties and /svcgw/call is
// passed on to the upstream base URL with the same body, cookie, user agent
// and content type, whatever URL the caller's data file named, and answered
// with the upstream's status, content type and body unchanged; when no reply
// comes, with HTTP 502 and the reason as text. Each exchange is then learnt
// by the recording.
class Recorder {
 public:
  // How long requests still running at the stop may take before they are
  // dropped.
  static constexpr int stopGraceMs = 2000;

  // Throws SimError when the TLS certificate or key cannot be used.
  Recorder(const CommandLine& options, Recording& recording);
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Where it listens, and its start.
  Listener& listener() { return listener_; }

  // Stops accepting, lets requests in progress finish for stopGraceMs and
  // drops them after that, and returns once all have ended.
  void stop();

 private:
  void forward(const std::string& endpoint, const httplib::Request& request,
               httplib::Response& response);

  Recording& recording_;
  UpstreamClient upstream_;
  Listener listener_;
};

}  // namespace erpsim

#endif
