#ifndef QUILRUN_SERVER_WEBSERVICECLIENT_H
#define QUILRUN_SERVER_WEBSERVICECLIENT_H

#include <initializer_list>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "config/ConnectorSettings.h"
#include "platform/Mutex.h"
#include "server/ConnectionPool.h"
#include "server/CurlHelper.h"
#include "server/IWebServiceClient.h"
#include "server/PostResult.h"

namespace quilrun {

// The client of the ERP web service: image and file URLs through "store",
// the data file's properties through "properties", and four remote calls of
// the server-side library through "call" (currency formats, label variants,
// messages, report texts), which take the language and company from the data
// file's properties, fetching them first when the cache has none. Requests
// go out on connections of its pool (one per data file, a bounded number in
// all). After a transfer of a data file timed out, that data file's requests
// are not sent for 30 s: they fail at once, each with a line saying so.
// Thread-safety: calls may run at once from any thread.
class WebServiceClient final : public IWebServiceClient {
 public:
  // Seconds for which a data file's requests are not sent after one timed out.
  static constexpr std::int64_t kHoldSeconds = 30;

  explicit WebServiceClient(std::unique_ptr<CurlHelper> curlHelper);

  void configure(const ConnectorSettings& settings) override EXCLUDES(settingsMutex_);
  void closeIdleConnections() override;
  // The connections open now, for tests and checks.
  std::size_t openConnections() const { return pool_.openCount(); }

  Answer getCompanyLogo(DataFileCache& cache) override;
  std::optional<StringMap> getProperties(DataFileCache& cache) override;
  Answer getAdditionalFile(DataFileCache& cache, const char* package, const char* module,
                           const char* name) override;
  Answer getEnumImage(DataFileCache& cache, const char* domain, int value) override;
  Answer getApplicationImage(DataFileCache& cache, const char* guid) override;
  Answer getSensitivityImage(DataFileCache& cache, int height, int width) override;
  std::optional<std::vector<LabelData>> getLabel(DataFileCache& cache,
                                                 const char* labelCode) override;
  Answer getMessage(DataFileCache& cache, const char* messageCode) override;
  Answer getText(DataFileCache& cache, long long textNumber) override;
  Answer getBarcodeImage(DataFileCache& cache, const char* value, const char* parameters) override;
  bool getCurrencyFormats(DataFileCache& cache) override;

  // The shared end of the URL operations: reads the reply of post into
  // document and returns its URL; status 0 is the server's "there is none".
  static Answer extractUrlFromResult(const PostResult& post, pugi::xml_document& document);

 private:
  // Posts an imageRequest and returns the URL of the reply.
  Answer requestUrl(DataFileCache& cache, const std::string& request);
  // Sets each wanted string to the data file's property of that name (""
  // when it has none), read from the cache's properties or, when the cache
  // holds none, from the server's (then stored in the cache); false (all
  // "") when they cannot be had. The cache's map is not copied when it
  // holds the first wanted property. REQUIRES: wanted is not empty.
  bool propertiesOf(DataFileCache& cache,
                    std::initializer_list<std::pair<const char*, std::string*>> wanted);
  // Posts a remote call; true when the reply was read into its parameters.
  bool perform(DataFileCache& cache, class VarnDLLCall& call);
  // Posts request to servicePath of cache's web service on the data file's
  // connection, unless its requests are held after a time-out or no
  // connection comes free in time; holds them when this transfer times out.
  PostResult postRequest(DataFileCache& cache, const char* servicePath, const std::string& request)
      EXCLUDES(settingsMutex_);
  // Logs why a held request is not sent; true when requests are held now.
  static bool held(const DataFileCache& cache, std::int64_t now);
  ConnectorSettings settings() const EXCLUDES(settingsMutex_);

  std::unique_ptr<CurlHelper> curlHelper_;
  ConnectionPool pool_;
  mutable Mutex settingsMutex_;
  ConnectorSettings settings_ GUARDED_BY(settingsMutex_);
};

}  // namespace quilrun

#endif
