/*
 * Sends each post through a pooled libcurl easy handle. acquire takes an idle handle or makes a
 * new one, and post sets the handle up afresh for the call. post then runs the transfer and turns
 * the result into an UpstreamReply, and release puts the handle back under the mutex. Two static
 * callbacks take part in every transfer: write collects the body up to maxReplyBytes, and progress
 * ends the transfer once the shared drop time set by dropAfter has passed.
 */
#include "UpstreamClient.h"

#include <chrono>
#include <limits>
#include <memory>

namespace erpsim {

namespace {

// The steady clock is used so that a drop time is not moved by changes to the wall clock.
std::int64_t steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

// Adds one header line. When libcurl cannot add it, the list stays as it was and the line is left
// out.
void append(HeaderList& list, const std::string& line) {
  curl_slist* longer = curl_slist_append(list.get(), line.c_str());
  if (longer != nullptr) {
    // The returned head is usually the pointer already held, so releasing first keeps reset from
    // freeing the list that is still in use.
    list.release();
    list.reset(longer);
  }
}

}  // namespace

UpstreamClient::UpstreamClient(std::string baseUrl, bool verify)
    : baseUrl_(std::move(baseUrl)),
      verify_(verify),
      dropAt_(std::numeric_limits<std::int64_t>::max()) {}

UpstreamClient::~UpstreamClient() {
  quilrun::MutexLock lock(&mutex_);
  for (CURL* handle : idle_) curl_easy_cleanup(handle);
}

// The lock covers only the pool, and a new handle is made outside it. The handle released last is
// the first taken again.
CURL* UpstreamClient::acquire() {
  {
    quilrun::MutexLock lock(&mutex_);
    if (!idle_.empty()) {
      CURL* handle = idle_.back();
      idle_.pop_back();
      return handle;
    }
  }
  return curl_easy_init();
}

void UpstreamClient::release(CURL* handle) {
  quilrun::MutexLock lock(&mutex_);
  idle_.push_back(handle);
}

int UpstreamClient::progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* client = static_cast<const UpstreamClient*>(self);
  // A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. While dropAt_
  // is max this never happens; after dropAfter(5000) at 1000 ms, transfers end from 6000 ms on.
  return steadyMilliseconds() >= client->dropAt_.load() ? 1 : 0;
}

std::size_t UpstreamClient::write(char* data, std::size_t size, std::size_t count, void* body) {
  auto* text = static_cast<std::string*>(body);
  const std::size_t bytes = size * count;
  // Returning anything but bytes makes libcurl fail with CURLE_WRITE_ERROR. With 60 MiB already
  // held, a 5 MiB chunk is refused because 65 MiB exceeds the 64 MiB limit.
  if (text->size() + bytes > maxReplyBytes) return 0;
  text->append(data, bytes);
  return bytes;
}

void UpstreamClient::dropAfter(int ms) { dropAt_ = steadyMilliseconds() + ms; }

UpstreamReply UpstreamClient::post(const std::string& endpoint, const std::string& body,
                                   const Headers& headers) {
  UpstreamReply reply;
  CURL* handle = acquire();
  if (handle == nullptr) {
    reply.error = "cannot create a libcurl handle";
    return reply;
  }
  // The library sends no content type of its own; without this libcurl would
  // add a form type when the caller sent none.
  HeaderList list;
  append(list, headers.contentType ? "Content-Type: " + *headers.contentType : "Content-Type:");
  if (headers.cookie) append(list, "Cookie: " + *headers.cookie);

  const std::string url = baseUrl_ + "/" + endpoint;
  char error[CURL_ERROR_SIZE] = "";
  // Clears the options of the handle's previous post while keeping its open connections for reuse.
  curl_easy_reset(handle);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, since several threads may post at once.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify_ ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, verify_ ? 2L : 0L);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  // libcurl reads the body in place, so body must stay unchanged until curl_easy_perform returns.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list.get());
  if (headers.userAgent) curl_easy_setopt(handle, CURLOPT_USERAGENT, headers.userAgent->c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &UpstreamClient::write);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
  // The transfer-info callback is only called while progress reporting is on.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &UpstreamClient::progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

  const CURLcode result = curl_easy_perform(handle);
  if (result == CURLE_OK) {
    reply.received = true;
    // The content type string belongs to the handle, so it is copied into reply before the handle
    // is reset or reused.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    const char* type = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
    if (type != nullptr) reply.contentType = type;
  } else if (result == CURLE_WRITE_ERROR) {
    // maxReplyBytes >> 20 turns the byte limit into MiB: 64.
    reply.error = "the reply is larger than " + std::to_string(maxReplyBytes >> 20) + " MiB";
  } else if (result == CURLE_ABORTED_BY_CALLBACK) {
    reply.error = "dropped at the end of the recording";
  } else {
    reply.error = error[0] != '\0' ? error : curl_easy_strerror(result);
  }
  // Options point at this call's strings; none may outlive it.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  release(handle);
  // A failed transfer may have written part of a body. It is dropped so that only a received reply
  // carries one.
  if (!reply.received) reply.body.clear();
  return reply;
}

}  // namespace erpsim
