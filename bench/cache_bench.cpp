// cache_bench: the cost of one cached lookup through DataFileCache's find
// operations, beside a floor measured in the same run: a bare
// std::unordered_map<std::string, std::string> lookup of a key of the same
// length plus copying the found value into a std::string, which is the same
// work without the cache's frame (lock, clock, expiry test, key building).
// Prints one table at the end; never fails on speed.
//
//   cache_bench
//
// 1. One store at a time, 50 records each, the keys cycled through in turn;
//    every lookup finds its record.
// 2. Throughput of a mixed round (one lookup in each of the ten stores) with
//    1 and 2 threads, on one shared cache and on one cache per thread, with
//    the cores the threads got and how evenly they shared the work.
// 3. Label choice: 10 cached variants against 10,000 (3,000 codes), and one
//    code with 1,000 variants.
//
// Every figure is the best of a few batches, because the machine is usually
// shared; the cores column tells whether the two threads really ran at once. The caches are made without a data file name, so nothing is read
// from the data share, and the log is sent to a sink that counts and drops
// lines, so the run leaves no log file behind; the count is printed, and
// lookups at the default log level must write none.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "BenchResult.h"
#include "cache/DataFileCache.h"
#include "cache/FormatData.h"
#include "cache/ImageData.h"
#include "cache/LabelData.h"
#include "cache/RecordMaps.h"
#include "diagnostics/LogRecord.h"
#include "diagnostics/LogStream.h"

namespace {

using quilrun::DataFileCache;
using quilrun::FormatData;
using quilrun::ImageData;
using quilrun::LabelData;
using quilrun::StringMap;
using quilrun::TextMap;
using SteadyClock = std::chrono::steady_clock;

constexpr int kRuns = 7;                // batches per figure; the best counts
constexpr double kBatchSeconds = 0.02;  // length of one batch
constexpr double kThreadSeconds = 0.15; // length of one throughput run
constexpr int kThreadRuns = 8;
constexpr double kGoalFloorRatio = 5.0;
constexpr double kGoalLabelRatio = 2.0;
constexpr std::size_t kRecords = 50;

// Makes the compiler treat value as used, so that neither a lookup nor the
// copy of its answer can be dropped.
#if defined(__GNUC__) || defined(__clang__)
template <typename T>
inline void keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}
#else
const void* volatile keepSink = nullptr;
template <typename T>
inline void keep(const T& value) {
  keepSink = &value;
}
#endif

double secondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Best nanoseconds per call of op over kRuns batches of about kBatchSeconds.
template <typename Op>
double nsPerCall(Op op) {
  std::size_t calls = 0;
  const auto probe = SteadyClock::now();
  while (secondsSince(probe) < kBatchSeconds / 4) {
    for (int i = 0; i < 64; ++i) op();
    calls += 64;
  }
  const std::size_t batch = std::max<std::size_t>(calls * 4, 64);
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = SteadyClock::now();
    for (std::size_t i = 0; i < batch; ++i) op();
    best = std::min(best, secondsSince(start) * 1e9 / static_cast<double>(batch));
  }
  return best;
}

// Lines the library logs during the run; counted and dropped.
class CountingSink : public quilrun::LogSink {
 public:
  void writeLine(const std::string&) override { ++lines_; }
  long lines() const { return lines_.load(); }

 private:
  std::atomic<long> lines_{0};
};

// Text of exactly length characters: text cut, or padded with words.
std::string fit(std::string text, std::size_t length) {
  static const char* const kFill[] = {" order", " line", " amount", " date", " item"};
  for (std::size_t i = 0; text.size() < length; ++i) text += kFill[i % 5];
  text.resize(length);
  return text;
}

std::string number(std::size_t value, int digits) {
  std::string text = std::to_string(value);
  return std::string(text.size() < static_cast<std::size_t>(digits) ? digits - text.size() : 0,
                     '0') +
         text;
}

// A URL such as the server hands out for an image, 60 characters or so.
std::string imageUrl(const std::string& kind, const std::string& name) {
  return "http://erpsrv01.example.com:8312/svcgw/img/" + kind + "/" + name + ".png";
}

