#ifndef QUILRUN_SERVER_CONNECTION_H
#define QUILRUN_SERVER_CONNECTION_H

#include <memory>
#include <optional>

#include "config/ConnectorSettings.h"

typedef void CURL;
struct curl_slist;

namespace quilrun {

// One web-service connection: a libcurl easy handle, which keeps its live
// connection (a socket, and libcurl's own pair of sockets for waking a
// transfer) open from one request to the next. Closing it closes them all.
// The handle keeps its lasting options (those that are the same for every
// request: the transport's own, and those the settings give) from one
// request to the next; the connection remembers which settings they were
// set for, so that they are set again when the settings change, and holds
// what those options point to (the header list, the error buffer).
// Thread-safety: used by one transfer at a time (the ConnectionPool sees to
// that).
class Connection {
 public:
  // Bytes of the buffer libcurl writes a failed transfer's words into
  // (CURL_ERROR_SIZE).
  static constexpr int kErrorBufferSize = 256;

  // A new connection, or null when libcurl cannot make a handle (logged).
  static std::unique_ptr<Connection> open();
  // Closes the handle with everything it holds open.
  ~Connection();

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  CURL* handle() const { return handle_; }

  // The header list every request on this connection sends
  // ("Content-Type: text/xml"); lives as long as the connection.
  curl_slist* headers() const { return headers_; }
  // libcurl's words on the last failed transfer, once the handle's error
  // buffer is set to it; lives as long as the connection.
  char* errorBuffer() { return error_; }

  // True when the lasting options were set for settings (equal ones), so
  // that a request needs only its own options.
  bool isConfiguredFor(const ConnectorSettings& settings) const {
    return configuredFor_.has_value() && *configuredFor_ == settings;
  }
  // Records that the lasting options were (re)set for settings.
  void setConfiguredFor(const ConnectorSettings& settings) {
    configuredFor_ = settings;
    ++configurations_;
  }
  // How many times the lasting options were set, for tests.
  int configurations() const { return configurations_; }

 private:
  Connection(CURL* handle, curl_slist* headers) : handle_(handle), headers_(headers) {}

  CURL* const handle_;
  curl_slist* const headers_;
  char error_[kErrorBufferSize] = "";
  std::optional<ConnectorSettings> configuredFor_;
  int configurations_ = 0;
};

}  // namespace quilrun

#endif
