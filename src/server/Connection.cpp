/*
 * Creates and releases a Connection's libcurl resources. open makes an easy handle and the
 * one-entry header list every request on it sends, or logs and returns null when no handle can be
 * made. The destructor frees the two in the order the handle's use of the list requires.
 */
#include "server/Connection.h"

#include <curl/curl.h>

#include "diagnostics/LogRecord.h"

namespace quilrun {

static_assert(Connection::kErrorBufferSize == CURL_ERROR_SIZE, "libcurl's error buffer size");

std::unique_ptr<Connection> Connection::open() {
  CURL* handle = curl_easy_init();
  if (handle == nullptr) {
    QLOG("DataFileCache::getCurlHandle", 1, LogType::Fatal)
        << "No cURL handle available ('curl_easy_init' failed)" << std::endl;
    return nullptr;
  }
  // No charset is declared.
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
  return std::unique_ptr<Connection>(new Connection(handle, headers));
}

Connection::~Connection() {
  curl_easy_cleanup(handle_);
  // Only after the handle, which points to it.
  curl_slist_free_all(headers_);
}

}  // namespace quilrun
