// transport_bench: the library's own time per web-service request, beyond
// the transfer: each kind of request the client sends, made through
// WebServiceClient (and once through CurlHelper::postXmlRequest alone)
// against erp-sim, beside raw libcurl posts of the very same request on a
// kept-alive connection, measured in the same run. Then the parts of that
// time on their own (Google Benchmark, no network). Never fails on speed.
//
//   transport_bench [--spread] [rounds per batch (default 300)] [batches (default 7)]
//                   [--benchmark_... flags of Google Benchmark for the parts]
//
// The program, and erp-sim with it, runs on one CPU (the last it may use),
// so that the exchanges are the same serial ones for both ways of posting
// and the other CPUs' load and cross-CPU wake-ups stay out of the
// comparison; --spread lets them run on any CPU.
//
// erp-sim runs as a child process on a free port with the demo fixtures;
// data file R1001 in a temporary data share names erp-sim's URL and the
// fixture's session, and its cache holds the session's properties (so a
// remote call is one request, as on a warm data file). The kinds:
//
//   CurlHelper            postXmlRequest of the properties request on a
//                         connection lent by the pool: URL and cookie built,
//                         the request's own options set, the reply copied
//   getProperties         + printing the request, parsing the reply, the map
//   getCompanyLogo        a store request and its URL reply
//   getLabel, getMessage, getText, getCurrencyFormats
//                         remote calls: the call printed, the callResponse
//                         parsed and read into records or text
//
// The floor of each kind is the library's own request as erp-sim recorded
// it (bench/RawRequest.h: same URL, body and headers) posted with bare
// libcurl on one kept-alive handle. Each round posts every kind once
// through the library and once raw, the order alternating, each request
// timed on its own, so that a busy moment of the (usually shared) machine
// hits both alike. A batch's figure per kind is the mean of its requests;
// the time beyond the transfer is the median of the differences of the two
// posts of each round (a busy moment that delays one post moves one
// difference, not the median).
//
// Each request is timed twice: on the wall clock, and on the thread's CPU
// clock (CLOCK_THREAD_CPUTIME_ID: the thread's own work, in the process and
// in the kernel for it, without the wait for the reply). The library's time
// beyond the transfer is work on the calling thread, so the CPU figure
// holds all of it, and a machine shared with other busy processes (two
// CPUs, load 5, where wall-clock differences of single posts swing by tens
// of microseconds) leaves it nearly undisturbed; the goal, at most 15 us
// per request, is set on it. The wall-clock difference is printed beside
// it. Every reply is checked. The log level stays at 3, so nothing is
// logged per request; the lines are counted into a sink and the count
// printed.
//
// The parts (Google Benchmark, in this process, without network): printing
// a remote call's request directly and as the document tree it was before;
// reading a label reply with the direct searches and with the XPath
// selections used before; setting a request's own options on a handle that
// keeps the lasting ones, and a reset with every option as before; reading
// a data file's session (DataFileCache::readExtraData, in src/cache, which
// a cold data file pays once) and its two XPath selections alone.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "BenchResult.h"
#include "RawRequest.h"
#include "cache/DataFileCache.h"
#include "cache/XmlSearch.h"
#include "diagnostics/LogRecord.h"
#include "diagnostics/LogStream.h"
#include "erp-sim/ErpSimProcess.h"
#include "server/ConnectionPool.h"
#include "server/CurlHelper.h"
#include "server/RawXml.h"
#include "server/VarnDLLCall.h"
#include "server/WebServiceClient.h"
#include "support/Installation.h"

namespace {

using quilrun::CurlHelper;
using quilrun::DataFileCache;
using quilrun::PostResult;
using quilrun::VarnDLLCall;
using quilrun::VarnDLLParameter;
using quilrun::WebServiceClient;
using SteadyClock = std::chrono::steady_clock;

const char* const kBench = "transport_bench";
const char* const kDataFile = "R1001";
const char* const kSession = "9F2C4E61A07B3D58C1E2F3A4B5C6D7E8";
const char* const kLogo = "https://erp.example.com/images/company/042/logo.png";
constexpr int kWarmUpRounds = 100;
constexpr double kGoalMicros = 15;

class CountingSink : public quilrun::LogSink {
 public:
  void writeLine(const std::string&) override { ++lines_; }
  long lines() const { return lines_.load(); }