// ---------------------------------------------------------------------------
// The content of one cache and the lookups of it

enum Store {
  kLogo,
  kLabel,
  kSensitivity,
  kApplication,
  kEnum,
  kFile,
  kProperty,
  kFormat,
  kText,
  kMessage,
  kStores
};

const char* const kStoreNames[kStores] = {
    "getCompanyLogo", "findLabel",         "findSensitivityImage", "findApplicationImage",
    "findEnumImage",  "findAdditionalFile", "findProperty",         "findDisplayFormat",
    "findText",       "findMessage"};

struct LabelQuery {
  std::string code;
  int length;
  int height;
};
struct SizeQuery {
  int height;
  int width;
};
struct EnumQuery {
  std::string domain;
  int value;
};
struct FileQuery {
  std::string package;
  std::string module;
  std::string name;
};
struct FormatQuery {
  std::string code;
  std::string currency;
};

// The records of all ten stores, kRecords queries per store (query i finds
// record i; the label queries cycle over the codes with different sizes), and
// for the floor one key per query, as long as the key the store looks up.
struct Workload {
  std::string logo;
  std::vector<LabelData> labels;
  std::vector<ImageData> sensitivityImages;
  std::vector<ImageData> applicationImages;
  std::vector<ImageData> enumImages;
  std::vector<ImageData> additionalFiles;
  StringMap properties;
  std::vector<FormatData> formats;
  TextMap texts;
  StringMap messages;

  std::vector<LabelQuery> labelQueries;
  std::vector<SizeQuery> sizeQueries;
  std::vector<std::string> guids;
  std::vector<EnumQuery> enumQueries;
  std::vector<FileQuery> fileQueries;
  std::vector<std::string> propertyNames;
  std::vector<FormatQuery> formatQueries;
  std::vector<long long> textNumbers;
  std::vector<std::string> messageCodes;

  // Per store and query: the answer expected ("" for labels: any) and the
  // floor's key.
  std::vector<std::string> expected[kStores];
  std::vector<std::string> floorKeys[kStores];

  void fill(DataFileCache& cache) const {
    cache.setCompanyLogo(logo.c_str());
    cache.addLabelVariants(labels);
    for (const ImageData& image : sensitivityImages) cache.addSensitivityImage(image);
    for (const ImageData& image : applicationImages) cache.addApplicationImage(image);
    for (const ImageData& image : enumImages) cache.addEnumImage(image);
    for (const ImageData& file : additionalFiles) cache.addAdditionalFile(file);
    cache.setProperties(properties);
    cache.setCurrencyFormats(formats);
    for (const auto& [number, text] : texts) cache.addText(number, text.c_str());
    for (const auto& [code, text] : messages) cache.addMessage(code.c_str(), text.c_str());
  }
};

// Label variants of one code: up to four sizes of the same caption, as the
// server sends them (short, medium, long, long on two lines).
void addVariants(std::vector<LabelData>& labels, const std::string& code, int variants,
                 std::size_t seed) {
  static const int kLengths[] = {10, 20, 40, 40};
  static const int kHeights[] = {1, 1, 1, 2};
  static const char* const kCaptions[] = {"Sales order delivery address",
                                          "Purchase order line amount",
                                          "Customer invoice due date", "Warehouse stock level"};
  const std::string caption = kCaptions[seed % 4];
  for (int v = 0; v < variants; ++v) {
    LabelData label;
    label.setCode(code.c_str());
    label.setLength(kLengths[v]);
    label.setHeight(kHeights[v]);
    label.setText(fit(caption, static_cast<std::size_t>(kLengths[v]) - seed % 3).c_str());
    labels.push_back(label);
  }
}

std::string labelCode(std::size_t index) { return "tdsls.label.field" + number(index, 4); }

