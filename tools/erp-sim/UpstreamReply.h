#ifndef QUILRUN_ERPSIM_UPSTREAMREPLY_H
#define QUILRUN_ERPSIM_UPSTREAMREPLY_H

#include <string>

namespace erpsim {

// What the live web service answered to one forwarded request.
struct UpstreamReply {
  // False when no complete reply came: the service could not be reached,
  // the transfer failed or was cut short; error then says why.
  bool received = false;
  std::string error;
  // HTTP status, content type (empty when none was sent) and body.
  long status = 0;
  std::string contentType;
  std::string body;
};

}  // namespace erpsim

#endif
