#ifndef QUILRUN_ERPSIM_UPSTREAMCLIENT_H
#define QUILRUN_ERPSIM_UPSTREAMCLIENT_H

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "UpstreamReply.h"
#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace erpsim {

// Posts requests to the live web service, as the library would: to the base
// URL, "/" and the endpoint, with the caller's body, cookie, user agent and
// content type and nothing else of its own. Easy handles are kept for reuse
// (and with them their open connections), one per request in progress at
// most. The server's certificate is accepted as it comes unless verify is
// set. curl_global_init must have run before the first post.
// Thread-safe: any number of threads may post at once.
class UpstreamClient {
 public:
  // A reply larger than this is not taken: the transfer is ended and
  // reported as failed, so that a runaway reply cannot fill the memory.
  static constexpr std::size_t maxReplyBytes = std::size_t{64} << 20;
  // How long a connection to the service may take to be made.
  static constexpr long connectTimeoutSeconds = 30;

  // The headers of a caller's request that are passed on; an absent one is
  // not sent.
  struct Headers {
    std::optional<std::string> cookie;
    std::optional<std::string> userAgent;
    std::optional<std::string> contentType;
  };

  UpstreamClient(std::string baseUrl, bool verify);
  ~UpstreamClient();
  UpstreamClient(const UpstreamClient&) = delete;
  UpstreamClient& operator=(const UpstreamClient&) = delete;

  // Posts body to endpoint and returns the reply.
  UpstreamReply post(const std::string& endpoint, const std::string& body, const Headers& headers);

  // Transfers still running ms milliseconds from now are ended then (within
  // about a second), and later ones at once; they are reported as failed.
  void dropAfter(int ms);

 private:
  CURL* acquire();
  void release(CURL* handle);
  // libcurl's progress callback: ends the transfer once past the drop time.
  static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  // libcurl's write callback into a std::string, refusing past maxReplyBytes.
  static std::size_t write(char* data, std::size_t size, std::size_t count, void* body);

  const std::string baseUrl_;
  const bool verify_;
  // Steady-clock milliseconds after which transfers end; none while max.
  std::atomic<std::int64_t> dropAt_;
  quilrun::Mutex mutex_;
  std::vector<CURL*> idle_ GUARDED_BY(mutex_);
};

}  // namespace erpsim

#endif