Workload makeWorkload() {
  Workload w;
  w.logo = imageUrl("logo", "company_logo_main_01");

  // 15 codes with 3 or 4 variants: 50 variants.
  const std::size_t codes = 15;
  for (std::size_t c = 0; c < codes; ++c) addVariants(w.labels, labelCode(c), c < 5 ? 4 : 3, c);
  static const int kQueryLengths[] = {12, 25, 45, 45};
  static const int kQueryHeights[] = {1, 1, 1, 2};
  for (std::size_t i = 0; i < kRecords; ++i) {
    const LabelQuery query{labelCode(i % codes), kQueryLengths[i % 4], kQueryHeights[i % 4]};
    w.labelQueries.push_back(query);
    w.expected[kLabel].push_back("");
    w.floorKeys[kLabel].push_back(query.code);
  }

  static const int kSizes[] = {16, 24, 32, 48, 64, 96, 128, 160, 200, 256};
  static const char* const kDomains[] = {"tcyesno", "tdsls.hdst", "tcmcs.prio", "whinh.stat",
                                         "tfgld.dbcr"};
  static const char* const kModules[] = {"mcs", "sls", "pur", "inh", "gld"};
  static const char* const kCurrencies[] = {"EUR", "USD", "GBP", "JPY", "CHF"};
  static const char* const kFormats[] = {"ZZZ,ZZZ,ZZ9.99", "-ZZZ,ZZZ,ZZZ,ZZ9.99", "ZZ,ZZ9.9999",
                                         "ZZZ,ZZZ,ZZ9", "-Z,ZZZ,ZZZ,ZZ9.99"};
  for (std::size_t i = 0; i < kRecords; ++i) {
    // Sensitivity images by height and width.
    const SizeQuery size{kSizes[i / 5], kSizes[(i % 5) * 2]};
    ImageData sensitivity;
    sensitivity.setHeight(size.height);
    sensitivity.setWidth(size.width);
    const std::string sizeName = std::to_string(size.height) + "x" + std::to_string(size.width);
    sensitivity.setUrl(imageUrl("sens", "sensitivity_" + sizeName).c_str());
    w.sensitivityImages.push_back(sensitivity);
    w.sizeQueries.push_back(size);
    w.expected[kSensitivity].push_back(sensitivity.getUrl());
    w.floorKeys[kSensitivity].push_back(sizeName);

    // Application images by GUID.
    const std::string guid = "3f2504e0-4f89-11d3-9a0c-0305e82c" + number(i, 4);
    ImageData application;
    application.setGuid(guid.c_str());
    application.setUrl(imageUrl("app", "appimage_" + number(i * 7919, 8)).c_str());
    w.applicationImages.push_back(application);
    w.guids.push_back(guid);
    w.expected[kApplication].push_back(application.getUrl());
    w.floorKeys[kApplication].push_back(guid);

    // Enum images by domain and value.
    const EnumQuery enumQuery{kDomains[i % 5], static_cast<int>(i / 5 + 1)};
    ImageData enumImage;
    enumImage.setDomain(enumQuery.domain.c_str());
    enumImage.setValue(enumQuery.value);
    enumImage.setUrl(imageUrl("enum", enumQuery.domain + "_" + number(enumQuery.value, 3)).c_str());
    w.enumImages.push_back(enumImage);
    w.enumQueries.push_back(enumQuery);
    w.expected[kEnum].push_back(enumImage.getUrl());
    w.floorKeys[kEnum].push_back(std::to_string(enumQuery.value) + ":" + enumQuery.domain);

    // Additional files by package, module and file name.
    const FileQuery file{"tc", kModules[i % 5], "report_footer_" + number(i, 3) + ".png"};
    ImageData additional;
    additional.setPackage(file.package.c_str());
    additional.setModule(file.module.c_str());
    additional.setName(file.name.c_str());
    additional.setUrl(imageUrl("file", file.package + file.module + "_footer_" + number(i, 3))
                          .c_str());
    w.additionalFiles.push_back(additional);
    w.fileQueries.push_back(file);
    w.expected[kFile].push_back(additional.getUrl());
    w.floorKeys[kFile].push_back("2:" + file.package + "3:" + file.module + file.name);

    // Properties by name.
    const std::string property = "report.output.setting.option" + number(i, 2);
    const std::string propertyValue = fit("value of setting " + number(i, 2), 10 + i % 31);
    w.properties.emplace(property, propertyValue);
    w.propertyNames.push_back(property);
    w.expected[kProperty].push_back(propertyValue);
    w.floorKeys[kProperty].push_back(property);

    // Currency display formats by code and currency.
    const FormatQuery formatQuery{"amnt" + number(i / 5, 2), kCurrencies[i % 5]};
    FormatData format;
    format.setCode(formatQuery.code.c_str());
    format.setCurrency(formatQuery.currency.c_str());
    format.setDecimalPoint(i % 2 == 0);
    format.setDisplayFormat(kFormats[i % 5]);
    w.formats.push_back(format);
    w.formatQueries.push_back(formatQuery);
    w.expected[kFormat].push_back(format.getDisplayFormat());
    w.floorKeys[kFormat].push_back("6:" + formatQuery.code + formatQuery.currency);

    // Report texts by number.
    const long long textNumber = 400000001LL + static_cast<long long>(i) * 37;
    const std::string text = fit("Total amount of open sales orders " + number(i, 2), 40);
    w.texts.emplace(textNumber, text);
    w.textNumbers.push_back(textNumber);
    w.expected[kText].push_back(text);
    w.floorKeys[kText].push_back(std::to_string(textNumber));

    // Messages by code.
    const std::string code = "tdslss" + number(i, 4);
    const std::string message =
        fit("Order %1$s of customer %2$s is blocked " + number(i, 2), 40 + i % 21);
    w.messages.emplace(code, message);
    w.messageCodes.push_back(code);
    w.expected[kMessage].push_back(message);
    w.floorKeys[kMessage].push_back(code);
  }
  for (std::size_t i = 0; i < kRecords; ++i) {
    w.expected[kLogo].push_back(w.logo);
    w.floorKeys[kLogo].push_back("company.logo.url." + number(i, 3));
  }
  return w;
}

