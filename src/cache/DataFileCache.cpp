/*
 * Keeps what one data file supplies to report calls: the session read from the file, and separate
 * stores for the company logo, labels, images, additional files, properties, currency formats,
 * texts and messages. Each store has its own reader-writer lock and a timed CacheEntry. readStore
 * records the use and reads under the shared lock, returning nothing when the entry is absent or
 * gives no value for the current time. updateStore fills an existing live entry or starts a new
 * one; replaceStore swaps in a whole new entry. Every use resets lastUsed and clears the old mark,
 * which the registry's marking and removal passes depend on.
 */
#include "cache/DataFileCache.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <pugixml.hpp>
#include <utility>

#include "cache/XmlSearch.h"
#include "config/QuillonUtils.h"
#include "diagnostics/LogRecord.h"
#include "platform/Clock.h"
#include "platform/PathRules.h"
#include "platform/Platform.h"

namespace quilrun {

namespace {

// Null becomes an empty string, so keys and stored strings are always built from a valid pointer.
const char* text(const char* value) { return value != nullptr ? value : ""; }

// Keys of several parts write each part but the last as its length, ':'
// and the part, so that no part can run into the next one.

std::string sizeKeyOf(int height, int width) {
  // An int needs at most 11 characters (sign and ten digits), so the first part fits in 12 and the
  // rest of the buffer holds 'x' and the width; for example, height 40 and width 120 give
  // "40x120".
  char buffer[32];
  char* end = std::to_chars(buffer, buffer + 12, height).ptr;
  *end++ = 'x';
  end = std::to_chars(end, buffer + sizeof buffer, width).ptr;
  return std::string(buffer, end);
}

// The value is written first in decimal, so the first ':' ends it and the domain may hold any
// character; value 3 with domain "Status" gives "3:Status".
std::string enumKeyOf(int value, const char* domain, std::size_t size) {
  char digits[12];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  std::string key;
  key.reserve(static_cast<std::size_t>(end - digits) + 1 + size);
  key.append(digits, end);
  key += ':';
  key.append(domain, size);
  return key;
}

// The key of package, module and name, made in one piece: every warm
// tt_getAdditionalFile makes one.
std::string fileKeyOf(const char* package, std::size_t packageSize, const char* module,
                      std::size_t moduleSize, const char* name, std::size_t nameSize) {
  // 24 characters hold any size_t in decimal, which is at most 20 digits for 64 bits.
  char packageDigits[24];
  char moduleDigits[24];
  const std::size_t packageDigitCount = static_cast<std::size_t>(
      std::to_chars(packageDigits, packageDigits + sizeof packageDigits, packageSize).ptr -
      packageDigits);
  const std::size_t moduleDigitCount = static_cast<std::size_t>(
      std::to_chars(moduleDigits, moduleDigits + sizeof moduleDigits, moduleSize).ptr -
      moduleDigits);
  // The key is pre-filled with ':', so the two separators are simply the bytes skipped by each "+
  // 1". Package "ab", module "c" and name "de" give "2:ab1:cde", 9 characters. The name is last
  // and needs no length.
  std::string key(
      packageDigitCount + 1 + packageSize + moduleDigitCount + 1 + moduleSize + nameSize, ':');
  char* into = &key[0];
  std::memcpy(into, packageDigits, packageDigitCount);
  into += packageDigitCount + 1;
  // Empty parts skip the copy, because memcpy needs valid pointers even when the length is zero.
  if (packageSize > 0) std::memcpy(into, package, packageSize);
  into += packageSize;
  std::memcpy(into, moduleDigits, moduleDigitCount);
  into += moduleDigitCount + 1;
  if (moduleSize > 0) std::memcpy(into, module, moduleSize);
  into += moduleSize;
  if (nameSize > 0) std::memcpy(into, name, nameSize);
  return key;
}

// The key of code and currency, made in one piece: every warm
// tt_formatAmount makes one.
std::string formatKeyOf(const char* code, std::size_t codeSize, const char* currency,
                        std::size_t currencySize) {
  char digits[24];
  const std::size_t digitCount = static_cast<std::size_t>(
      std::to_chars(digits, digits + sizeof digits, codeSize).ptr - digits);
  // Only the code is length-prefixed, because the currency ends the key; code "N2" with currency
  // "USD" gives "2:N2USD", 7 characters.
  std::string key(digitCount + 1 + codeSize + currencySize, ':');
  char* const into = &key[0];
  std::memcpy(into, digits, digitCount);
  if (codeSize > 0) std::memcpy(into + digitCount + 1, code, codeSize);
  if (currencySize > 0) std::memcpy(into + digitCount + 1 + codeSize, currency, currencySize);
  return key;
}

// Why a data file could not be loaded: the XML parser's description, or,
// when the file could not even be read, the system's reason in the words
// the parser uses for a missing file.
std::string readFailure(const FileRead& file, const pugi::xml_parse_result& parsed) {
  // A default result exists only to borrow pugixml's wording for the chosen status through
  // description().
  pugi::xml_parse_result failure;
  switch (file.status) {
    case FileRead::Status::Ok:
      return parsed.description();
    case FileRead::Status::NotFound:
      failure.status = pugi::status_file_not_found;
      return failure.description();
    case FileRead::Status::IsDirectory:
      // These statuses have fixed wording because pugixml has no matching status.
      return "Is a directory";
    case FileRead::Status::PermissionDenied:
      return "Permission denied";
    case FileRead::Status::IoError:
      break;
  }
  // IoError, and any status not listed in the switch, use the I/O error wording followed by the
  // system's message when there is one.
  failure.status = pugi::status_io_error;
  return std::string(failure.description()) + (file.error.empty() ? "" : ": " + file.error);
}

// "//name": the text of the first element of that name in the data file, or "".
std::string firstText(const pugi::xml_document& document, const char* name) {
  // A missing element gives an empty string, because pugixml's child_value returns "" for a null
  // node.
  return XmlSearch::first(document, name).child_value();
}
}  // namespace

// A null name gives a default Session without reading any file.
DataFileCache::DataFileCache(const char* dataFileName)
    : DataFileCache(dataFileName != nullptr ? readExtraData(dataFileName) : Session()) {}

DataFileCache::DataFileCache(Session session) : session_(std::move(session)) {
  // A new cache counts as just used, so the registry's idle and least-recently-used checks start
  // from its creation.
  lastUsed_.store(Clock::current().nowSeconds());
}

DataFileCache::~DataFileCache() = default;

std::string DataFileCache::dataFilePath(const std::string& dataShare, char separator,
                                        const std::string& dataFileName) {
  // The path is the data file name with "-i" appended, inside the "Talmxmlfiles" folder of the
  // data share.
  return PathRules::join(PathRules::join(dataShare, separator, "Talmxmlfiles"), separator,
                         dataFileName + "-i");
}

Session DataFileCache::readExtraData(const std::string& dataFileName) {
  const char* const function = "DataFileCache::readExtraData";
  // These defaults remain in the session when the read fails or an element is missing or empty.
  std::string jsessionId = kDefaultSessionId;
  std::string webserviceURL = kDefaultWebserviceURL;
  Platform& platform = Platform::current();
  const std::string path =
      dataFilePath(QuillonUtils::getDataShare(), platform.pathSeparator(), dataFileName);
  QLOG(function, 5, LogType::Debug) << "Trying to read data file '" << path << "'" << std::endl;
  const FileRead file = platform.readFile(path);
  pugi::xml_document document;
  pugi::xml_parse_result parsed;
  if (file.status == FileRead::Status::Ok) {
    // The buffer is parsed only when the file was read. Otherwise parsed stays at its default,
    // which readFailure ignores for any status other than Ok.
    parsed = document.load_buffer(file.contents.data(), file.contents.size());
  }
  // The time of the read, taken after it: a read that stalled counts from its end.
  const std::int64_t readTime = Clock::current().nowSeconds();
  // A failed read or parse gives a session flagged false, unlike the true flag below. The registry
  // reads the file again for a session that is not complete once kRereadSeconds have passed since
  // readTime.
  if (file.status != FileRead::Status::Ok || !parsed) {
    QLOG(function, 1, LogType::Error)
        << "Data file '" << path << "' could not be parsed: " << readFailure(file, parsed)
        << std::endl;
    return Session(dataFileName, jsessionId, webserviceURL, false, readTime);
  }
  const std::string sessionId = firstText(document, "jsessionId");
  // An empty jsessionId only logs a warning, and a missing webserviceURL only logs an error. In
  // both cases the session is still returned as complete, so the file is not read again.
  if (!sessionId.empty()) {
    jsessionId = sessionId;
    QLOG(function, 5, LogType::Debug) << "Found jsessionId = '" << sessionId << "'" << std::endl;
  } else {
    QLOG(function, 2, LogType::Warning)
        << "Data file does not contain 'jsessionId' value" << std::endl;
  }
  const std::string url = firstText(document, "webserviceURL");
  if (!url.empty()) {
    webserviceURL = url;
    QLOG(function, 5, LogType::Debug) << "Found webserviceURL = '" << url << "'" << std::endl;
  } else {
    QLOG(function, 1, LogType::Error)
        << "Data file does not contain 'webserviceURL' value" << std::endl;
  }
  return Session(dataFileName, jsessionId, webserviceURL, true, readTime);
}

void DataFileCache::holdRequests(std::int64_t until, std::string reason) {
  MutexLock lock(&holdMutex_);
  // Both fields are set under one lock, so getRequestHold never returns the until of one call with
  // the reason of another.
  hold_.until = until;
  hold_.reason = std::move(reason);
}

DataFileCache::RequestHold DataFileCache::getRequestHold() const {
  MutexLock lock(&holdMutex_);
  return hold_;
}

std::int64_t DataFileCache::recordUse(std::int64_t now) {
  // Callers that have already read the clock pass the time in; kReadClock asks for a fresh
  // reading.
  if (now == kReadClock) now = Clock::current().nowSeconds();
  // Write only what changes: a lookup then reads shared lines instead of
  // taking them exclusive with two locked exchanges.
  if (lastUsed_.load(std::memory_order_relaxed) != now) lastUsed_.store(now);
  // Clearing the mark keeps the registry from dropping a cache that was used after the scanner
  // marked it.
  if (markedOld_.load(std::memory_order_relaxed)) markedOld_.store(false);
  return now;
}

template <typename T, typename Read>
auto DataFileCache::readStore(Store<T>& store, Read read, std::int64_t now)
    -> decltype(read(std::declval<const T&>())) {
  // The use is recorded before the lock and even on a miss, so a lookup that finds nothing still
  // keeps the cache alive.
  now = recordUse(now);
  ReaderLock lock(&store.mutex);
  // With no entry, or no value from the entry for now, the result is nullopt; read must therefore
  // return an optional of the same type.
  const T* value = store.entry ? store.entry->getValue(now) : nullptr;
  if (value == nullptr) return std::nullopt;
  return read(*value);
}

template <typename T, typename Write>
void DataFileCache::updateStore(Store<T>& store, Write write) {
  const std::int64_t now = recordUse();
  WriterLock lock(&store.mutex);
  T* value = store.entry ? store.entry->getValue(now) : nullptr;
  if (value == nullptr) {
    // A missing entry, or one with no value for now, is replaced by a default T with kLifetime
    // starting now. Adds after that point begin a new collection instead of extending the old one.
    store.entry.reset(new CacheEntry<T>(T(), kLifetime, now));
    value = &store.entry->value();
  }
  write(*value);
}

template <typename T>
void DataFileCache::replaceStore(Store<T>& store, T value, double lifetime) {
  const std::int64_t now = recordUse();
  WriterLock lock(&store.mutex);
  // The previous entry and all its contents are discarded, and the new lifetime counts from now.
  store.entry.reset(new CacheEntry<T>(std::move(value), lifetime, now));
}

std::string DataFileCache::sensitivityKey(const ImageData& image) {
  return sizeKeyOf(image.getHeight(), image.getWidth());
}

// A GUID is a single part, so it serves as the key without a length prefix.
std::string DataFileCache::applicationKey(const ImageData& image) { return image.getGuid(); }

std::string DataFileCache::enumKey(const ImageData& image) {
  return enumKeyOf(image.getValue(), image.getDomain().data(), image.getDomain().size());
}

std::string DataFileCache::additionalFileKey(const ImageData& image) {
  return fileKeyOf(image.getPackage().data(), image.getPackage().size(), image.getModule().data(),
                   image.getModule().size(), image.getName().data(), image.getName().size());
}

std::string DataFileCache::formatKey(const FormatData& format) {
  return formatKeyOf(format.getCode().data(), format.getCode().size(), format.getCurrency().data(),
                     format.getCurrency().size());
}

namespace {

template <typename Container>
std::optional<Container> copyOf(const Container& container) {
  // Whole-store getters return a copy, because the store lock is released when readStore returns.
  return container;
}

template <typename Record, typename Hash>
std::optional<std::vector<Record>> recordsOf(const KeyedList<Record, Hash>& list) {
  return list.records();
}

std::optional<std::string> urlOf(const KeyedList<ImageData>& list, const std::string& key) {
  const ImageData* image = list.find(key);
  // The URL is copied out for the same reason: the list may change once the lock is released.
  return image != nullptr ? std::optional<std::string>(image->getUrl()) : std::nullopt;
}

template <typename Map, typename Key>
std::optional<std::string> valueOf(const Map& map, const Key& key) {
  auto found = map.find(key);
  return found != map.end() ? std::optional<std::string>(found->second) : std::nullopt;
}

}  // namespace

// Company logo ---------------------------------------------------------------

std::optional<std::string> DataFileCache::getCompanyLogo(std::int64_t now) {
  return readStore(companyLogo_, copyOf<std::string>, now);
}

void DataFileCache::setCompanyLogo(const char* url) {
  // A null URL stores an empty logo string, which is distinct from having no logo entry.
  replaceStore(companyLogo_, std::string(text(url)));
}

// Labels -----------------------------------------------------------------------

void DataFileCache::addLabelVariants(std::vector<LabelData> variants) {
  updateStore(labels_, [&variants](LabelList& list) {
    for (LabelData& variant : variants) list.add(std::move(variant));
  });
}

void DataFileCache::addLabelVariants(const char* code, std::vector<LabelData> variants) {
  updateStore(labels_, [&](LabelList& list) {
    // The code is marked known even when variants is empty, so chooseLabel can tell a known code
    // with no fitting variant from an unknown one.
    list.markKnown(text(code));
    for (LabelData& variant : variants) list.add(std::move(variant));
  });
}

bool DataFileCache::hasLabels(std::int64_t now) {
  // The answer is true whenever the store holds a live entry, even one with an empty list.
  return readStore(
             labels_, [](const LabelList&) { return std::optional<bool>(true); }, now)
      .has_value();
}

std::optional<std::string> DataFileCache::findLabel(const char* code, int length, int height) {
  return chooseLabel(code, length, height).text;
}

DataFileCache::LabelChoice DataFileCache::chooseLabel(const char* code, int length, int height,
                                                      std::int64_t now) {
  const std::string wanted = text(code);
  // With no live label entry, the result is a default LabelChoice: not known and without text.
  return readStore(
             labels_,
             [&](const LabelList& list) {
               LabelChoice choice;
               choice.known = list.knows(wanted);
               const std::string* best = list.find(wanted, length, height);
               if (best != nullptr) choice.text = *best;
               return std::optional<LabelChoice>(std::move(choice));
             },
             now)
      .value_or(LabelChoice());
}

// Sensitivity images -------------------------------------------------------------

void DataFileCache::addSensitivityImage(ImageData image) {
  // The key is taken before the image is moved into the store.
  std::string key = sensitivityKey(image);
  updateStore(sensitivityImages_,
              [&](ImageList& list) { list.add(std::move(key), std::move(image)); });
}

std::optional<std::string> DataFileCache::findSensitivityImage(int height, int width,
                                                               std::int64_t now) {
  // The same helper builds the key as in addSensitivityImage, so height 40 and width 120 find the
  // image added with those sizes.
  const std::string key = sizeKeyOf(height, width);
  return readStore(
      sensitivityImages_, [&](const ImageList& list) { return urlOf(list, key); }, now);
}

// Application images -------------------------------------------------------------

void DataFileCache::addApplicationImage(ImageData image) {
  std::string key = applicationKey(image);
  updateStore(applicationImages_,
              [&](ImageList& list) { list.add(std::move(key), std::move(image)); });
}

std::optional<std::string> DataFileCache::findApplicationImage(const char* guid, std::int64_t now) {
  const std::string key = text(guid);
  return readStore(
      applicationImages_, [&](const ImageList& list) { return urlOf(list, key); }, now);
}

// Enum images ----------------------------------------------------------------------

void DataFileCache::addEnumImage(ImageData image) {
  std::string key = enumKey(image);
  updateStore(enumImages_, [&](ImageList& list) { list.add(std::move(key), std::move(image)); });
}

std::optional<std::string> DataFileCache::findEnumImage(const char* domain, int value,
                                                        std::int64_t now) {
  const char* const d = text(domain);
  // strlen supplies the explicit size that enumKeyOf takes, matching the size used by enumKey.
  const std::string key = enumKeyOf(value, d, std::strlen(d));
  return readStore(
      enumImages_, [&](const ImageList& list) { return urlOf(list, key); }, now);
}

// Additional files -----------------------------------------------------------------

void DataFileCache::addAdditionalFile(ImageData file) {
  std::string key = additionalFileKey(file);
  updateStore(additionalFiles_,
              [&](ImageList& list) { list.add(std::move(key), std::move(file)); });
}

std::optional<std::string> DataFileCache::findAdditionalFile(const char* package,
                                                             const char* module, const char* name,
                                                             std::int64_t now) {
  const char* const p = text(package);
  const char* const m = text(module);
  const char* const n = text(name);
  // Null parts become empty, so a null module and an empty module build the same key, "1:p0:n" for
  // package "p" and name "n".
  const std::string key = fileKeyOf(p, std::strlen(p), m, std::strlen(m), n, std::strlen(n));
  return readStore(
      additionalFiles_, [&](const ImageList& list) { return urlOf(list, key); }, now);
}

// Properties -------------------------------------------------------------------

std::optional<StringMap> DataFileCache::getProperties() {
  return readStore(properties_, copyOf<StringMap>);
}

void DataFileCache::setProperties(StringMap properties) {
  const auto company = properties.find(kCompanyNumber);
  // The length is measured before the map is moved. It is 0 without a company number and capped at
  // INT_MAX.
  const int companyLength =
      company == properties.end()
          ? 0
          : static_cast<int>(std::min<std::size_t>(company->second.size(), INT_MAX));
  // Properties belong to the session and never expire.
  const std::int64_t now = recordUse();
  WriterLock lock(&properties_.mutex);
  // A lifetime of 0.0 is how this store marks its entry as never expiring, unlike stores filled
  // through updateStore.
  properties_.entry.reset(new CacheEntry<StringMap>(std::move(properties), 0.0, now));
  // The length is stored after the new entry, and both come from the same map.
  companyNumberLength_.store(companyLength, std::memory_order_release);
}

std::optional<std::string> DataFileCache::findProperty(const char* name) {
  return lookUpProperty(name).value;
}

DataFileCache::PropertyLookup DataFileCache::lookUpProperty(const char* name, std::int64_t now) {
  const std::string key = text(name);
  return readStore(
             properties_,
             [&](const StringMap& map) {
               // found is true whenever properties have been set, and the value is empty when the
               // name is missing. This separates "no properties yet" from "no such property".
               return std::optional<PropertyLookup>(PropertyLookup{true, valueOf(map, key)});
             },
             now)
      .value_or(PropertyLookup());
}

// Currency formats ---------------------------------------------------------------

std::optional<std::vector<FormatData>> DataFileCache::getCurrencyFormats() {
  return readStore(currencyFormats_, recordsOf<FormatData, KeyedListHash>);
}

void DataFileCache::setCurrencyFormats(std::vector<FormatData> formats) {
  // The whole list is built before any lock is taken, then swapped in at once by replaceStore.
  FormatList list;
  for (FormatData& format : formats) {
    std::string key = formatKey(format);
    list.add(std::move(key), std::move(format));
  }
  replaceStore(currencyFormats_, std::move(list));
}

void DataFileCache::addCurrencyFormat(FormatData format) {
  std::string key = formatKey(format);
  updateStore(currencyFormats_,
              [&](FormatList& list) { list.add(std::move(key), std::move(format)); });
}

bool DataFileCache::hasCurrencyFormats(std::int64_t now) {
  return readStore(
             currencyFormats_, [](const FormatList&) { return std::optional<bool>(true); }, now)
      .has_value();
}

std::optional<std::string> DataFileCache::findDisplayFormat(const char* code, const char* currency,
                                                            bool& decimalPoint, std::int64_t now) {
  const char* const c = text(code);
  const char* const u = text(currency);
  // formatKeyOf builds the same key as formatKey, so code "N2" with currency "USD" finds the
  // format added with those values.
  const std::string key = formatKeyOf(c, std::strlen(c), u, std::strlen(u));
  return readStore(
      currencyFormats_,
      [&](const FormatList& list) -> std::optional<std::string> {
        const FormatData* format = list.find(key);
        if (format == nullptr) return std::nullopt;
        // decimalPoint is written only when a format is found; otherwise the caller's variable is
        // left as it was.
        decimalPoint = format->getDecimalPoint();
        return format->getDisplayFormat();
      },
      now);
}

std::optional<DataFileCache::FoundFormat> DataFileCache::findFormatPlan(const char* code,
                                                                        const char* currency,
                                                                        std::int64_t now) {
  const char* const c = text(code);
  const char* const u = text(currency);
  const std::string key = formatKeyOf(c, std::strlen(c), u, std::strlen(u));
  return readStore(
      currencyFormats_,
      [&](const FormatList& list) -> std::optional<FoundFormat> {
        const FormatData* format = list.find(key);
        if (format == nullptr) return std::nullopt;
        return FoundFormat{format->getPlan(), format->getDecimalPoint()};
      },
      now);
}

// Texts --------------------------------------------------------------------------

void DataFileCache::addText(long long textNumber, const char* value) {
  // emplace keeps the first value for a text number that is already present; addMessage does the
  // same for a repeated message code.
  updateStore(texts_, [&](TextMap& map) { map.emplace(textNumber, text(value)); });
}

std::optional<std::string> DataFileCache::findText(long long textNumber, std::int64_t now) {
  return readStore(
      texts_, [&](const TextMap& map) { return valueOf(map, textNumber); }, now);
}

// Messages -----------------------------------------------------------------------

void DataFileCache::addMessage(const char* messageCode, const char* value) {
  updateStore(messages_, [&](StringMap& map) { map.emplace(text(messageCode), text(value)); });
}

std::optional<std::string> DataFileCache::findMessage(const char* messageCode, std::int64_t now) {
  const std::string key = text(messageCode);
  return readStore(
      messages_, [&](const StringMap& map) { return valueOf(map, key); }, now);
}

}  // namespace quilrun
