#ifndef QUILRUN_SERVER_CURLHELPER_H
#define QUILRUN_SERVER_CURLHELPER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "cache/Session.h"
#include "config/ConnectorSettings.h"
#include "server/Connection.h"
#include "server/PostResult.h"
#include "server/ResponseBuffer.h"

typedef void CURL;

namespace quilrun {

// Posts XML requests to a report run's web service over HTTP(S). The session
// gives the web-service URL and the session identifier (sent as the
// JSESSIONID cookie); the connection is lent for this one transfer, and its
// live connection is reused. The options that are the same for every
// request stay set on the connection's handle (libcurl keeps options from
// one transfer to the next): they are set on its first request and again
// (after a reset) whenever the settings differ from those they were set
// for. URL, body, cookie and the reply's target are set for every request.
// Only http and https are spoken and redirects are not followed; the
// settings give the time limits, the largest reply taken and whether the
// server's certificate is checked.
// Thread-safety: stateless; a connection must carry one transfer at a time.
class CurlHelper {
 public:
  static constexpr const char* kUserAgent = "Rundel_Talm_Connector_C++/10.5.8.3564";
  // Bodies longer than this are cut in log lines.
  static constexpr std::size_t kLoggedBodyLimit = 1024 * 1024;

  virtual ~CurlHelper() = default;

  // Posts request (XML printed raw, without declaration) to the web-service
  // URL + "/" + servicePath on connection. Never throws; a failure shows in
  // the result and the log. A non-200 reply is handed back as a completed
  // transfer. A session without URL, or no connection, sends nothing.
  virtual PostResult postXmlRequest(const Session& session, Connection* connection,
                                    const char* servicePath, const std::string& request,
                                    const ConnectorSettings& settings);

  // The libcurl write callback: appends a received chunk to the Reply behind
  // userData. Returns the bytes taken, or 0 (which makes libcurl abort the
  // transfer) when memory ran out or the reply would pass its size limit.
  static std::size_t writeMemoryCallback(char* data, std::size_t size, std::size_t count,
                                         void* userData);

  // body as a log line shows it: whole up to kLoggedBodyLimit bytes, else
  // cut there with a note of its full size.
  static std::string loggedBody(const std::string& body);

 private:
  // Resets the connection's handle and sets the options that are the same
  // for every request under settings.
  static void setLastingOptions(Connection& connection, const ConnectorSettings& settings);

  // The reply being received, with its limit.
  struct Reply {
    Reply(CURL* transfer, std::int64_t limit) : handle(transfer), buffer(limit) {}
    CURL* handle;
    ResponseBuffer buffer;
    bool started = false;
    bool tooLarge = false;
  };
};

}  // namespace quilrun

#endif