// One lookup of store for query i. Templates on the store, so that the timed
// loops call the cache directly.
template <int S>
std::optional<std::string> lookup(DataFileCache& cache, const Workload& w, std::size_t i) {
  if constexpr (S == kLogo) {
    return cache.getCompanyLogo();
  } else if constexpr (S == kLabel) {
    const LabelQuery& q = w.labelQueries[i];
    return cache.findLabel(q.code.c_str(), q.length, q.height);
  } else if constexpr (S == kSensitivity) {
    return cache.findSensitivityImage(w.sizeQueries[i].height, w.sizeQueries[i].width);
  } else if constexpr (S == kApplication) {
    return cache.findApplicationImage(w.guids[i].c_str());
  } else if constexpr (S == kEnum) {
    return cache.findEnumImage(w.enumQueries[i].domain.c_str(), w.enumQueries[i].value);
  } else if constexpr (S == kFile) {
    const FileQuery& q = w.fileQueries[i];
    return cache.findAdditionalFile(q.package.c_str(), q.module.c_str(), q.name.c_str());
  } else if constexpr (S == kProperty) {
    return cache.findProperty(w.propertyNames[i].c_str());
  } else if constexpr (S == kFormat) {
    bool decimalPoint = false;
    std::optional<std::string> format = cache.findDisplayFormat(
        w.formatQueries[i].code.c_str(), w.formatQueries[i].currency.c_str(), decimalPoint);
    keep(decimalPoint);
    return format;
  } else if constexpr (S == kText) {
    return cache.findText(w.textNumbers[i]);
  } else {
    return cache.findMessage(w.messageCodes[i].c_str());
  }
}

// The floor of every store: its keys, as long as the store's, to its answers.
struct Floor {
  std::unordered_map<std::string, std::string> maps[kStores];
  const std::vector<std::string>* keys[kStores] = {};

  Floor(const Workload& w, const std::vector<std::string> (&answers)[kStores]) {
    for (int s = 0; s < kStores; ++s) {
      keys[s] = &w.floorKeys[s];
      for (std::size_t i = 0; i < kRecords; ++i) maps[s].emplace(w.floorKeys[s][i], answers[s][i]);
    }
  }

