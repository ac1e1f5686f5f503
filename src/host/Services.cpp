/*
 * Creates, reconfigures and destroys the process-wide services the exports run on. Each accessor
 * uses double-checked locking: an acquire load of an atomic raw pointer returns at once when set;
 * otherwise it takes mutex_, checks again, builds the object into its owning unique_ptr and
 * publishes the pointer with a release store. reports() orders the work: timed reload, data cache,
 * client, then the report service built on those two. release() clears the pointers under the lock
 * and destroys the objects after leaving it.
 */
#include "host/Services.h"

#include <utility>

#include "config/QuillonUtils.h"
#include "diagnostics/LogRecord.h"
#include "platform/Clock.h"
#include "platform/NoDestructor.h"
#include "server/CurlHelper.h"
#include "server/WebServiceClient.h"

namespace quilrun {

Services& Services::instance() {
  static NoDestructor<Services> services;
  return services.get();
}

DataCache& Services::dataCache() {
  QLOG("ToolsFunctions::initDataCache", 5, LogType::Debug) << "Get data cache" << std::endl;
  DataCache* cache = dataCache_.load(std::memory_order_acquire);
  if (cache != nullptr) return *cache;
  MutexLock lock(&mutex_);
  // Checked again under the lock: another thread may have created the cache while this one waited.
  cache = dataCache_.load(std::memory_order_acquire);
  if (cache != nullptr) return *cache;
  QLOG("ToolsFunctions::initDataCache", 4, LogType::Info) << "Reset data cache" << std::endl;
  dataCacheOwner_ = std::make_unique<DataCache>();
  dataCacheOwner_->setMaxDataFiles(settings_.maxDataFiles);
  // Every time the scanner wakes, the client closes its idle connections.
  dataCacheOwner_->setScanStep([this] {
    // This runs on the scanner thread, so it takes mutex_ before reading clientOwner_, which
    // replaceWebService and release change under that lock.
    MutexLock held(&mutex_);
    if (clientOwner_) clientOwner_->closeIdleConnections();
  });
  dataCacheOwner_->startScannerThread();
  // Published only after the cache is configured and its scanner started, so a thread that finds
  // the pointer through the acquire load sees it complete.
  dataCache_.store(dataCacheOwner_.get(), std::memory_order_release);
  return *dataCacheOwner_;
}

void Services::webService() {
  QLOG("ToolsFunctions::initWebService", 5, LogType::Debug)
      << "Get web service client" << std::endl;
  if (client_.load(std::memory_order_acquire) != nullptr) return;
  MutexLock lock(&mutex_);
  if (client_.load(std::memory_order_acquire) != nullptr) return;
  QLOG("ToolsFunctions::initWebService", 4, LogType::Info)
      << "Reset web service client" << std::endl;
  clientOwner_ = std::make_unique<WebServiceClient>(std::make_unique<CurlHelper>());
  clientOwner_->configure(settings_);
  client_.store(clientOwner_.get(), std::memory_order_release);
}

ReportService& Services::reportService() {
  ReportService* reports = reports_.load(std::memory_order_acquire);
  if (reports != nullptr) return *reports;
  MutexLock lock(&mutex_);
  if (!reportsOwner_) {
    // Dereferences both owners unchecked: callers must have run dataCache() and webService()
    // first, as reports() and barcodeReports() do.
    reportsOwner_ =
        std::make_unique<ReportService>(*dataCacheOwner_, *clientOwner_, Clock::current());
    reports_.store(reportsOwner_.get(), std::memory_order_release);
  }
  return *reportsOwner_;
}

void Services::resetReportServiceLocked() {
  // The pointer is cleared before the object goes, so later calls take the slow path and build a
  // new service on the current client.
  reports_.store(nullptr, std::memory_order_release);
  reportsOwner_.reset();
}

ReportService& Services::reports(std::int64_t& now) {
  now = Clock::current().nowSeconds();
  // With the 30-second interval: last 1000 and now 1031 pass (1031 > 1030), and the thread whose
  // compare-exchange turns 1000 into 1031 reloads while a concurrent one fails and skips; now 1030
  // does not pass; last 0 always does.
  std::int64_t last = lastReload_.load();
  // One thread reloads; the others go on with the level they have.
  if ((last == 0 || now > last + kLogLevelReloadSeconds) &&
      lastReload_.compare_exchange_strong(last, now)) {
    reloadConfiguration();
  }
  // The report service exists only while its data cache and client do; when
  // it does and the level-5 lines of the checks are not written, the checks
  // have nothing to do.
  ReportService* ready = reports_.load(std::memory_order_acquire);
  if (ready != nullptr && !logEnabled(5)) return *ready;
  dataCache();
  webService();
  return reportService();
}

void Services::ensureWebService() {
  if (client_.load(std::memory_order_acquire) == nullptr) {
    reloadConfiguration();
    webService();
  }
}

ReportService& Services::barcodeReports() {
  ensureWebService();
  dataCache();
  return reportService();
}

PatternCache& Services::patternCache() {
  PatternCache* cache = patternCache_.load(std::memory_order_acquire);
  if (cache != nullptr) return *cache;
  MutexLock lock(&mutex_);
  if (!patternCacheOwner_) {
    patternCacheOwner_ = std::make_unique<PatternCache>();
    patternCache_.store(patternCacheOwner_.get(), std::memory_order_release);
  }
  return *patternCacheOwner_;
}

void Services::reloadConfiguration() {
  reloadLogLevel();
  // The file is read before the lock is taken, so file I/O never holds up the scanner step or the
  // creation of services.
  const ConnectorSettings settings = ConnectorSettings::read(QuillonUtils::getConfigFileName());
  MutexLock lock(&mutex_);
  settings_ = settings;
  if (dataCacheOwner_) dataCacheOwner_->setMaxDataFiles(settings.maxDataFiles);
  if (clientOwner_) clientOwner_->configure(settings);
}

std::unique_ptr<IWebServiceClient> Services::replaceWebService(
    std::unique_ptr<IWebServiceClient> client) {
  MutexLock lock(&mutex_);
  if (client) client->configure(settings_);
  // The report service was built on the old client, so it is dropped and rebuilt on the new one at
  // the next call.
  resetReportServiceLocked();
  std::swap(clientOwner_, client);
  client_.store(clientOwner_.get(), std::memory_order_release);
  return client;
}

void Services::release() {
  std::unique_ptr<ReportService> reports;
  std::unique_ptr<DataCache> dataCache;
  std::unique_ptr<IWebServiceClient> client;
  std::unique_ptr<PatternCache> patterns;
  {
    MutexLock lock(&mutex_);
    reports_.store(nullptr, std::memory_order_release);
    dataCache_.store(nullptr, std::memory_order_release);
    client_.store(nullptr, std::memory_order_release);
    patternCache_.store(nullptr, std::memory_order_release);
    reports = std::move(reportsOwner_);
    dataCache = std::move(dataCacheOwner_);
    client = std::move(clientOwner_);
    patterns = std::move(patternCacheOwner_);
  }
  // Outside the lock: destroying the data cache waits for its scanner, whose
  // step takes the lock.
  reports.reset();
  dataCache.reset();
  client.reset();
  patterns.reset();
  // Zeroed so that the first reports() after a release rereads the configuration.
  lastReload_.store(0);
  MutexLock lock(&mutex_);
  settings_ = ConnectorSettings();
}

}  // namespace quilrun