 private:
  std::atomic<long> lines_{0};
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double minimum(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// The time one post took: on the wall clock, and on this thread's CPU clock
// (the work of this thread, in the process and in the kernel for it; the
// wait for erp-sim's reply is not in it, nor are the moments another
// process had the CPU).
struct Took {
  double wall = 0;  // us
  double cpu = 0;   // us
};

double threadCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

Took timed(const std::function<bool()>& post, bool& ok) {
  const double cpuStart = threadCpuMicros();
  const SteadyClock::time_point start = SteadyClock::now();
  ok = post();
  const SteadyClock::time_point end = SteadyClock::now();
  return {std::chrono::duration<double, std::micro>(end - start).count(),
          threadCpuMicros() - cpuStart};
}

// A figure per batch of one way of posting one kind.
struct Batches {
  std::vector<double> wall;  // mean us per request
  std::vector<double> cpu;   // mean us of CPU per request
};

// One kind of request: the library's way and its floor.
struct Kind {
  Kind(const char* kindName, const char* kindEndpoint, std::function<bool()> oursWay,
       std::function<void()> before = {})
      : name(kindName),
        endpoint(kindEndpoint),
        ours(std::move(oursWay)),
        prepare(std::move(before)) {}

  const char* name;
  const char* endpoint;
  std::function<bool()> ours;                       // false: failed, or another answer
  std::function<void()> prepare;                    // before each of ours, untimed (may be empty)
  std::unique_ptr<quilrun::bench::RawRequest> raw;  // the floor, recorded after a first run
  Batches oursBatches;
  Batches rawBatches;
  // Per round, the library's post minus the raw one of the same round.
  std::vector<double> cpuDifferences;
  std::vector<double> wallDifferences;
  long failures = 0;
  Took oursSum;
  Took rawSum;

  // The library's time per request beyond the floor's: the median of the
  // differences of the posts paired by round, on the CPU clock and on the
  // wall clock. A busy moment that delays one post of a pair moves one
  // difference, not the median.
  double beyondCpu() const { return median(cpuDifferences); }
  double beyondWall() const { return median(wallDifferences); }
};

void add(Took& sum, const Took& one) {
  sum.wall += one.wall;
  sum.cpu += one.cpu;
}

// rounds in which every kind posts once its way and once raw, in an order
// that alternates; adds each kind's batch figures unless this is the warm-up.
void runBatch(int rounds, std::vector<Kind>& kinds, CURL* rawHandle, bool warmUp) {
  for (Kind& kind : kinds) kind.oursSum = kind.rawSum = Took();
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      Kind& kind = kinds[k];
      const std::function<bool()> raw = [&] { return kind.raw->post(rawHandle); };
      const bool oursFirst = (round + static_cast<int>(k)) % 2 == 0;
      bool ok = true;
      bool rawOk = true;
      if (kind.prepare) kind.prepare();
      Took ours;
      if (oursFirst) ours = timed(kind.ours, ok);
      const Took floor = timed(raw, rawOk);
      if (!oursFirst) ours = timed(kind.ours, ok);
      if (!ok || !rawOk) ++kind.failures;
      add(kind.oursSum, ours);
      add(kind.rawSum, floor);
      if (!warmUp) {
        kind.cpuDifferences.push_back(ours.cpu - floor.cpu);
        kind.wallDifferences.push_back(ours.wall - floor.wall);
      }
    }
  }
  if (warmUp) return;
  for (Kind& kind : kinds) {
    kind.oursBatches.wall.push_back(kind.oursSum.wall / rounds);
    kind.oursBatches.cpu.push_back(kind.oursSum.cpu / rounds);
    kind.rawBatches.wall.push_back(kind.rawSum.wall / rounds);
    kind.rawBatches.cpu.push_back(kind.rawSum.cpu / rounds);
  }
}

// The parts ------------------------------------------------------------------------

// Inputs of the parts, taken from the real exchange with erp-sim.
struct PartInputs {
  std::string labelReply;
  std::string dataFileText;
};
PartInputs partInputs;

void addLabelParameters(VarnDLLCall& call) {
  call.addParameter("LABELCODE", VarnDLLParameter::kIn, VarnDLLParameter::kString)
      ->setStringValue("tdsls.orno");
  call.addParameter("LANGUAGE", VarnDLLParameter::kIn, VarnDLLParameter::kString)
      ->setStringValue("2");
  call.addParameter("callResult", VarnDLLParameter::kOut, VarnDLLParameter::kXmlNode);
  call.setDataFile(kDataFile);
}

void printLabelRequestDirect(benchmark::State& state) {
  for (auto _ : state) {
    VarnDLLCall call("GetLabelVariants");
    addLabelParameters(call);
    std::string request = call.buildRequest();
    benchmark::DoNotOptimize(request);
  }
}

// The request as it was built before: a pugixml document, printed.
void printLabelRequestTree(benchmark::State& state) {
  for (auto _ : state) {
    VarnDLLCall call("GetLabelVariants");
    addLabelParameters(call);
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("callRequest");
    root.append_child("datafile").text().set(kDataFile);
    pugi::xml_node constructor = root.append_child("dllRequest").append_child("constructor");
    constructor.append_attribute("language") = "VarnDLL";
    constructor.append_child("dll").text().set(VarnDLLCall::kDllName);
    constructor.append_child("method").text().set("GetLabelVariants");
    pugi::xml_node list = constructor.append_child("parameters");
    for (const char* name : {"LABELCODE", "LANGUAGE"}) {
      pugi::xml_node element = list.append_child(name);
      element.append_attribute("scope") = VarnDLLParameter::getScopeDescription(0).c_str();
      element.append_attribute("dt") = VarnDLLParameter::getTypeDescription(2).c_str();
      element.append_attribute("dims") = 10;
      element.append_child(pugi::node_pcdata)
          .set_value(call.findParameter(name)->getValueAsString().c_str());
    }
    pugi::xml_node out = list.append_child("callResult");
    out.append_attribute("scope") = "out";
    out.append_attribute("ct") = "elements";
    std::string request = quilrun::RawXml::print(root);
    benchmark::DoNotOptimize(request);
  }
}

void readLabelReplyDirect(benchmark::State& state) {
  for (auto _ : state) {
    VarnDLLCall call("GetLabelVariants");
    addLabelParameters(call);
    if (!call.processResponse(partInputs.labelReply.c_str())) state.SkipWithError("reply refused");
    int labels = 0;
    quilrun::XmlSearch::each(
        call.findParameter("callResult")->getXmlValue(), "LABELS", "LABEL",
        [&](const pugi::xml_node& label) { labels += label.attribute("LENGTH").as_int(); });
    benchmark::DoNotOptimize(labels);
  }
}

// The reply as it was read before: the same parse, XPath selections.
void readLabelReplyXPath(benchmark::State& state) {
  for (auto _ : state) {
    VarnDLLCall call("GetLabelVariants");
    addLabelParameters(call);
    pugi::xml_document document;
    document.load_string(partInputs.labelReply.c_str());
    const pugi::xml_node status = document.select_node("/callResponse/status").node();
    const pugi::xml_node reply = document.select_node("/callResponse/dllResponse/reply").node();
    benchmark::DoNotOptimize(status);
    const pugi::xml_node method = reply.first_child();
    const pugi::xml_node result = method.child("callResult");
    int labels = 0;
    for (const pugi::xpath_node& label : result.select_nodes("//LABELS/LABEL")) {
      labels += label.node().attribute("LENGTH").as_int();
    }
    benchmark::DoNotOptimize(labels);
  }
}

// A request's own options on a handle that keeps the lasting ones.
void requestOptionsOnly(benchmark::State& state) {
  CURL* handle = curl_easy_init();
  const std::string url = "http://127.0.0.1:1/svcgw/call";
  const std::string body(400, 'x');
  const std::string cookie = std::string("JSESSIONID=") + kSession;
  char reply = 0;
  for (auto _ : state) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(handle, CURLOPT_COOKIE, cookie.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
  }
  curl_easy_cleanup(handle);
}

// A reset and every option, as every request did before.
void resetAndAllOptions(benchmark::State& state) {
  CURL* handle = curl_easy_init();
  const std::string url = "http://127.0.0.1:1/svcgw/call";
  const std::string body(400, 'x');
  const std::string cookie = std::string("JSESSIONID=") + kSession;
  char reply = 0;
  char error[CURL_ERROR_SIZE];
  for (auto _ : state) {
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_COOKIE, cookie.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, CurlHelper::kUserAgent);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlHelper::writeMemoryCallback);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(64) << 20);
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);
  }
  curl_easy_cleanup(handle);
}

