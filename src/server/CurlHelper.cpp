/*
 * Carries one XML POST over a lent libcurl handle. postXmlRequest builds the URL and cookie from
 * the session, sets the lasting options only when the connection was configured for other
 * settings, then sets the request's own options and performs the transfer. The reply arrives
 * through writeMemoryCallback into a Reply on postXmlRequest's stack, whose ResponseBuffer holds
 * the size limit; the write target is cleared afterwards so the handle keeps no pointer to it. A
 * failure becomes an error text and log lines, a completed transfer becomes the body and HTTP
 * status in the PostResult.
 */
#include "server/CurlHelper.h"

#include <curl/curl.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "diagnostics/LogRecord.h"
#include "server/RawXml.h"

namespace quilrun {

namespace {
const char* const kPost = "CurlHelper::postXmlRequest";
// The schemes a web-service URL may use.
const char* const kProtocols = "http,https";
}  // namespace

std::size_t CurlHelper::writeMemoryCallback(char* data, std::size_t size, std::size_t count,
                                            void* userData) {
  Reply& reply = *static_cast<Reply*>(userData);
  // libcurl passes size as 1 for body data, so bytes is the chunk's length; returning any other
  // count makes libcurl abort the transfer with a write error.
  const std::size_t bytes = size * count;
  try {
    if (!reply.started) {
      reply.started = true;
      // A reply that announces its length is received into one block.
      curl_off_t announced = -1;
      // announced stays -1 when the reply gives no length.
      curl_easy_getinfo(reply.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      reply.buffer.expect(announced);
    }
    if (!reply.buffer.append(data, bytes)) {
      reply.tooLarge = true;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    // An exception must not pass into libcurl's C code, so running out of memory becomes a 0
    // return that aborts the transfer.
    QLOG("writeMemoryCallback", 1, LogType::Error)
        << "Out of memory when reading the POST response" << std::endl;
    return 0;
  }
  return bytes;
}

std::string CurlHelper::loggedBody(const std::string& body) {
  // A 3,145,728-byte body is logged as its first 1,048,576 bytes followed by "\n[cut at 1048576 of
  // 3145728 bytes]".
  if (body.size() <= kLoggedBodyLimit) return body;
  return body.substr(0, kLoggedBodyLimit) + "\n[cut at " + std::to_string(kLoggedBodyLimit) +
         " of " + std::to_string(body.size()) + " bytes]";
}

void CurlHelper::setLastingOptions(Connection& connection, const ConnectorSettings& settings) {
  CURL* const handle = connection.handle();
  // The reset drops every option of earlier settings, such as a CAINFO file the new settings no
  // longer name, while the handle's live connection stays open.
  curl_easy_reset(handle);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, settings.verifyCertificates ? 1L : 0L);
  // 2 makes libcurl check that the certificate names the host being contacted.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, settings.verifyCertificates ? 2L : 0L);
  if (settings.verifyCertificates && !settings.certificateFile.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, settings.certificateFile.c_str());
  }
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, connection.headers());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlHelper::writeMemoryCallback);
  // Bounds: the schemes spoken, the time to connect and for the whole
  // transfer, the reply's size, one live connection kept by the handle, and
  // no signals (time limits from any thread).
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeout));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(settings.requestTimeout));
  // libcurl refuses a reply whose announced length passes this limit (CURLE_FILESIZE_EXCEEDED);
  // the Reply's buffer holds the same limit as the data arrives.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(settings.maxReplyBytes()));
  curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // libcurl empties it at the start of every transfer.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, connection.errorBuffer());
  connection.setConfiguredFor(settings);
}

PostResult CurlHelper::postXmlRequest(const Session& session, Connection* connection,
                                      const char* servicePath, const std::string& request,
                                      const ConnectorSettings& settings) {
  PostResult result;
  if (session.getWebserviceURL().empty()) {
    QLOG(kPost, 1, LogType::Error) << "Cannot POST request; web service URL is missing"
                                   << std::endl;
    return result;
  }
  if (connection == nullptr) return result;
  CURL* const handle = connection->handle();
  const std::string& body = request;
  std::string url = session.getWebserviceURL();
  url += '/';
  if (servicePath != nullptr) url += servicePath;
  std::string cookie = "JSESSIONID=";
  cookie += session.getJsessionId();
  Reply reply(handle, settings.maxReplyBytes());

  // Only the first request and a change of settings pay for the reset and the full set of options.
  if (!connection->isConfiguredFor(settings)) setLastingOptions(*connection, settings);
  // The request's own options; libcurl copies URL and cookie, the body
  // stays the caller's until the transfer ends.
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  // The explicit size keeps libcurl from measuring the body with strlen.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(handle, CURLOPT_COOKIE, cookie.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);

  QLOG(kPost, 5, LogType::Debug) << "Posting request to " << url << LogRecord::verbatim("\n")
                                 << LogRecord::verbatim(loggedBody(body)) << std::endl;
  const CURLcode code = curl_easy_perform(handle);
  // The reply lives on this stack only.
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
  const char* const error = connection->errorBuffer();
  if (code != CURLE_OK) {
    // The error buffer's detail is preferred; when libcurl left it empty, the generic text for the
    // code is used.
    result.error = error[0] != '\0' ? error : curl_easy_strerror(code);
    result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    QLOG(kPost, 1, LogType::Error) << "Request failed with error: " << curl_easy_strerror(code)
                                   << std::endl;
    // tooLarge marks the buffer's own refusal, which libcurl sees as a write error;
    // CURLE_FILESIZE_EXCEEDED means the announced length alone passed the limit.
    if (reply.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      QLOG(kPost, 1, LogType::Error)
          << "Reply abandoned: larger than MaxReplyMB = " << settings.maxReplyMB << " MiB ("
          << reply.buffer.size() << " bytes received"
          << (reply.tooLarge ? "" : "; its Content-Length announces more") << ")" << std::endl;
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
      QLOG(kPost, 1, LogType::Error) << "Web service URL '" << url
                                     << "' refused: only http and https are used" << std::endl;
    } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE) {
      QLOG(kPost, 1, LogType::Error)
          << "The web service's certificate was refused (VerifyCertificates = 1"
          << (settings.certificateFile.empty() ? "" : ", CertificateFile = " + settings.certificateFile)
          << "): " << result.error << std::endl;
    }
  } else {
    std::string text = reply.buffer.take();
    QLOG(kPost, 5, LogType::Debug) << "Received response:" << LogRecord::verbatim("\n")
                                   << LogRecord::verbatim(loggedBody(text)) << std::endl;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    result.statusCode = status;
    if (status != 200) {
      QLOG(kPost, 2, LogType::Warning) << "Response does not have status 200 (\"OK\"), but "
                                       << status << std::endl;
    }
    // Any HTTP status counts as a completed transfer; statusCode carries it for the caller to
    // judge.
    result.success = true;
    // A reply with an embedded NUL byte is handed back up to that byte.
    text.resize(std::strlen(text.c_str()));
    result.body = std::move(text);
  }
  return result;
}

}  // namespace quilrun
