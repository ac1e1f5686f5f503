#ifndef QUILRUN_CACHE_DATAFILECACHE_H
#define QUILRUN_CACHE_DATAFILECACHE_H

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/CacheEntry.h"
#include "cache/DisplayFormatPlan.h"
#include "cache/FormatData.h"
#include "cache/ImageData.h"
#include "cache/KeyedList.h"
#include "cache/LabelData.h"
#include "cache/LabelList.h"
#include "cache/ReadMostlyMutex.h"
#include "cache/RecordMaps.h"
#include "cache/Session.h"
#include "platform/Mutex.h"

namespace quilrun {

// Everything the library keeps for one report run, identified by its data
// file name: the session read from the data file (session identifier and
// web-service URL) and ten stores of values fetched from the server. Every
// store expires 300 s after its last read, except the properties, which
// never expire; an expired store counts as absent until the next set or add
// replaces it. The connection that carries the data file's requests is not
// the cache's: connections come from the web-service client's pool.
//
// Every store operation (get, set, add, find) first touches the cache
// (records its use and clears the marked-old flag). Lookups take the time
// of the call when the caller has it. Lookups copy the answer
// out, so nothing handed out points into the cache.
// Thread-safety: all operations may be called from any thread; each store
// has its own reader-writer lock, held for the duration of one operation on
// it (shared by lookups, alone by changes). The session never changes.
class DataFileCache {
 public:
  static constexpr double kLifetime = 300.0;
  static constexpr const char* kDefaultSessionId = "0";
  static constexpr const char* kDefaultWebserviceURL = "http://localhost:8312/svcgw";
  // As the now of a lookup: read the clock. A report call that has read the
  // time already passes it, so that one call reads the clock once.
  static constexpr std::int64_t kReadClock = INT64_MIN;
  // The property that holds the current company's number.
  static constexpr const char* kCompanyNumber = "CompanyNumber";

  // Why and until when the web service is not asked for this data file.
  struct RequestHold {
    std::int64_t until = 0;  // seconds since the epoch; 0: not held
    std::string reason;
  };

  // What the label store says of a code and a space: whether the code's
  // variants (maybe none) are held, and the text of the one that fits.
  struct LabelChoice {
    bool known = false;
    std::optional<std::string> text;
  };

  // What the property store says of a name: whether the properties are held
  // (then a name they lack has no value), and the value.
  struct PropertyLookup {
    bool known = false;
    std::optional<std::string> value;
  };

  // A cache for dataFileName; reads the data file's session unless the name
  // is null (then the cache has no name and no session strings).
  explicit DataFileCache(const char* dataFileName);
  // A cache for a session already read.
  explicit DataFileCache(Session session);
  ~DataFileCache();

  DataFileCache(const DataFileCache&) = delete;
  DataFileCache& operator=(const DataFileCache&) = delete;

  // Reads the session of dataFileName from its data file in the data share;
  // the defaults (session "0", the local web-service URL) stand in for what
  // the file does not give, and the session is incomplete when the file
  // could not be read or parsed. Logs each step.
  static Session readExtraData(const std::string& dataFileName);

  // Session (fixed at construction; these do not touch the cache).
  const Session& getSession() const { return session_; }
  bool hasDataFileName() const { return session_.hasDataFileName(); }
  const std::string& getDataFileName() const { return session_.getDataFileName(); }
  const std::string& getJsessionId() const { return session_.getJsessionId(); }
  const std::string& getWebserviceURL() const { return session_.getWebserviceURL(); }

  // The data file's path in the data share: <share>/Talmxmlfiles/<name>-i.
  static std::string dataFilePath(const std::string& dataShare, char separator,
                                  const std::string& dataFileName);

  // After a transfer timed out, the web service is not asked for this data
  // file until then; a later hold replaces an earlier one.
  void holdRequests(std::int64_t until, std::string reason) EXCLUDES(holdMutex_);
  RequestHold getRequestHold() const EXCLUDES(holdMutex_);

  // Use bookkeeping for the registry.
  std::int64_t getLastUsed() const { return lastUsed_.load(); }
  void markAsOld() { markedOld_.store(true); }
  bool isMarkedAsOld() const { return markedOld_.load(); }

  // Company logo.
  std::optional<std::string> getCompanyLogo(std::int64_t now = kReadClock);
  void setCompanyLogo(const char* url);

  // Label variants of all codes.
  // Adds to a valid label store, or makes the variants the new store.
  void addLabelVariants(std::vector<LabelData> variants);
  // The same for the server's answer for code: code is known afterwards,
  // even when the answer holds no variants.
  void addLabelVariants(const char* code, std::vector<LabelData> variants);
  // True when the label store is present and valid (restarting its idle time).
  bool hasLabels(std::int64_t now = kReadClock);
  // The text of the best-fitting variant (see LabelList::find).
  std::optional<std::string> findLabel(const char* code, int length, int height);
  // The same, telling an unknown code from a known one that has no variant
  // for the space.
  LabelChoice chooseLabel(const char* code, int length, int height, std::int64_t now = kReadClock);