// A cold data file's session read (src/cache): the file read, parsed, and
// two XPath selections.
void readDataFileSession(benchmark::State& state) {
  for (auto _ : state) {
    quilrun::Session session = DataFileCache::readExtraData(kDataFile);
    benchmark::DoNotOptimize(session);
  }
}

// readExtraData's two XPath selections alone, on the parsed data file, and
// the same found by a direct search.
void dataFileSelectionsXPath(benchmark::State& state) {
  pugi::xml_document document;
  document.load_string(partInputs.dataFileText.c_str());
  for (auto _ : state) {
    std::string id = document.select_node("//jsessionId").node().child_value();
    std::string url = document.select_node("//webserviceURL").node().child_value();
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(url);
  }
}

void dataFileSelectionsDirect(benchmark::State& state) {
  pugi::xml_document document;
  document.load_string(partInputs.dataFileText.c_str());
  for (auto _ : state) {
    std::string id = quilrun::XmlSearch::first(document, "jsessionId").child_value();
    std::string url = quilrun::XmlSearch::first(document, "webserviceURL").child_value();
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(url);
  }
}

// The parts' names, in the order they run, as the table shows them.
const std::vector<std::pair<const char*, void (*)(benchmark::State&)>> kParts = {
    {"part: print a label call request, directly", &printLabelRequestDirect},
    {"part: print a label call request, as a tree (before)", &printLabelRequestTree},
    {"part: read a label reply, direct searches", &readLabelReplyDirect},
    {"part: read a label reply, XPath (before)", &readLabelReplyXPath},
    {"part: curl options per request, lasting ones kept", &requestOptionsOnly},
    {"part: curl reset + every option (before)", &resetAndAllOptions},
    {"part: data file session read (src/cache readExtraData)", &readDataFileSession},
    {"part: its two XPath selections alone", &dataFileSelectionsXPath},
    {"part: the same two by direct search", &dataFileSelectionsDirect},
};

