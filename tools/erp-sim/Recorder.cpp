/*
 * Forwards each store, properties or call POST that reaches the listener to the upstream client
 * and copies the upstream status, body and content type into the response, or a 502 with the
 * reason when nothing came back. After the response is filled, the exchange goes to the recording,
 * which also counts the failures.
 */
#include "Recorder.h"

#include <optional>

namespace erpsim {

namespace {

std::optional<std::string> header(const httplib::Request& request, const char* name) {
  if (!request.has_header(name)) return std::nullopt;
  return request.get_header_value(name);
}

// The request's Cookie headers as one, as a client sends them.
std::optional<std::string> cookie(const httplib::Request& request) {
  // Several Cookie headers are folded into one value: "a=1" and "b=2" become "a=1; b=2".
  const std::size_t count = request.get_header_value_count("Cookie");
  if (count == 0) return std::nullopt;
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) joined += "; ";
    joined += request.get_header_value("Cookie", i);
  }
  return joined;
}

}  // namespace

Recorder::Recorder(const CommandLine& options, Recording& recording)
    : recording_(recording),
      upstream_(options.upstream(), options.verify()),
      listener_(options, [] {}) {
  listener_.server().Post(std::string(Listener::basePath) + "/(store|properties|call)",
                          [this](const httplib::Request& request, httplib::Response& response) {
                            forward(request.matches[1], request, response);
                          });
}

void Recorder::stop() {
  // The upstream is told to drop lingering requests before the listener is stopped, so that
  // stopping waits at most about stopGraceMs for them.
  upstream_.dropAfter(stopGraceMs);
  listener_.stop();
}

void Recorder::forward(const std::string& endpoint, const httplib::Request& request,
                       httplib::Response& response) {
  UpstreamClient::Headers headers;
  headers.cookie = cookie(request);
  headers.userAgent = header(request, "User-Agent");
  headers.contentType = header(request, "Content-Type");
  const UpstreamReply reply = upstream_.post(endpoint, request.body, headers);
  if (reply.received) {
    response.status = static_cast<int>(reply.status);
    response.body = reply.body;
    if (!reply.contentType.empty()) response.set_header("Content-Type", reply.contentType);
  } else {
    response.status = 502;
    response.set_content("erp-sim record: no reply from the web service: " + reply.error + "\n",
                         "text/plain");
  }
  // This runs for failed exchanges too, so the recording can count and describe them.
  recording_.learn(endpoint, request.body, reply);
}

}  // namespace erpsim