  std::string lookup(int s, std::size_t i) const {
    auto found = maps[s].find((*keys[s])[i]);
    return found != maps[s].end() ? found->second : std::string();
  }
};

template <int S>
double oursNs(DataFileCache& cache, const Workload& w) {
  std::size_t i = 0;
  return nsPerCall([&] {
    keep(lookup<S>(cache, w, i));
    if (++i == kRecords) i = 0;
  });
}

double floorNs(const Floor& floor, int s) {
  std::size_t i = 0;
  return nsPerCall([&] {
    keep(floor.lookup(s, i));
    if (++i == kRecords) i = 0;
  });
}

// One lookup in each store; returns how many lookups.
int oursRound(DataFileCache& cache, const Workload& w, std::size_t i) {
  keep(lookup<kLogo>(cache, w, i));
  keep(lookup<kLabel>(cache, w, i));
  keep(lookup<kSensitivity>(cache, w, i));
  keep(lookup<kApplication>(cache, w, i));
  keep(lookup<kEnum>(cache, w, i));
  keep(lookup<kFile>(cache, w, i));
  keep(lookup<kProperty>(cache, w, i));
  keep(lookup<kFormat>(cache, w, i));
  keep(lookup<kText>(cache, w, i));
  keep(lookup<kMessage>(cache, w, i));
  return kStores;
}

int floorRound(const Floor& floor, std::size_t i) {
  for (int s = 0; s < kStores; ++s) keep(floor.lookup(s, i));
  return kStores;
}

// One throughput run: threads run round(thread, i) until told to stop. Gives
// lookups per second; the cores they had, process CPU time over wall time
// (below the thread count when other work on the machine held a core or a
// thread slept on a lock); and the slowest thread's lookups over the mean (1
// is fair, near 0 means a thread starved).
struct Throughput {
  double lookupsPerSecond = 0;
  double cores = 0;
  double slowestShare = 0;
};

using Round = std::function<int(int thread, std::size_t i)>;

Throughput throughputRun(int threads, const Round& round) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::vector<long long> counts(static_cast<std::size_t>(threads), 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      long long count = 0;
      std::size_t i = static_cast<std::size_t>(t) * 17 % kRecords;
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) {
      }
      while (!stop.load(std::memory_order_relaxed)) {
        count += round(t, i);
        if (++i == kRecords) i = 0;
      }
      counts[static_cast<std::size_t>(t)] = count;
    });
  }
  while (ready.load() < threads) std::this_thread::yield();
  const std::clock_t cpuStart = std::clock();
  const auto start = SteadyClock::now();
  go.store(true, std::memory_order_release);
  std::this_thread::sleep_for(std::chrono::duration<double>(kThreadSeconds));
  stop.store(true);
  const double seconds = secondsSince(start);
  for (std::thread& worker : workers) worker.join();
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  long long total = 0;
  for (long long count : counts) total += count;
  const long long slowest = *std::min_element(counts.begin(), counts.end());
  Throughput result;
  result.lookupsPerSecond = static_cast<double>(total) / seconds;
  result.cores = cpuSeconds / seconds;
  result.slowestShare =
      total > 0 ? static_cast<double>(slowest) * threads / static_cast<double>(total) : 0;
  return result;
}

