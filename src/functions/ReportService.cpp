/*
 * Answers the report functions for a data file: URLs of images and files, texts, labels, messages,
 * properties, company numbers and formatted amounts. Each is looked for first in the data file's
 * cache and otherwise asked of the web-service client. lookUp runs a read inside
 * DataCache::withDataFileCache and logs whether that cache exists. cachedOrAsked adds the request
 * and stores any answer but a failed one through storeCache, which renews a missing cache; url
 * wraps it for the URL functions and logs the returned URL. Labels, properties, company numbers
 * and amounts take their own paths, because one request brings all variants, properties or
 * formats, and the company number is read either by its length or by its value.
 */
#include "functions/ReportService.h"

#include <utility>
#include <vector>

#include "cache/LabelList.h"
#include "config/QuillonUtils.h"
#include "diagnostics/LogRecord.h"
#include "functions/DisplayFormat.h"

namespace quilrun {

namespace {

constexpr const char* kGetProperty = "ToolsFunctions::getProperty";
constexpr const char* kCompanyNumber = DataFileCache::kCompanyNumber;

// What a caller's buffer of resultSize bytes receives of value.
std::string fitted(std::string value, int resultSize) {
  // resultSize counts the caller's terminating byte: 4 keeps 3 characters, so "00123" becomes
  // "001". Below 1, nothing fits.
  if (resultSize < 1) return std::string();
  if (value.size() > static_cast<std::size_t>(resultSize) - 1) value.resize(resultSize - 1);
  return value;
}

// The end of every URL function: the return line.
std::string returnUrl(const char* function, std::string url) {
  QLOG(function, 4, LogType::Info) << "Returns URL \"" << url << "\"" << std::endl;
  return url;
}

// The lines that the services' checks write at level 5 when a call starts;
// a property read inside formatCompany and formatAmount writes them again,
// as it always has.
void logServiceChecks() {
  QLOG("ToolsFunctions::initDataCache", 5, LogType::Debug) << "Get data cache" << std::endl;
  QLOG("ToolsFunctions::initWebService", 5, LogType::Debug)
      << "Get web service client" << std::endl;
}

}  // namespace

ReportService::ReportService(DataCache& dataCache, IWebServiceClient& client, Clock& clock)
    : dataCache_(dataCache), client_(client), clock_(clock) {}

// The frame ------------------------------------------------------------------------

template <typename Lookup>
bool ReportService::lookUp(const Call& call, Lookup lookup) {
  // Returns whether the data file's cache exists. The existing-cache line is written from inside
  // the callback, before the lookup, so it comes ahead of any line the lookup writes.
  const bool exists = dataCache_.withDataFileCache(call.dataFile, [&](DataFileCache& cache) {
    logCacheState(call, true);
    lookup(cache);
  });
  if (!exists) logCacheState(call, false);
  return exists;
}

void ReportService::logCacheState(const Call& call, bool exists) {
  if (exists) {
    QLOG(call.function, 4, LogType::Info)
        << "Cache exists for datafile " << call.dataFile << std::endl;
  } else {
    QLOG(call.function, 4, LogType::Info)
        << "Cache does not yet exist for datafile " << call.dataFile << std::endl;
  }
}

DataCache::CachePointer ReportService::storeCache(const Call& call, DataCache::CachePointer cache) {
  // A cache pointer that is still null is renewed here. A null result is logged and returned, and
  // each caller checks it before storing.
  if (!cache) cache = dataCache_.renewDataFileCache(call.dataFile);
  if (!cache) {
    QLOG(call.function, 1, LogType::Error)
        << "No cache could be created for datafile " << call.dataFile << std::endl;
  }
  return cache;
}

template <typename Find, typename Ask, typename Store, typename Describe>
std::optional<std::string> ReportService::cachedOrAsked(const Call& call, const char* notCachedLine,
                                                        Find find, Ask ask, Store store,
                                                        Describe describeMiss) {
  // cached has three states: no value when there is no cache or find gives none, an empty string
  // for a remembered miss, and otherwise the value itself.
  std::optional<std::string> cached;
  lookUp(call, [&](DataFileCache& cache) { cached = find(cache); });
  if (cached) {
    // An empty cached string is a remembered miss: it is logged at level 4 rather than as an
    // error, and no request is made.
    if (!cached->empty()) return cached;
    QLOG(call.function, 4, LogType::Info)
        << "Remembered from an earlier answer: " << describeMiss() << std::endl;
    return std::nullopt;
  }
  QLOG(call.function, 4, LogType::Info) << notCachedLine << std::endl;
  // The request is given the cache that getDataFileCache returns; storeCache below renews it only
  // when that pointer is null.
  DataCache::CachePointer fileCache = dataCache_.getDataFileCache(call.dataFile);
  Answer answer = ask(*fileCache);
  // A value and a definitive "there is none" are kept alike; a request that
  // failed teaches nothing and is asked again next time.
  if (answer.kind != Answer::Kind::Failed) {
    fileCache = storeCache(call, std::move(fileCache));
    if (fileCache) store(*fileCache, answer.value);
  }
  // Only a found answer is returned. A definitive none and a failure both log the miss at level 1
  // and give no value.
  if (answer.isFound()) return std::move(answer.value);
  QLOG(call.function, 1, LogType::Error) << describeMiss() << std::endl;
  return std::nullopt;
}

template <typename Find, typename Ask, typename Store, typename Describe>
std::string ReportService::url(const Call& call, Find find, Ask ask, Store store,
                               Describe describeMiss) {
  std::optional<std::string> found =
      cachedOrAsked(call, "URL not found in cache", find, ask, store, describeMiss);
  // A miss becomes an empty URL, which is still logged as the return line.
  return returnUrl(call.function, found ? std::move(*found) : std::string());
}

// Image and file URLs ----------------------------------------------------------------

std::string ReportService::getCompanyLogo(const char* dataFile, std::int64_t now) {
  now = timeOf(now);
  const Call call{"ToolsFunctions::getCompanyLogo", dataFile};
  QLOG(call.function, 4, LogType::Info) << "Params: " << dataFile << std::endl;
  // The four steps are: find the logo in the cache at now, ask the client, store the answer as the
  // company logo, and describe a miss for the log.
  return url(
      call, [&](DataFileCache& cache) { return cache.getCompanyLogo(now); },
      [&](DataFileCache& cache) { return client_.getCompanyLogo(cache); },
      [](DataFileCache& cache, const std::string& url) { cache.setCompanyLogo(url.c_str()); },
      [] { return std::string("Didn't find a valid URL for companylogo"); });
}

std::string ReportService::getSensitivityImage(const char* dataFile, int height, int width,
                                               std::int64_t now) {
  now = timeOf(now);
  const Call call{"ToolsFunctions::getSensitivityImage", dataFile};
  QLOG(call.function, 4, LogType::Info)
      << "Params: " << dataFile << ", " << height << ", " << width << std::endl;
  // The stored ImageData carries the same height and width that findSensitivityImage is given,
  // beside the URL.
  return url(
      call, [&](DataFileCache& cache) { return cache.findSensitivityImage(height, width, now); },
      [&](DataFileCache& cache) { return client_.getSensitivityImage(cache, height, width); },
      [&](DataFileCache& cache, const std::string& url) {
        ImageData image;
        image.setHeight(height);
        image.setWidth(width);
        image.setUrl(url.c_str());
        cache.addSensitivityImage(std::move(image));
      },
      [&] {
        return "Didn't find a valid URL for sensitivity image (height = " + std::to_string(height) +
               ", width = " + std::to_string(width) + ")";
      });
}

std::string ReportService::getApplicationImage(const char* dataFile, const char* guid,
                                               std::int64_t now) {
  now = timeOf(now);
  const Call call{"ToolsFunctions::getApplicationImage", dataFile};
  QLOG(call.function, 4, LogType::Info)
      << "Params: " << dataFile << ", \"" << guid << "\"" << std::endl;
  return url(
      call, [&](DataFileCache& cache) { return cache.findApplicationImage(guid, now); },
      [&](DataFileCache& cache) { return client_.getApplicationImage(cache, guid); },
      [&](DataFileCache& cache, const std::string& url) {
        ImageData image;
        image.setGuid(guid);
        image.setUrl(url.c_str());
        cache.addApplicationImage(std::move(image));
      },
      [&] {
        return "Didn't find a valid URL for application image (guid = \"" + std::string(guid) +
               "\")";
      });
}

std::string ReportService::getEnumImage(const char* dataFile, const char* domain, int value,
                                        std::int64_t now) {
  now = timeOf(now);
  const Call call{"ToolsFunctions::getEnumImage", dataFile};
  QLOG(call.function, 4, LogType::Info)
      << "Params: " << dataFile << ", " << domain << ", " << value << std::endl;
  // The entry is keyed by domain and enum value, and the stored entry carries both beside the URL.
  return url(
      call, [&](DataFileCache& cache) { return cache.findEnumImage(domain, value, now); },
      [&](DataFileCache& cache) { return client_.getEnumImage(cache, domain, value); },
      [&](DataFileCache& cache, const std::string& url) {
        ImageData image;
        image.setDomain(domain);
        image.setValue(value);
        image.setUrl(url.c_str());
        cache.addEnumImage(std::move(image));
      },
      [&] {
        return "Didn't find a valid URL for enum image (domain = \"" + std::string(domain) +
               "\", value = " + std::to_string(value) + ")";
      });
}

std::string ReportService::getAdditionalFile(const char* dataFile, const char* package,
                                             const char* module, const char* file,
                                             std::int64_t now) {
  now = timeOf(now);
  const Call call{"ToolsFunctions::getAdditionalFile", dataFile};
  QLOG(call.function, 4, LogType::Info)
      << "Params: " << dataFile << ", " << package << ", " << module << ", " << file << std::endl;
  // The entry is keyed by package, module and file; the file goes into the entry's name.
  return url(
      call,
      [&](DataFileCache& cache) { return cache.findAdditionalFile(package, module, file, now); },
      [&](DataFileCache& cache) { return client_.getAdditionalFile(cache, package, module, file); },
      [&](DataFileCache& cache, const std::string& url) {
        ImageData image;
        image.setPackage(package);
        image.setModule(module);
        image.setName(file);
        image.setUrl(url.c_str());
        cache.addAdditionalFile(std::move(image));
      },
      [&] {
        return "Didn't find a valid URL for additional file (package = \"" + std::string(package) +
               "\", module = \"" + module + "\", file = \"" + file + "\")";
      });
}

std::string ReportService::getBarcodeImage(const char* dataFile, const char* value,
                                           const char* parameters) {
  // No cache lookup and no log line here: the client is asked on every call, and the answer's
  // value is returned whatever its kind.
  DataCache::CachePointer cache = dataCache_.getDataFileCache(dataFile);
  return client_.getBarcodeImage(*cache, value, parameters).value;
}

// Texts, labels and messages -----------------------------------------------------------

std::string ReportService::getText(const char* dataFile, long long textNumber) {
  const char* const function = "ToolsFunctions::getText";
  QLOG(function, 4, LogType::Info) << "Params: " << dataFile << ", " << textNumber << std::endl;
  // Text number 0 means no text: the answer is empty and no request is made.
  if (textNumber == 0) {
    QLOG(function, 4, LogType::Info) << "Empty text returned (text number = 0)" << std::endl;
    return std::string();
  }
  DataCache::CachePointer fileCache = dataCache_.getDataFileCache(dataFile);
  // The client is always asked, unlike in getCachedText, and nothing is stored.
  std::string answer = client_.getText(*fileCache, textNumber).value;
  // A text of more than 100 characters shows only its first 99 in the log. A text of 150
  // characters logs 99, while one of exactly 100 logs all 100.
  if (QuillonUtils::getConfiguredLogLevel() >= 3) {
    // Long texts are logged by their start only.
    QLOG(function, 4, LogType::Info)
        << "Text: " << (answer.size() > 100 ? answer.substr(0, 99) : answer) << std::endl;
  }
  return answer;
}

std::string ReportService::getCachedText(const char* dataFile, long long textNumber,
                                         std::int64_t now) {
  now = timeOf(now);
  const Call call{"ToolsFunctions::getCachedText", dataFile};
  QLOG(call.function, 4, LogType::Info)
      << "Params: " << dataFile << ", " << textNumber << std::endl;
  if (textNumber == 0) {
    // The empty lookup only writes the cache-state line, so the log reads as it does for any other
    // call.
    lookUp(call, [](DataFileCache&) {});
    QLOG(call.function, 4, LogType::Info) << "Empty text returned (text number = 0)" << std::endl;
    return std::string();
  }
  // Set to false by the ask step, so "Text found in cache" is written only for an answer that came
  // from find.
  bool fromCache = true;
  std::optional<std::string> text = cachedOrAsked(
      call, "Text not found in cache",
      [&](DataFileCache& cache) { return cache.findText(textNumber, now); },
      [&](DataFileCache& cache) {
        fromCache = false;
        return client_.getText(cache, textNumber);
      },
      [&](DataFileCache& cache, const std::string& value) {
        cache.addText(textNumber, value.c_str());
      },
      [&] { return "No text found (text number = " + std::to_string(textNumber) + ")"; });
  // A missing text, whether remembered or not, gives an empty string.
  if (!text) return std::string();
  if (fromCache) QLOG(call.function, 4, LogType::Info) << "Text found in cache" << std::endl;
  QLOG(call.function, 4, LogType::Info) << "Returns Text \"" << *text << "\"" << std::endl;
  return std::move(*text);
}

std::string ReportService::getLabel(const char* dataFile, const char* labelCode, int length,
                                    int height, std::int64_t now) {
  now = timeOf(now);
  const Call call{"ToolsFunctions::getLabel", dataFile};
  QLOG(call.function, 4, LogType::Info) << "Params: " << dataFile << ", " << labelCode << ", "
                                        << length << ", " << height << std::endl;
  const auto describeMiss = [&] {
    return "Didn't find a valid label (code = \"" + std::string(labelCode) +
           "\", length = " + std::to_string(length) + ", height = " + std::to_string(height) + ")";
  };
  // choice.known says the code's variants are cached, and text is the fitting variant, if any. It
  // is assigned here only when labels are cached.
  DataFileCache::LabelChoice choice;
  bool labelsCached = false;
  lookUp(call, [&](DataFileCache& cache) {
    labelsCached = cache.hasLabels(now);
    if (labelsCached) {
      QLOG(call.function, 5, LogType::Debug) << "Looking for label in cache" << std::endl;
      choice = cache.chooseLabel(labelCode, length, height, now);
    }
  });
  if (!labelsCached) {
    QLOG(call.function, 5, LogType::Debug) << "No labels are cached yet" << std::endl;
  }
  if (choice.known && !choice.text) {
    // The code's variants (maybe none) are cached and none fits this space:
    // asking again would bring the same variants.
    QLOG(call.function, 4, LogType::Info)
        << "Remembered from an earlier answer: " << describeMiss() << std::endl;
    return labelCode;
  }
  if (!choice.text) {
    QLOG(call.function, 5, LogType::Debug) << "Label not found in cache" << std::endl;
    DataCache::CachePointer fileCache = dataCache_.getDataFileCache(dataFile);
    // No value means the request failed, so nothing is stored and the code is returned. An empty
    // list is a definitive none and is stored.
    std::optional<std::vector<LabelData>> variants = client_.getLabel(*fileCache, labelCode);
    if (variants) {
      if (!variants->empty()) {
        QLOG(call.function, 5, LogType::Debug) << "Adding label variants to cache" << std::endl;
      }
      // Without variants the code is remembered as having none.
      DataCache::CachePointer holder = storeCache(call, fileCache);
      if (holder) {
        holder->addLabelVariants(labelCode, *variants);
        // The label is chosen again from the cache that now holds the variants, with no time
        // given.
        choice = holder->chooseLabel(labelCode, length, height);
      } else {
        // With no cache to hold them, the variants are ranked in a list of their own for this call
        // only, then dropped.
        LabelList alone;
        for (LabelData& variant : *variants) alone.add(std::move(variant));
        const std::string* best = alone.find(labelCode, length, height);
        if (best != nullptr) choice.text = *best;
      }
    }
    if (!choice.text) {
      QLOG(call.function, 1, LogType::Error) << describeMiss() << std::endl;
      // A label that is not found reads as its own code.
      return labelCode;
    }
  }
  QLOG(call.function, 4, LogType::Info) << "Returns Label \"" << *choice.text << "\"" << std::endl;
  return std::move(*choice.text);
}

std::string ReportService::getMessage(const char* dataFile, const char* messageCode,
                                      std::int64_t now) {
  now = timeOf(now);
  const Call call{"ToolsFunctions::getMessage", dataFile};
  QLOG(call.function, 4, LogType::Info)
      << "Params: " << dataFile << ", \"" << messageCode << "\"" << std::endl;
  std::optional<std::string> message = cachedOrAsked(
      call, "Message not found in cache",
      [&](DataFileCache& cache) { return cache.findMessage(messageCode, now); },
      [&](DataFileCache& cache) { return client_.getMessage(cache, messageCode); },
      [&](DataFileCache& cache, const std::string& value) {
        cache.addMessage(messageCode, value.c_str());
      },
      [&] { return "Didn't find a valid Message (code = \"" + std::string(messageCode) + "\")"; });
  // A missing message reads as its own code.
  std::string answer = message ? std::move(*message) : std::string(messageCode);
  QLOG(call.function, 4, LogType::Info) << "Returns Message \"" << answer << "\"" << std::endl;
  return answer;
}

// Properties, company numbers and amounts ------------------------------------------------

std::optional<std::string> ReportService::propertyValue(const char* dataFile, const char* name,
                                                        std::int64_t now,
                                                        const LookedUp* lookedUp) {
  const Call call{kGetProperty, dataFile};
  QLOG(call.function, 4, LogType::Info) << "Params: " << dataFile << ", " << name << std::endl;
  DataFileCache::PropertyLookup cached;
  // formatCompany and formatAmount pass what their own lookup found, so the cache is not read a
  // second time. The cache-state line is still written.
  if (lookedUp != nullptr) {
    // Read in the caller's own lookup of the data file's cache.
    logCacheState(call, lookedUp->cacheExists);
    cached = lookedUp->property;
  } else {
    lookUp(call, [&](DataFileCache& cache) { cached = cache.lookUpProperty(name, now); });
  }
  std::optional<std::string> value = std::move(cached.value);
  // Not known means no earlier answer covers the name: all properties are fetched at once, stored,
  // and the name is looked up again. Known without a value is a remembered miss, and nothing is
  // asked.
  if (!value && !cached.known) {
    QLOG(call.function, 4, LogType::Info) << "Property not found in cache" << std::endl;
    DataCache::CachePointer fileCache = dataCache_.getDataFileCache(dataFile);
    std::optional<StringMap> properties = client_.getProperties(*fileCache);
    if (properties) {
      fileCache = storeCache(call, fileCache);
      // When the properties arrive but no cache can be made, they are dropped and the value stays
      // missing.
      if (fileCache) {
        fileCache->setProperties(std::move(*properties));
        value = fileCache->lookUpProperty(name).value;
      }
    }
  }
  // A miss is logged as an error only when the service was asked; a remembered miss is logged at
  // level 4.
  if (!value) {
    if (cached.known) {
      QLOG(call.function, 4, LogType::Info)
          << "Remembered from an earlier answer: Didn't find a valid Property (name = \"" << name
          << "\")" << std::endl;
    } else {
      QLOG(call.function, 1, LogType::Error)
          << "Didn't find a valid Property (name = \"" << name << "\")" << std::endl;
    }
    return std::nullopt;
  }
  QLOG(call.function, 4, LogType::Info) << "Returns Property \"" << *value << "\"" << std::endl;
  return value;
}

std::string ReportService::getProperty(const char* dataFile, const char* name, std::int64_t now) {
  return propertyValue(dataFile, name, timeOf(now)).value_or(std::string());
}

std::string ReportService::formatCompany(const char* dataFile, int company, int resultSize,
                                         std::int64_t now) {
  now = timeOf(now);
  const Call call{"ToolsFunctions::formatCompany", dataFile};
  QLOG(call.function, 4, LogType::Info) << "Params: " << dataFile << ", " << company << std::endl;
  // Below log level 4 a company number of 3 or 4 characters is not shown:
  // its length, which the cache keeps beside the properties, is enough, and
  // the property is not looked up. Any other length is logged as an error
  // with its value, so the value is looked up then.
  const bool lengthIsEnough = !logEnabled(4);
  int currentLength = -1;
  LookedUp number;
  number.cacheExists = lookUp(call, [&](DataFileCache& cache) {
    // When logging at level 4 is on, currentLength stays -1 here, so the property is always read
    // and its value can be shown.
    if (lengthIsEnough) currentLength = cache.companyNumberLength();
    // Any length but 3 or 4 is discarded, and the property is read in the same lookup instead.
    if (currentLength != 3 && currentLength != 4) {
      currentLength = -1;
      number.property = cache.lookUpProperty(kCompanyNumber, now);
    }
  });
  logServiceChecks();
  std::string current;  // the value, when it was looked up
  if (currentLength < 0) {
    // number carries cacheExists, so the cache-state line is written from it rather than by a new
    // lookup.
    current = propertyValue(dataFile, kCompanyNumber, now, &number).value_or(std::string());
    // 5 stands for every longer value: none is a company number's length.
    currentLength = current.size() < 5 ? static_cast<int>(current.size()) : 5;
  }
  std::string text;
  // Length 0, meaning no company number, skips to the plain form below, while lengths 1, 2 and 5
  // log the value as an error first. For company 7, the number "001" gives "007", and "12345678"
  // (counted as 5) gives "7".
  if (currentLength > 0) {
    QLOG(call.function, 4, LogType::Info) << "Current company is set." << std::endl;
    if (currentLength == 3 || currentLength == 4) {
      text = DisplayFormat::zeroPadded(company, currentLength);
    } else {
      QLOG(call.function, 1, LogType::Error)
          << "Current company (" << current << ") is not formatted with either 3 or 4 digits"
          << std::endl;
    }
  }
  if (text.empty()) {
    QLOG(call.function, 1, LogType::Error)
        << "Unable to determine the correct company format" << std::endl;
    // Width 0 writes the number plain, as "%d".
    text = DisplayFormat::zeroPadded(company, 0);
  }
  // The text is cut to the caller's buffer; formatAmount turns output that is too long into
  // failure marks instead.
  std::string answer = fitted(std::move(text), resultSize);
  QLOG(call.function, 4, LogType::Info) << "Returns Company \"" << answer << "\"" << std::endl;
  return answer;
}

std::string ReportService::formatAmount(const char* dataFile, const char* formatCode,
                                        const char* currency, double amount, int resultSize,
                                        std::int64_t now) {
  now = timeOf(now);
  const Call call{"ToolsFunctions::formatAmount", dataFile};
  QLOG(call.function, 4, LogType::Info) << "Params: " << dataFile << ", " << formatCode << ", "
                                        << currency << ", " << amount << std::endl;
  std::optional<DataFileCache::FoundFormat> format;
  // The company number comes in the same lookup when the format is cached.
  // Below log level 4 its value is never shown and the amount needs only its
  // length, which the cache keeps beside the properties: no property lookup
  // then, once the properties are held.
  const bool lengthIsEnough = !logEnabled(4);
  int companyLength = -1;
  LookedUp number;
  number.cacheExists = lookUp(call, [&](DataFileCache& cache) {
    format = cache.findFormatPlan(formatCode, currency, now);
    if (!format) return;
    if (lengthIsEnough) companyLength = cache.companyNumberLength();
    // companyLength stays -1 at log level 4 and above, or when the cache gives none, and the
    // property is read here instead.
    if (companyLength < 0) number.property = cache.lookUpProperty(kCompanyNumber, now);
  });
  const bool formatCached = format.has_value();
  if (!format) {
    QLOG(call.function, 4, LogType::Info) << "Display format not found in cache" << std::endl;
    DataCache::CachePointer fileCache = dataCache_.getDataFileCache(dataFile);
    // Once the formats are cached, a missing combination needs no request.
    if (!fileCache->hasCurrencyFormats()) {
      // Whatever the request answers, the format is then looked up in the cache again, with no
      // time given.
      client_.getCurrencyFormats(*fileCache);
      format = fileCache->findFormatPlan(formatCode, currency);
    }
  }
  if (!format) {
    QLOG(call.function, 1, LogType::Error)
        << "No display format available (format code = \"" << formatCode << "\", currency = \""
        << currency << "\")" << std::endl;
    // With no format at all, the amount is printed as "** %.2f **", without fitting it to
    // resultSize.
    return DisplayFormat::fallback(amount);
  }
  QLOG(call.function, 4, LogType::Info)
      << "Using display format \"" << format->plan.displayFormat() << "\"" << std::endl;
  logServiceChecks();
  if (companyLength < 0) {
    // number holds a lookup only when the format was cached; otherwise propertyValue reads the
    // cache itself. A missing number has length 0.
    companyLength = static_cast<int>(
        propertyValue(dataFile, kCompanyNumber, now, formatCached ? &number : nullptr)
            .value_or(std::string())
            .size());
  }
  DisplayFormat::Rendering answer =
      DisplayFormat::formatAmount(amount, format->plan,
                                  companyLength == 4 ? DisplayFormatPlan::Company::kFourDigits
                                                     : DisplayFormatPlan::Company::kThreeDigits,
                                  format->decimalPoint, resultSize);
  if (answer.formatted) {
    QLOG(call.function, 4, LogType::Info)
        << "Formatted amount = \"" << answer.text << "\"" << std::endl;
  } else {
    // The failure line names the format as rendered, while the returned text holds the "!" marks.
    QLOG(call.function, 1, LogType::Error)
        << "Amount could not be formatted (amount = " << amount << ", format string = \""
        << format->plan.renderedFormat() << "\" for format code = \"" << formatCode
        << "\" and currency = \"" << currency << "\")" << std::endl;
  }
  return std::move(answer.text);
}

}  // namespace quilrun