// Keeps each part's CPU time per iteration, in nanoseconds (the process's
// own work, which a busy machine disturbs less than the wall-clock time),
// beside the console output.
class PartsReporter : public benchmark::ConsoleReporter {
 public:
  PartsReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred) nanoseconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;
};

// Starts erp-sim, measures and prints the tables; returns the exit code.
int run(int rounds, int batches, const CountingSink& sink) {
  quilrun::Installation installation;
  quilrun::ErpSimProcess sim(QUILRUN_ERP_SIM, {"--port", "0", "--data", QUILRUN_DEMO_FIXTURES},
                             (installation.root() / "erp-sim-stderr.txt").string());
  if (sim.url().empty()) {
    std::fprintf(stderr, "transport_bench: erp-sim did not start: %s\n", sim.errorOutput().c_str());
    return 1;
  }
  installation.writeSession(kDataFile, kSession, sim.url());
  partInputs.dataFileText = "<session><jsessionId>" + std::string(kSession) +
                            "</jsessionId><webserviceURL>" + sim.url() +
                            "</webserviceURL></session>";
  DataFileCache cache(kDataFile);
  WebServiceClient client(std::make_unique<CurlHelper>());
  const std::optional<quilrun::StringMap> properties = client.getProperties(cache);
  if (!properties) {
    std::fprintf(stderr, "transport_bench: erp-sim gave no properties\n");
    return 1;
  }
  cache.setProperties(*properties);

  // CurlHelper alone, on a connection of a pool of its own.
  CurlHelper helper;
  quilrun::ConnectionPool pool;
  const quilrun::ConnectorSettings settings;
  std::string propertiesRequest;
  quilrun::RawXml::Writer(propertiesRequest)
      .open("propertiesRequest")
      .element("datafile", kDataFile)
      .close();

  std::vector<Kind> kinds;
  kinds.emplace_back("CurlHelper::postXmlRequest (properties)", "properties", [&] {
    quilrun::ConnectionPool::Refusal refusal;
    const quilrun::ConnectionPool::Lease lease = pool.acquire(kDataFile, 32, 10000, refusal);
    const PostResult result = helper.postXmlRequest(cache.getSession(), &lease.connection(),
                                                    "properties", propertiesRequest, settings);
    return result.success && result.statusCode == 200 &&
           result.body.find("<status>1</status>") != std::string::npos;
  });
  kinds.emplace_back("getProperties (properties)", "properties",
                     [&] { return client.getProperties(cache).has_value(); });
  kinds.emplace_back("getCompanyLogo (store)", "store",
                     [&] { return client.getCompanyLogo(cache).value == kLogo; });
  kinds.emplace_back("getLabel (call)", "call", [&] {
    const auto labels = client.getLabel(cache, "tdsls.orno");
    return labels.has_value() && !labels->empty();
  });
  kinds.emplace_back("getMessage (call)", "call",
                     [&] { return client.getMessage(cache, "tcmcs0010").value == "Page"; });
  kinds.emplace_back("getText (call)", "call",
                     [&] { return !client.getText(cache, 1001).value.empty(); });
  // The formats go into a cache emptied of them before each request.
  kinds.emplace_back(
      "getCurrencyFormats (call)", "call",
      [&] {
        client.getCurrencyFormats(cache);
        bool decimalPoint = false;
        return cache.findDisplayFormat("AMT", "EUR", decimalPoint).has_value();
      },
      [&] { cache.setCurrencyFormats({}); });
  // Each floor is the request the library just made, as erp-sim recorded it.
  for (Kind& kind : kinds) {
    if (kind.prepare) kind.prepare();
    if (!kind.ours()) {
      std::fprintf(stderr, "transport_bench: %s failed\n", kind.name);
      return 1;
    }
    kind.raw = std::make_unique<quilrun::bench::RawRequest>(sim.port(), kind.endpoint);
  }
  {
    // The label reply for the parts.
    quilrun::ConnectionPool::Refusal refusal;
    const quilrun::ConnectionPool::Lease lease = pool.acquire(kDataFile, 32, 10000, refusal);
    VarnDLLCall call("GetLabelVariants");
    addLabelParameters(call);
    partInputs.labelReply = helper
                                .postXmlRequest(cache.getSession(), &lease.connection(), "call",
                                                call.buildRequest(), settings)
                                .body;
  }

  CURL* rawHandle = curl_easy_init();
  runBatch(kWarmUpRounds, kinds, rawHandle, true);
  const long linesBefore = sink.lines();
  for (int b = 0; b < batches; ++b) runBatch(rounds, kinds, rawHandle, false);
  const long linesDuring = sink.lines() - linesBefore;
  curl_easy_cleanup(rawHandle);

  std::printf("transport_bench: HTTP keep-alive POSTs to erp-sim, %s\n", sim.url().c_str());
  std::printf(
      "libcurl %s; %d batches of %d rounds, each round every kind once the library's "
      "way and once raw, after %d warm-up rounds; log level %d\n\n",
      curl_version_info(CURLVERSION_NOW)->version, batches, rounds, kWarmUpRounds,
      quilrun::logLevel.load());
  std::printf("%-42s %10s %10s %8s %10s %10s %10s %10s %9s\n", "kind of request", "ours", "raw",
              "ratio", "ours CPU", "raw CPU", "beyond", "beyond", "failures");
  std::printf("%-42s %10s %10s %8s %10s %10s %10s %10s\n", "", "us/req", "us/req", "", "us/req",
              "us/req", "CPU us", "wall us");
  std::printf("%-42s %10s %10s %8s %10s %10s %10s %10s\n", "", "best", "best", "", "median",
              "median", "", "");
  bool allMet = true;
  long failures = 0;
  for (const Kind& kind : kinds) {
    allMet = allMet && kind.beyondCpu() <= kGoalMicros;
    failures += kind.failures;
    std::printf("%-42s %10.1f %10.1f %7.2fx %10.1f %10.1f %10.1f %10.1f %9ld\n", kind.name,
                minimum(kind.oursBatches.wall), minimum(kind.rawBatches.wall),
                minimum(kind.oursBatches.wall) / minimum(kind.rawBatches.wall),
                median(kind.oursBatches.cpu), median(kind.rawBatches.cpu), kind.beyondCpu(),
                kind.beyondWall(), kind.failures);
  }
  std::printf(
      "\nbest: the best batch's mean; median: over the batches; beyond: the library's "
      "time per request\nbeyond the raw post's, the median of the differences of the "
      "two posts of each round\n");
  std::printf("\nlibrary time beyond the transfer (CPU), goal <= %.0f us per request: %s\n",
              kGoalMicros, allMet ? "met for every kind" : "NOT met for every kind");
  std::printf("log lines during the timed requests: %ld (before them: %ld)\n\n", linesDuring,
              linesBefore);

  // The parts, without network.
  PartsReporter reporter;
  for (const auto& [name, function] : kParts) {
    benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kNanosecond)->MinTime(0.3);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // The same figures for bench/run's table.
  const std::string floorName = "raw libcurl POST of the same request, kept alive";
  for (const Kind& kind : kinds) {
    quilrun::bench::printResult(kBench, std::string(kind.name) + ", beyond the transfer (CPU)",
                                kind.beyondCpu(), "us/request", 0, "", "<=15");
  }
  for (const Kind& kind : kinds) {
    quilrun::bench::printResult(kBench, std::string(kind.name) + ", beyond (wall clock)",
                                kind.beyondWall(), "us/request");
  }
  for (const Kind& kind : kinds) {
    quilrun::bench::printResult(kBench, kind.name, minimum(kind.oursBatches.wall), "us/request",
                                minimum(kind.rawBatches.wall), floorName);
  }
  for (const auto& [name, function] : kParts) {
    const auto found = reporter.nanoseconds.find(name);
    if (found != reporter.nanoseconds.end()) {
      quilrun::bench::printResult(kBench, name, found->second, "ns CPU");
    }
  }
  if (failures != 0) {
    std::printf("WARNING: some requests failed or gave another answer; the figures are suspect\n");
    return 1;
  }
  return 0;
}

}  // namespace