  // Sensitivity images, by height and width.
  void addSensitivityImage(ImageData image);
  std::optional<std::string> findSensitivityImage(int height, int width,
                                                  std::int64_t now = kReadClock);

  // Application images, by GUID.
  void addApplicationImage(ImageData image);
  std::optional<std::string> findApplicationImage(const char* guid, std::int64_t now = kReadClock);

  // Enum images, by domain and value.
  void addEnumImage(ImageData image);
  std::optional<std::string> findEnumImage(const char* domain, int value,
                                           std::int64_t now = kReadClock);

  // Additional files, by package, module and file name.
  void addAdditionalFile(ImageData file);
  std::optional<std::string> findAdditionalFile(const char* package, const char* module,
                                                const char* name, std::int64_t now = kReadClock);

  // Properties (never expire).
  std::optional<StringMap> getProperties();
  void setProperties(StringMap properties);
  std::optional<std::string> findProperty(const char* name);
  PropertyLookup lookUpProperty(const char* name, std::int64_t now = kReadClock);
  // The length of the kCompanyNumber property, kept by setProperties and
  // read without a lock: -1 while no properties are held, 0 when they have
  // no company number. For the amounts, which need only its length.
  int companyNumberLength() const { return companyNumberLength_.load(std::memory_order_acquire); }

  // Currency display formats, by code and currency.
  std::optional<std::vector<FormatData>> getCurrencyFormats();
  void setCurrencyFormats(std::vector<FormatData> formats);
  void addCurrencyFormat(FormatData format);
  // True when the format store is present and valid (restarting its idle time).
  bool hasCurrencyFormats(std::int64_t now = kReadClock);
  // The display format; on a match also sets decimalPoint, otherwise leaves it.
  std::optional<std::string> findDisplayFormat(const char* code, const char* currency,
                                               bool& decimalPoint, std::int64_t now = kReadClock);
  // A display format found for a code and currency, copied out of the
  // store: its compiled plan and whether its decimal separator is ".".
  struct FoundFormat {
    DisplayFormatPlan plan;
    bool decimalPoint = true;
  };
  // The plan of the display format findDisplayFormat finds, with its flag.
  std::optional<FoundFormat> findFormatPlan(const char* code, const char* currency,
                                            std::int64_t now = kReadClock);

  // Report texts, by text number.
  void addText(long long textNumber, const char* text);
  std::optional<std::string> findText(long long textNumber, std::int64_t now = kReadClock);

  // Messages, by message code.
  void addMessage(const char* messageCode, const char* text);
  std::optional<std::string> findMessage(const char* messageCode, std::int64_t now = kReadClock);

 private:
  using ImageList = KeyedList<ImageData>;
  using FormatList = KeyedList<FormatData, KeyedListHash>;

  // One store with its own lock, so that lookups in different stores do not
  // wait for each other; lookups share the lock, changes hold it alone.
  template <typename T>
  struct alignas(64) Store {
    ReadMostlyMutex mutex;
    std::unique_ptr<CacheEntry<T>> entry GUARDED_BY(mutex);
  };

  // Records use (as touch does) at now (read when kReadClock) and returns the time.
  std::int64_t recordUse(std::int64_t now = kReadClock);

  // Under the store lock, after touching: read(value) of a present and valid
  // store (restarting its idle time), or nothing.
  template <typename T, typename Read>
  auto readStore(Store<T>& store, Read read, std::int64_t now = kReadClock)
      -> decltype(read(std::declval<const T&>()));
  // Under the store lock, after touching: write(value) on the valid store,
  // or on a new empty one that replaces an absent or expired store.
  template <typename T, typename Write>
  void updateStore(Store<T>& store, Write write);
  // Under the store lock, after touching: value becomes the store.
  template <typename T>
  void replaceStore(Store<T>& store, T value, double lifetime = kLifetime);

  static std::string sensitivityKey(const ImageData& image);
  static std::string applicationKey(const ImageData& image);
  static std::string enumKey(const ImageData& image);
  static std::string additionalFileKey(const ImageData& image);
  static std::string formatKey(const FormatData& format);

  const Session session_;

  std::atomic<std::int64_t> lastUsed_{0};
  std::atomic<bool> markedOld_{false};

  mutable Mutex holdMutex_;
  RequestHold hold_ GUARDED_BY(holdMutex_);

  Store<std::string> companyLogo_;
  Store<LabelList> labels_;
  Store<ImageList> sensitivityImages_;
  Store<ImageList> applicationImages_;
  Store<ImageList> enumImages_;
  Store<ImageList> additionalFiles_;
  Store<StringMap> properties_;
  std::atomic<int> companyNumberLength_{-1};  // set with properties_, under its lock
  Store<FormatList> currencyFormats_;
  Store<TextMap> texts_;
  Store<StringMap> messages_;
};

}  // namespace quilrun

#endif
