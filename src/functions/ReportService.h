#ifndef QUILRUN_FUNCTIONS_REPORTSERVICE_H
#define QUILRUN_FUNCTIONS_REPORTSERVICE_H

#include <optional>
#include <string>

#include "cache/DataCache.h"
#include "platform/Clock.h"
#include "server/Answer.h"
#include "server/IWebServiceClient.h"

namespace quilrun {

// The report functions behind the exports, on a cache registry and a
// web-service client it does not own. Each function runs the same frame:
// look the value up in the data file's cache; on a miss ask the web service,
// store what it said (a value, or its definitive "there is none", which is
// remembered for as long as a value would be) and answer with the value or
// the function's fallback. Every function returns the whole answer; the
// caller writes it into the report's buffer. Inputs are never null.
// Thread-safety: all functions may be called from any thread at once.
class ReportService {
 public:
  // As the now of a call: read the clock. The exports pass the time they
  // read already, so that a call reads the clock once.
  static constexpr std::int64_t kReadClock = DataFileCache::kReadClock;

  ReportService(DataCache& dataCache, IWebServiceClient& client, Clock& clock);

  ReportService(const ReportService&) = delete;
  ReportService& operator=(const ReportService&) = delete;

  // Image and file URLs; empty when the server has none.
  std::string getCompanyLogo(const char* dataFile, std::int64_t now = kReadClock);
  std::string getSensitivityImage(const char* dataFile, int height, int width,
                                  std::int64_t now = kReadClock);
  std::string getApplicationImage(const char* dataFile, const char* guid,
                                  std::int64_t now = kReadClock);
  std::string getEnumImage(const char* dataFile, const char* domain, int value,
                           std::int64_t now = kReadClock);
  std::string getAdditionalFile(const char* dataFile, const char* package, const char* module,
                                const char* file, std::int64_t now = kReadClock);
  // Asks the server every time; never cached.
  std::string getBarcodeImage(const char* dataFile, const char* value, const char* parameters);

  // Report texts: getText always asks the server, getCachedText caches; 0 is no text.
  std::string getText(const char* dataFile, long long textNumber);
  std::string getCachedText(const char* dataFile, long long textNumber,
                            std::int64_t now = kReadClock);
  // The variant of labelCode that fits length and height, or labelCode itself.
  std::string getLabel(const char* dataFile, const char* labelCode, int length, int height,
                       std::int64_t now = kReadClock);
  // The message for messageCode, or messageCode itself.
  std::string getMessage(const char* dataFile, const char* messageCode,
                         std::int64_t now = kReadClock);

  // A property of the report run, or empty.
  std::string getProperty(const char* dataFile, const char* name, std::int64_t now = kReadClock);
  // The company number with as many digits (3 or 4) as the current company
  // number has, else printed plain. resultSize: the caller's buffer size,
  // for the log line that shows what the caller receives.
  std::string formatCompany(const char* dataFile, int company, int resultSize,
                            std::int64_t now = kReadClock);
  // The amount through the display format of formatCode and currency; without
  // one "** %.2f **" of the amount; "!"s when it does not fit the format or
  // resultSize - 1 characters.
  std::string formatAmount(const char* dataFile, const char* formatCode, const char* currency,
                           double amount, int resultSize, std::int64_t now = kReadClock);

 private:
  // One report function's call: its name for the log and its data file.
  struct Call {
    const char* function;
    const char* dataFile;
  };

  // The frame of the cached functions: find(cache) gives what the data
  // file's cache holds (nothing: not asked yet; "": the server's remembered
  // "there is none"; else the value); on nothing, notCachedLine is logged,
  // ask(cache) asks the server and store(cache, value) stores its value, or
  // "" for its definitive "there is none". A miss is logged with
  // describeMiss(): an error when learnt now, at level 4 when remembered.
  // Returns the value, or nothing on a miss.
  template <typename Find, typename Ask, typename Store, typename Describe>
  std::optional<std::string> cachedOrAsked(const Call& call, const char* notCachedLine, Find find,
                                           Ask ask, Store store, Describe describeMiss);

  // Logs whether the data file's cache exists and, when it does, runs
  // lookup(cache) on it. Returns whether it exists.
  template <typename Lookup>
  bool lookUp(const Call& call, Lookup lookup);
  static void logCacheState(const Call& call, bool exists);
  // A cache to store into: cache, or a renewed one (null after logging).
  DataCache::CachePointer storeCache(const Call& call, DataCache::CachePointer cache);
  // What a function's own lookup of the data file's cache found of a
  // property it needs, so that the property costs no second lookup.
  struct LookedUp {
    bool cacheExists = false;
    DataFileCache::PropertyLookup property;
  };

  // The property's value: the cache's (or lookedUp's, when given), or from
  // the whole map the server sends; nothing (after logging) when there is none.
  std::optional<std::string> propertyValue(const char* dataFile, const char* name, std::int64_t now,
                                           const LookedUp* lookedUp = nullptr);
  // now, or the clock's time when it is kReadClock.
  std::int64_t timeOf(std::int64_t now) { return now != kReadClock ? now : clock_.nowSeconds(); }
  // The URL functions' frame: the cached or asked URL, logged and returned.
  template <typename Find, typename Ask, typename Store, typename Describe>
  std::string url(const Call& call, Find find, Ask ask, Store store, Describe describeMiss);

  DataCache& dataCache_;
  IWebServiceClient& client_;
  Clock& clock_;
};

}  // namespace quilrun

#endif