// Keeps this process, and the children it starts, on the last CPU it may
// use; returns that CPU, or -1 when it could not.
int pinToOneCpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  int last = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) last = cpu;
  }
  if (last < 0) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(last, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0 ? last : -1;
}

int main(int argc, char** argv) {
  // Google Benchmark takes its own flags (for the parts) and leaves the rest.
  benchmark::Initialize(&argc, argv);
  std::vector<int> numbers;
  bool spread = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--spread") {
      spread = true;
    } else {
      numbers.push_back(std::max(1, std::atoi(argv[i])));
    }
  }
  const int rounds = numbers.size() > 0 ? numbers[0] : 300;
  const int batches = numbers.size() > 1 ? numbers[1] : 7;
  if (!spread) {
    const int cpu = pinToOneCpu();
    if (cpu >= 0) {
      std::printf("transport_bench and erp-sim run on CPU %d\n", cpu);
    } else {
      std::printf("transport_bench could not keep to one CPU; it runs on any\n");
    }
  }
  curl_global_init(CURL_GLOBAL_ALL);
  CountingSink sink;
  quilrun::LogStream::redirect(&sink);
  const int exitCode = run(rounds, batches, sink);
  quilrun::LogStream::redirect(nullptr);
  curl_global_cleanup();
  return exitCode;
}