// The best run of every case with 1 and with 2 threads. The cases take turns,
// run by run, so that all of them meet the same moments of a busy machine.
std::vector<std::pair<Throughput, Throughput>> throughputs(const std::vector<Round>& rounds) {
  std::vector<std::pair<Throughput, Throughput>> best(rounds.size());
  for (int run = 0; run < kThreadRuns; ++run) {
    for (std::size_t c = 0; c < rounds.size(); ++c) {
      const Throughput one = throughputRun(1, rounds[c]);
      const Throughput two = throughputRun(2, rounds[c]);
      if (one.lookupsPerSecond > best[c].first.lookupsPerSecond) best[c].first = one;
      if (two.lookupsPerSecond > best[c].second.lookupsPerSecond) best[c].second = two;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------
// Label choice with many variants

struct LabelCase {
  std::string name;
  std::size_t variants = 0;
  std::size_t codes = 0;
  std::vector<LabelQuery> queries;  // each finds a variant
  std::vector<LabelData> labels;
};

// codes codes with 3 or 4 variants each (a quarter of them 4), variants in all.
LabelCase spreadLabels(std::size_t codes, std::size_t variants) {
  LabelCase c;
  c.name = std::to_string(variants) + " variants, " + std::to_string(codes) + " codes";
  c.codes = codes;
  const std::size_t fours = variants - 3 * codes;  // codes with a fourth variant
  for (std::size_t k = 0; k < codes; ++k) addVariants(c.labels, labelCode(k), k < fours ? 4 : 3, k);
  // Every code once, in an order unrelated to how they were added.
  static const int kLengths[] = {12, 25, 45, 45};
  static const int kHeights[] = {1, 1, 1, 2};
  for (std::size_t q = 0; q < codes; ++q) {
    const std::size_t k = (q * 7919) % codes;
    c.queries.push_back({labelCode(k), kLengths[q % 4], kHeights[q % 4]});
  }
  c.variants = c.labels.size();
  return c;
}

// One code with variants variants of every length up to variants and heights
// 1 to 3; the queries must look at all of them.
LabelCase oneCodeLabels(std::size_t variants) {
  LabelCase c;
  c.name = std::to_string(variants) + " variants, 1 code";
  c.codes = 1;
  const std::string code = labelCode(0);
  for (std::size_t v = 0; v < variants; ++v) {
    LabelData label;
    label.setCode(code.c_str());
    label.setLength(static_cast<int>(v + 1));
    label.setHeight(static_cast<int>(v % 3 + 1));
    label.setText(fit("Sales order delivery address", std::min<std::size_t>(v + 1, 60)).c_str());
    c.labels.push_back(label);
  }
  c.queries = {{code, 30, 1}, {code, 60, 2}, {code, 45, 3}, {code, 2000, 3}};
  c.variants = c.labels.size();
  return c;
}

struct LabelRow {
  std::string name;
  double ours = 0;
  double floor = 0;
  bool ok = true;
};

LabelRow measureLabels(const LabelCase& c) {
  LabelRow row;
  row.name = c.name;
  DataFileCache cache(nullptr);
  cache.addLabelVariants(c.labels);
  std::unordered_map<std::string, std::string> floorMap;
  for (const LabelQuery& q : c.queries) {
    const std::optional<std::string> answer = cache.findLabel(q.code.c_str(), q.length, q.height);
    if (!answer || answer->empty()) row.ok = false;
    floorMap.emplace(q.code, answer.value_or(""));
  }
  const std::size_t n = c.queries.size();
  std::size_t i = 0;
  row.ours = nsPerCall([&] {
    const LabelQuery& q = c.queries[i];
    keep(cache.findLabel(q.code.c_str(), q.length, q.height));
    if (++i == n) i = 0;
  });
  i = 0;
  row.floor = nsPerCall([&] {
    auto found = floorMap.find(c.queries[i].code);
    keep(found != floorMap.end() ? found->second : std::string());
    if (++i == n) i = 0;
  });
  return row;
}

double average(const std::vector<std::string>& texts) {
  std::size_t total = 0;
  for (const std::string& text : texts) total += text.size();
  return texts.empty() ? 0 : static_cast<double>(total) / static_cast<double>(texts.size());
}

void warn(const std::string& message) { std::printf("WARNING: %s\n", message.c_str()); }

}  // namespace

int main() {
  // The report server runs many threads. glibc's locks skip their atomic
  // instructions until a process starts its first thread, which would make
  // the store lock look almost free; start one so it costs what it costs there.
  std::thread([] {}).join();

  CountingSink sink;
  quilrun::LogStream::redirect(&sink);
  quilrun::logLevel.store(3);

  const Workload w = makeWorkload();
  DataFileCache cache(nullptr);
  w.fill(cache);

  // Every query must find its record, or the figures would time misses.
  std::vector<std::string> answers[kStores];
  for (std::size_t i = 0; i < kRecords; ++i) {
    const std::optional<std::string> found[kStores] = {
        lookup<kLogo>(cache, w, i),   lookup<kLabel>(cache, w, i),
        lookup<kSensitivity>(cache, w, i), lookup<kApplication>(cache, w, i),
        lookup<kEnum>(cache, w, i),   lookup<kFile>(cache, w, i),
        lookup<kProperty>(cache, w, i), lookup<kFormat>(cache, w, i),
        lookup<kText>(cache, w, i),   lookup<kMessage>(cache, w, i)};
    for (int s = 0; s < kStores; ++s) {
      const std::string& expected = w.expected[s][i];
      if (!found[s] || found[s]->empty() || (!expected.empty() && *found[s] != expected)) {
        warn(std::string(kStoreNames[s]) + " query " + std::to_string(i) +
             " does not find its record");
      }
      answers[s].push_back(found[s].value_or(""));
    }
  }
  const Floor floors0(w, answers);

  // 1. One lookup per store.
  double ours[kStores];
  double floors[kStores];
  ours[kLogo] = oursNs<kLogo>(cache, w);
  ours[kLabel] = oursNs<kLabel>(cache, w);
  ours[kSensitivity] = oursNs<kSensitivity>(cache, w);
  ours[kApplication] = oursNs<kApplication>(cache, w);
  ours[kEnum] = oursNs<kEnum>(cache, w);
  ours[kFile] = oursNs<kFile>(cache, w);
  ours[kProperty] = oursNs<kProperty>(cache, w);
  ours[kFormat] = oursNs<kFormat>(cache, w);
  ours[kText] = oursNs<kText>(cache, w);
  ours[kMessage] = oursNs<kMessage>(cache, w);
  for (int s = 0; s < kStores; ++s) floors[s] = floorNs(floors0, s);

  // 2. Threads.
  DataFileCache second(nullptr);
  w.fill(second);
  DataFileCache* own[2] = {&cache, &second};
  const Floor secondFloor(w, answers);
  const Floor* floorOf[2] = {&floors0, &secondFloor};
  const auto threadRows = throughputs({
      [&](int, std::size_t i) { return oursRound(cache, w, i); },
      [&](int t, std::size_t i) { return oursRound(*own[t], w, i); },
      [&](int t, std::size_t i) { return floorRound(*floorOf[t], i); },
  });

  // 3. Label choice.
  std::vector<LabelRow> labelRows;
  labelRows.push_back(measureLabels(spreadLabels(3, 10)));
  labelRows.push_back(measureLabels(spreadLabels(3000, 10000)));
  labelRows.push_back(measureLabels(oneCodeLabels(1000)));
  for (const LabelRow& row : labelRows) {
    if (!row.ok) warn("label case '" + row.name + "': a query finds no variant");
  }

  // The table.
  std::printf("\ncache_bench: best of %d batches of %.0f ms per figure, %d runs of %.0f ms per "
              "throughput; %u hardware threads\n",
              kRuns, kBatchSeconds * 1000, kThreadRuns, kThreadSeconds * 1000,
              std::thread::hardware_concurrency());
  std::printf("\n1. One cached lookup, %zu records per store, keys cycled; floor: "
              "unordered_map<string,string>::find of a key as long + copy of the value\n",
              kRecords);
  std::printf("%-22s %7s %7s %9s %9s %10s\n", "store", "key", "answer", "ours ns", "floor ns",
              "ours/floor");
  int met = 0;
  for (int s = 0; s < kStores; ++s) {
    const double ratio = ours[s] / floors[s];
    if (ratio <= kGoalFloorRatio) ++met;
    std::printf("%-22s %7.1f %7.1f %9.1f %9.1f %10.2f%s\n", kStoreNames[s],
                s == kLogo ? 0.0 : average(w.floorKeys[s]), average(answers[s]), ours[s],
                floors[s], ratio, ratio <= kGoalFloorRatio ? "" : "  (above goal)");
  }
  std::printf("goal: ours within %.0fx of the floor; met by %d of %d stores "
              "(key, answer: mean length in characters; the logo has no key, its floor "
              "uses %zu-character keys)\n",
              kGoalFloorRatio, met, kStores, w.floorKeys[kLogo][0].size());

  std::printf("\n2. Throughput, million lookups/s, a round of one lookup in each of the ten "
              "stores\n");
  std::printf("%-26s %9s %9s %8s %13s %8s\n", "case", "1 thread", "2 threads", "scaling",
              "cores 1 / 2", "slowest");
  const auto throughputRow = [](const char* name, const Throughput& one, const Throughput& two) {
    std::printf("%-26s %9.2f %9.2f %8.2f %6.2f / %4.2f %8.2f\n", name,
                one.lookupsPerSecond / 1e6, two.lookupsPerSecond / 1e6,
                two.lookupsPerSecond / one.lookupsPerSecond, one.cores, two.cores,
                two.slowestShare);
  };
  const char* const threadCases[] = {"(a) one shared cache", "(b) one cache per thread",
                                     "floor, maps per thread"};
  for (std::size_t c = 0; c < threadRows.size(); ++c) {
    throughputRow(threadCases[c], threadRows[c].first, threadRows[c].second);
  }
  std::printf("cores: process CPU time over wall time in the best run (below 2 with 2 threads: "
              "a thread slept on the lock, or other work held a core); slowest: the slower "
              "thread's lookups over the mean\n");

  std::printf("\n3. Label choice, findLabel cycling over every code in the store\n");
  std::printf("%-28s %9s %9s %10s %10s\n", "labels cached", "ours ns", "floor ns", "ours/floor",
              "vs 10");
  for (const LabelRow& row : labelRows) {
    std::printf("%-28s %9.1f %9.1f %10.2f %10.2f\n", row.name.c_str(), row.ours, row.floor,
                row.ours / row.floor, row.ours / labelRows[0].ours);
  }
  const double labelRatio = labelRows[1].ours / labelRows[0].ours;
  std::printf("goal: 10,000 variants within %.0fx of 10: %.2fx, %s\n", kGoalLabelRatio,
              labelRatio, labelRatio <= kGoalLabelRatio ? "met" : "not met");

  quilrun::LogStream::redirect(nullptr);
  std::printf("\nlog lines written during the run: %ld\n", sink.lines());
  if (sink.lines() != 0) warn("lookups wrote log lines; the figures include logging");

  // The same figures for bench/run's table.
  using quilrun::bench::printResult;
  char goal[16];
  std::snprintf(goal, sizeof goal, "<=%g", kGoalFloorRatio);
  for (int s = 0; s < kStores; ++s) {
    printResult("cache_bench", kStoreNames[s], ours[s], "ns", floors[s],
                "unordered_map find, key as long, + copy", goal);
  }
  const char* const threadFigures[] = {"round, one shared cache", "round, one cache per thread"};
  for (std::size_t c = 0; c < 2; ++c) {
    printResult("cache_bench", std::string(threadFigures[c]) + ", 1 thread",
                threadRows[c].first.lookupsPerSecond / 1e6, "M lookups/s",
                threadRows[2].first.lookupsPerSecond / 1e6, "unordered_maps, same round, 1 thread");
    printResult("cache_bench", std::string(threadFigures[c]) + ", 2 threads",
                threadRows[c].second.lookupsPerSecond / 1e6, "M lookups/s",
                threadRows[2].second.lookupsPerSecond / 1e6,
                "unordered_maps per thread, same round, 2 threads");
  }
  for (const LabelRow& row : labelRows) {
    printResult("cache_bench", "findLabel, " + row.name, row.ours, "ns", row.floor,
                "unordered_map find of the code + copy");
  }
  std::snprintf(goal, sizeof goal, "<=%g", kGoalLabelRatio);
  printResult("cache_bench", "findLabel, " + labelRows[1].name + ", against 10", labelRows[1].ours,
              "ns", labelRows[0].ours, "findLabel with 10 variants, 3 codes", goal);
  return 0;
}
