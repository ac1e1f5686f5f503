#ifndef QUILRUN_HOST_SERVICES_H
#define QUILRUN_HOST_SERVICES_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "cache/DataCache.h"
#include "config/ConnectorSettings.h"
#include "functions/PatternCache.h"
#include "functions/ReportService.h"
#include "platform/Mutex.h"
#include "server/IWebServiceClient.h"

namespace quilrun {

// The one owner of what the report functions run on: the data cache (with
// its scanner thread), the web-service client, the report service on the two,
// the filters' compiled patterns and the connector settings last read. Each
// is created when first needed: the report functions need all of them, the
// filters only the client and the patterns. Everyday calls find them with a
// plain atomic load; creation and release happen under the mutex.
// Thread-safety: all operations may be called from any thread.
class Services {
 public:
  static constexpr std::int64_t kLogLevelReloadSeconds = 30;

  // The process's services, reached from the exports and the entry points.
  static Services& instance();

  Services() = default;
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The first steps of every report function: reloads the configuration
  // when due, creates the data cache and the client if needed, and returns
  // the report service on them. now receives the time read for the reload,
  // which the call then uses throughout.
  ReportService& reports(std::int64_t& now) EXCLUDES(mutex_);
  // The steps of the filters and the barcode image: the client is created
  // (the configuration read first) when there is none; no reload when due.
  void ensureWebService() EXCLUDES(mutex_);
  // The report service for the barcode image: the client as with
  // ensureWebService, and the data cache.
  ReportService& barcodeReports() EXCLUDES(mutex_);
  // The filters' compiled patterns, created at the first call.
  PatternCache& patternCache() EXCLUDES(mutex_);

  // Reads the log level and the connector settings from the configuration
  // file and applies them to the services there are.
  void reloadConfiguration() EXCLUDES(mutex_);
  // Destroys the services (the data cache stops and joins its scanner); the
  // next call creates them again. Called when the library is unloaded.
  void release() EXCLUDES(mutex_);
  // Replaces the client, for tests; returns the previous one.
  std::unique_ptr<IWebServiceClient> replaceWebService(std::unique_ptr<IWebServiceClient> client)
      EXCLUDES(mutex_);

 private:
  // The data cache, created (with its scanner started) at the first call.
  DataCache& dataCache() EXCLUDES(mutex_);
  // Creates the client if it does not exist yet.
  void webService() EXCLUDES(mutex_);
  // The report service on the data cache and the client, which both exist.
  ReportService& reportService() EXCLUDES(mutex_);
  void resetReportServiceLocked() REQUIRES(mutex_);

  Mutex mutex_;
  std::unique_ptr<DataCache> dataCacheOwner_ GUARDED_BY(mutex_);
  std::atomic<DataCache*> dataCache_{nullptr};
  std::unique_ptr<IWebServiceClient> clientOwner_ GUARDED_BY(mutex_);
  std::atomic<IWebServiceClient*> client_{nullptr};
  std::unique_ptr<ReportService> reportsOwner_ GUARDED_BY(mutex_);
  std::atomic<ReportService*> reports_{nullptr};
  std::unique_ptr<PatternCache> patternCacheOwner_ GUARDED_BY(mutex_);
  std::atomic<PatternCache*> patternCache_{nullptr};
  std::atomic<std::int64_t> lastReload_{0};
  // The connector settings last read, for services made later.
  ConnectorSettings settings_ GUARDED_BY(mutex_);
};

}  // namespace quilrun

#endif
