/*
 * Sends a data file's requests to the web service and turns the replies into answers, property
 * maps and cached formats. postRequest is the single path to the transport: it refuses while the
 * cache holds requests, leases a pooled connection, checks the hold again, posts, and after a
 * timed-out transfer holds that data file's requests for kHoldSeconds. Image and file lookups post
 * an imageRequest to "store" and read back a URL. Properties come from "properties" and are kept
 * in the cache, and library calls go through VarnDLLCall to "call". Settings are copied under a
 * mutex for each post, so configure may run while requests are in flight.
 */
#include "server/WebServiceClient.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "cache/DataFileCache.h"
#include "cache/XmlSearch.h"
#include "diagnostics/LogRecord.h"
#include "platform/Clock.h"
#include "server/RawXml.h"
#include "server/VarnDLLCall.h"

namespace quilrun {

namespace {

// Turns null C strings into "" so that requests and log lines never receive a null pointer.
const char* text(const char* value) { return value != nullptr ? value : ""; }

// "//name": the text of the first element of that name in the reply, or "".
std::string firstText(const pugi::xml_node& document, const char* name) {
  return XmlSearch::first(document, name).child_value();
}

// <imageRequest><datafile>…</datafile><type>kind</type>, then each of the
// kind's own elements with its text, in order.
std::string imageRequest(const DataFileCache& cache, int kind,
                         std::initializer_list<std::pair<const char*, const char*>> elements) {
  std::string request;
  request.reserve(160);
  RawXml::Writer xml(request);
  // For getSensitivityImage(cache, 40, 120) the children come out as datafile, type 1, height 40
  // and width 120, in that order.
  xml.open("imageRequest");
  xml.element("datafile", cache.getDataFileName().c_str());
  // The kind numbers are chosen by the callers here: 0 logo, 1 sensitivity image, 2 application
  // image, 3 enum image, 4 additional file, 5 barcode.
  xml.element("type", std::to_string(kind).c_str());
  for (const auto& [name, value] : elements) xml.element(name, value);
  xml.close();
  return request;
}

// A property's value, or "" when absent.
std::string valueOf(const StringMap& properties, const char* name) {
  auto found = properties.find(name);
  // A missing property and a property with an empty value both come back as "".
  return found != properties.end() ? found->second : std::string();
}

const char* const kLanguage = "Language";
// Uses the cache's own key, so lookups through the cache and through a fetched map agree.
const char* const kCompanyNumber = DataFileCache::kCompanyNumber;
const char* const kDecimalSeparator = "DecimalSeparator";
const char* const kPostRequest = "WebServiceClient::postRequest";

// seconds as "2026-12-11 13:04:02 UTC".
std::string utcText(std::int64_t seconds) {
  const UtcTime utc = Clock::utcOf(seconds);
  char text[40];
  // Forty bytes hold the fixed format with a four-digit year; snprintf cuts the text short rather
  // than writing past the buffer.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", utc.year, utc.month,
                utc.day, utc.hour, utc.minute, utc.second);
  return text;
}

}  // namespace

// Takes ownership of the transport helper.
WebServiceClient::WebServiceClient(std::unique_ptr<CurlHelper> curlHelper)
    : curlHelper_(std::move(curlHelper)) {}

void WebServiceClient::configure(const ConnectorSettings& settings) {
  MutexLock lock(&settingsMutex_);
  // Replaces all settings at once under the same mutex that settings() reads with.
  settings_ = settings;
}

ConnectorSettings WebServiceClient::settings() const {
  MutexLock lock(&settingsMutex_);
  // Returns a copy, so one post works with one consistent set even if configure runs during it.
  return settings_;
}

// Only idle connections are closed.
void WebServiceClient::closeIdleConnections() { pool_.closeIdle(); }

bool WebServiceClient::held(const DataFileCache& cache, std::int64_t now) {
  const DataFileCache::RequestHold hold = cache.getRequestHold();
  // A hold ends at its until second: with until 1000, a request at second 1000 is sent. Each
  // refused request logs one error line with the hold's end and reason.
  if (hold.until <= now) return false;
  QLOG(kPostRequest, 1, LogType::Error)
      << "Web service not asked for datafile '" << cache.getDataFileName() << "' until "
      << utcText(hold.until) << ": " << hold.reason << std::endl;
  return true;
}

PostResult WebServiceClient::postRequest(DataFileCache& cache, const char* servicePath,
                                         const std::string& request) {
  const Session& session = cache.getSession();
  // One snapshot serves the whole post: the pool limit, the connect wait and the timeouts quoted
  // in any hold reason all come from it.
  const ConnectorSettings limits = settings();
  // Without a URL the transport reports why nothing is sent.
  if (session.getWebserviceURL().empty()) {
    return curlHelper_->postXmlRequest(session, nullptr, servicePath, request, limits);
  }
  Clock& clock = Clock::current();
  // Checked before waiting for a connection, so a held data file does not wait for a pool slot at
  // all.
  if (held(cache, clock.nowSeconds())) return PostResult();
  ConnectionPool::Refusal refusal = ConnectionPool::Refusal::None;
  const std::int64_t waitStart = clock.nowMilliseconds();
  // ConnectTimeout is in seconds and also bounds the wait for a slot; widening before multiplying
  // keeps large values from overflowing int, so 30 becomes 30000 ms.
  ConnectionPool::Lease lease =
      pool_.acquire(session.getDataFileName(), limits.maxConnections,
                    static_cast<std::int64_t>(limits.connectTimeout) * 1000, refusal);
  if (!lease) {
    // Only a full pool is logged here; any other refusal returns the empty result without a line.
    if (refusal == ConnectionPool::Refusal::Full) {
      // The wait is shown in whole seconds, so 2999 ms appears as 2 s.
      QLOG(kPostRequest, 1, LogType::Error)
          << "No connection to the web service came free for datafile '"
          << session.getDataFileName() << "' within "
          << (clock.nowMilliseconds() - waitStart) / 1000
          << " s: the pool is full (all MaxConnections = " << limits.maxConnections << " are busy)"
          << std::endl;
    }
    return PostResult();
  }
  // A transfer of this data file that timed out while this call waited for
  // the connection holds this request too.
  if (held(cache, clock.nowSeconds())) return PostResult();
  PostResult result =
      curlHelper_->postXmlRequest(session, &lease.connection(), servicePath, request, limits);
  // A timeout holds every later request of this data file that checks held until now plus
  // kHoldSeconds; this result is still returned to its caller.
  if (result.timedOut) {
    const std::int64_t now = clock.nowSeconds();
    const std::int64_t until = now + kHoldSeconds;
    // The reason records when and why, so each refused request's log line can show it.
    cache.holdRequests(until, "a transfer timed out at " + utcText(now) + " (" + result.error +
                                  "; ConnectTimeout = " + std::to_string(limits.connectTimeout) +
                                  " s, RequestTimeout = " + std::to_string(limits.requestTimeout) +
                                  " s)");
    QLOG(kPostRequest, 2, LogType::Warning)
        << "Requests for datafile '" << session.getDataFileName() << "' are not sent until "
        << utcText(until) << " after a transfer timed out" << std::endl;
  }
  return result;
}

// URL requests -------------------------------------------------------------------

Answer WebServiceClient::requestUrl(DataFileCache& cache, const std::string& request) {
  // All image and file lookups post to the "store" endpoint.
  const PostResult post = postRequest(cache, "store", request);
  pugi::xml_document document;
  return extractUrlFromResult(post, document);
}

Answer WebServiceClient::extractUrlFromResult(const PostResult& post,
                                              pugi::xml_document& document) {
  const char* const function = "WebServiceClient::extractUrlFromResult";
  // A transport failure gives failed, never missing.
  if (!post.success) {
    QLOG(function, 1, LogType::Error) << "Web service call was not successful" << std::endl;
    return Answer::failed();
  }
  document.reset();
  const pugi::xml_parse_result parsed = document.load_string(post.body.c_str());
  if (!parsed) {
    QLOG(function, 1, LogType::Error)
        << "Web service response could not be parsed: " << parsed.description() << std::endl;
    return Answer::failed();
  }
  // firstText searches the whole reply, so status need not be at a fixed path. Status "0" gives
  // missing; any other value, including "" when no status element exists, gives failed.
  const std::string status = firstText(document, "status");
  if (status != "1") {
    QLOG(function, 1, LogType::Error) << "Web service call failed with status " << status << ": "
                                      << firstText(document, "message") << std::endl;
    // Status 0 is the server's answer that it has no such image or file.
    return status == "0" ? Answer::missing() : Answer::failed();
  }
  // Even with status 1, an empty or absent url element counts as failure.
  std::string url = firstText(document, "url");
  if (url.empty()) {
    QLOG(function, 1, LogType::Error) << "Web service did not return a URL" << std::endl;
    return Answer::failed();
  }
  QLOG(function, 5, LogType::Debug) << "url = " << url << std::endl;
  return Answer::found(std::move(url));
}

Answer WebServiceClient::getCompanyLogo(DataFileCache& cache) {
  QLOG("WebServiceClient::getCompanyLogo", 4, LogType::Info)
      << "Params: " << cache.getDataFileName() << std::endl;
  // The logo needs no element beyond datafile and type.
  return requestUrl(cache, imageRequest(cache, 0, {}));
}

Answer WebServiceClient::getSensitivityImage(DataFileCache& cache, int height, int width) {
  QLOG("WebServiceClient::getSensitivityImage", 4, LogType::Info)
      << "Params: " << cache.getDataFileName() << ", " << height << ", " << width << std::endl;
  // The std::to_string temporaries live until the end of this full expression, so their c_str
  // pointers stay valid while imageRequest writes them into the request.
  return requestUrl(cache, imageRequest(cache, 1,
                                        {{"height", std::to_string(height).c_str()},
                                         {"width", std::to_string(width).c_str()}}));
}

Answer WebServiceClient::getApplicationImage(DataFileCache& cache, const char* guid) {
  QLOG("WebServiceClient::getApplicationImage", 4, LogType::Info)
      << "Params: " << cache.getDataFileName() << ", \"" << text(guid) << "\"" << std::endl;
  // A null guid is sent as an empty guid element.
  return requestUrl(cache, imageRequest(cache, 2, {{"guid", text(guid)}}));
}

Answer WebServiceClient::getEnumImage(DataFileCache& cache, const char* domain, int value) {
  QLOG("WebServiceClient::getEnumImage", 4, LogType::Info)
      << "Params: " << cache.getDataFileName() << ", " << text(domain) << ", " << value
      << std::endl;
  // The whole number: a fixed width of four characters would cut larger values.
  return requestUrl(
      cache,
      imageRequest(cache, 3, {{"domain", text(domain)}, {"value", std::to_string(value).c_str()}}));
}

Answer WebServiceClient::getAdditionalFile(DataFileCache& cache, const char* package,
                                           const char* module, const char* name) {
  QLOG("WebServiceClient::getAdditionalFile", 4, LogType::Info)
      << "Params: " << cache.getDataFileName() << ", " << text(package) << ", " << text(module)
      << ", " << text(name) << std::endl;
  // The three names go out in the order package, module, name.
  return requestUrl(
      cache,
      imageRequest(cache, 4,
                   {{"package", text(package)}, {"module", text(module)}, {"name", text(name)}}));
}

Answer WebServiceClient::getBarcodeImage(DataFileCache& cache, const char* value,
                                         const char* parameters) {
  QLOG("WebServiceClient::getBarcodeImage", 4, LogType::Info)
      << "Params: dataFile=" << cache.getDataFileName() << " value=" << text(value)
      << " parameters=" << text(parameters) << std::endl;
  return requestUrl(
      cache, imageRequest(cache, 5, {{"value", text(value)}, {"parameters", text(parameters)}}));
}

// Properties ---------------------------------------------------------------------

std::optional<StringMap> WebServiceClient::getProperties(DataFileCache& cache) {
  const char* const function = "WebServiceClient::getProperties";
  QLOG(function, 4, LogType::Info) << "Params: " << cache.getDataFileName() << std::endl;
  std::string request;
  // The writer is a temporary; its close finishes propertiesRequest before the request is posted.
  RawXml::Writer(request)
      .open("propertiesRequest")
      .element("datafile", cache.getDataFileName().c_str())
      .close();
  const PostResult post = postRequest(cache, "properties", request);
  // Any failure returns nullopt, so callers can tell a failed fetch from an empty map.
  if (!post.success) {
    QLOG(function, 1, LogType::Error)
        << "Web service call failed with error code " << post.statusCode << std::endl;
    return std::nullopt;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_string(post.body.c_str());
  if (!parsed) {
    QLOG(function, 1, LogType::Error)
        << "Web service response could not be parsed: " << parsed.description() << std::endl;
    return std::nullopt;
  }
  // Only the status text "1" is accepted; a missing status reads as "" and fails.
  if (firstText(document, "status") != "1") {
    QLOG(function, 1, LogType::Error)
        << "Web service call failed: " << firstText(document, "message") << std::endl;
    return std::nullopt;
  }
  QLOG(function, 5, LogType::Debug) << "Retrieving properties..." << std::endl;
  StringMap properties;
  XmlSearch::each(document, "properties", "property", [&](const pugi::xml_node& node) {
    // A property without a name attribute is stored under "", since pugixml gives "" for a missing
    // attribute.
    const std::string name = node.attribute("name").value();
    const std::string value = node.child_value();
    // The first of two properties of one name is the one kept.
    properties.emplace(name, value);
    // The debug line is written even for a duplicate that emplace did not keep.
    QLOG(function, 5, LogType::Debug) << name << " = " << value << std::endl;
  });
  return properties;
}

// wanted must hold at least one entry, because the first is dereferenced without a check. Returns
// true when the values came from a property map, and false when no map could be had, in which case
// every target is set to "".
bool WebServiceClient::propertiesOf(
    DataFileCache& cache, std::initializer_list<std::pair<const char*, std::string*>> wanted) {
  // Mostly the cache has the map and the first property: each value is then
  // found in it without copying the map.
  const auto first = wanted.begin();
  std::optional<std::string> value = cache.findProperty(first->first);
  // Example: with a cached map that holds Language but no CompanyNumber, getText takes this path
  // and its company becomes "".
  if (value) {
    *first->second = std::move(*value);
    for (auto each = first + 1; each != wanted.end(); ++each) {
      *each->second = cache.findProperty(each->first).value_or(std::string());
    }
    return true;
  }
  // No map, or none of that property: the map says which.
  std::optional<StringMap> properties = cache.getProperties();
  if (!properties) {
    properties = getProperties(cache);
    // Only a successful fetch is cached, so after a failure the next call asks the server again.
    if (properties) cache.setProperties(*properties);
  }
  for (const auto& [name, target] : wanted) {
    *target = properties ? valueOf(*properties, name) : std::string();
  }
  return properties.has_value();
}

// Remote calls -------------------------------------------------------------------

bool WebServiceClient::perform(DataFileCache& cache, VarnDLLCall& call) {
  // The data file must be set before buildRequest prints its datafile element.
  call.setDataFile(cache.getDataFileName().c_str());
  const PostResult post = postRequest(cache, "call", call.buildRequest());
  // A failed post returns false here without a log line of its own.
  if (!post.success) return false;
  return call.processResponse(post.body.c_str());
}

bool WebServiceClient::getCurrencyFormats(DataFileCache& cache) {
  const char* const function = "WebServiceClient::getCurrencyFormats";
  QLOG(function, 4, LogType::Info) << "Params: " << cache.getDataFileName() << std::endl;
  // A call that needs the properties first asks nothing while requests are
  // held: one line says why.
  if (held(cache, Clock::current().nowSeconds())) return false;
  VarnDLLCall call("GetCurrencyFormats");
  // Its xml value points into the call's reply document and is valid only while call lives, which
  // is why the formats are read within this method.
  VarnDLLParameter* callResult =
      call.addParameter("CALLRESULT", VarnDLLParameter::kOut, VarnDLLParameter::kXmlNode);
  // The reply does not say which decimal separator the company uses; only
  // the properties do. Formats cached with a guessed separator would render
  // every amount of a decimal-comma company wrongly for the cache's whole
  // life, so without properties nothing is asked and the amount gets its
  // fallback until a later call can read them.
  std::string separator;
  // Properties are read before perform, so a data file without readable properties sends no call
  // at all.
  if (!propertiesOf(cache, {{kDecimalSeparator, &separator}})) {
    QLOG(function, 1, LogType::Error)
        << "Currency formats not requested: the session's properties (decimal separator) "
           "could not be read"
        << std::endl;
    return false;
  }
  // An empty separator or "." means decimal point; "," or any other text means not.
  const bool decimalPoint = separator.empty() || separator == ".";
  if (!perform(cache, call)) return false;
  QLOG(function, 5, LogType::Debug) << "Retrieving currency formats..." << std::endl;
  // The formats are found at any depth of the reply; without a CALLRESULT
  // element there is nothing to search. An answer without formats is stored
  // too: asking again would bring none either.
  std::vector<FormatData> formats;
  // A null node when the reply carried no CALLRESULT element.
  const pugi::xml_node context = callResult->getXmlValue();
  if (context) {
    XmlSearch::each(context, "CURRENCY_FORMATS", "FORMAT", [&](const pugi::xml_node& node) {
      FormatData format;
      format.setCode(node.attribute("CODE").value());
      format.setCurrency(node.attribute("CURRENCY").value());
      format.setDecimalPoint(decimalPoint);
      format.setDisplayFormat(node.child_value());
      QLOG(function, 5, LogType::Debug)
          << "Format code = " << format.getCode() << ", currency = " << format.getCurrency()
          << ", value = " << format.getDisplayFormat() << std::endl;
      formats.push_back(std::move(format));
    });
  }
  // Replaces the cache's formats, even with an empty list.
  cache.setCurrencyFormats(std::move(formats));
  return true;
}

std::optional<std::vector<LabelData>> WebServiceClient::getLabel(DataFileCache& cache,
                                                                 const char* labelCode) {
  const char* const function = "WebServiceClient::getLabel";
  QLOG(function, 4, LogType::Info)
      << "Params: " << cache.getDataFileName() << ", " << text(labelCode) << std::endl;
  if (held(cache, Clock::current().nowSeconds())) return std::nullopt;
  VarnDLLCall call("GetLabelVariants");
  call.addParameter("LABELCODE", VarnDLLParameter::kIn, VarnDLLParameter::kString)
      ->setStringValue(text(labelCode));
  VarnDLLParameter* language =
      call.addParameter("LANGUAGE", VarnDLLParameter::kIn, VarnDLLParameter::kString);
  VarnDLLParameter* callResult =
      call.addParameter("callResult", VarnDLLParameter::kOut, VarnDLLParameter::kXmlNode);
  // Without properties the language is empty: the server's default.
  std::string languageValue;
  // The return value is ignored: a failed read leaves the language empty, and the call still goes
  // out.
  propertiesOf(cache, {{kLanguage, &languageValue}});
  language->setStringValue(languageValue.c_str());
  // Failure gives nullopt, while a successful reply without callResult gives an empty list, so
  // callers can tell "none" from "could not ask".
  if (!perform(cache, call)) return std::nullopt;
  QLOG(function, 5, LogType::Debug) << "Retrieving label variants..." << std::endl;
  std::vector<LabelData> variants;
  const pugi::xml_node context = callResult->getXmlValue();
  if (!context) return variants;
  XmlSearch::each(context, "LABELS", "LABEL", [&](const pugi::xml_node& node) {
    LabelData variant;
    // The code comes from ORIGNAME; a missing HEIGHT or LENGTH reads as 0 through pugixml's as_int
    // default.
    variant.setCode(node.attribute("ORIGNAME").value());
    variant.setText(node.child_value());
    variant.setHeight(node.attribute("HEIGHT").as_int());
    variant.setLength(node.attribute("LENGTH").as_int());
    QLOG(function, 5, LogType::Debug)
        << "Label code = " << variant.getCode() << ", length = " << variant.getLength()
        << ", height = " << variant.getHeight() << ", value = " << variant.getText() << std::endl;
    variants.push_back(std::move(variant));
  });
  return variants;
}

Answer WebServiceClient::getMessage(DataFileCache& cache, const char* messageCode) {
  const char* const function = "WebServiceClient::getMessage";
  QLOG(function, 4, LogType::Info)
      << "Params: " << cache.getDataFileName() << ", " << text(messageCode) << std::endl;
  if (held(cache, Clock::current().nowSeconds())) return Answer::failed();
  VarnDLLCall call("GetMessageText");
  call.addParameter("MESSAGECODE", VarnDLLParameter::kIn, VarnDLLParameter::kString)
      ->setStringValue(text(messageCode));
  VarnDLLParameter* language =
      call.addParameter("LANGUAGE", VarnDLLParameter::kIn, VarnDLLParameter::kString);
  VarnDLLParameter* callResult =
      call.addParameter("callResult", VarnDLLParameter::kOut, VarnDLLParameter::kXmlNode);
  std::string languageValue;
  propertiesOf(cache, {{kLanguage, &languageValue}});
  language->setStringValue(languageValue.c_str());
  if (!perform(cache, call)) return Answer::failed();
  // On a null callResult, child gives a null node and child_value gives "", so a reply without
  // MESSAGE logs and then answers missing.
  const pugi::xml_node message = callResult->getXmlValue().child("MESSAGE");
  if (!message) {
    QLOG(function, 1, LogType::Error)
        << "<callresult> does not contain child node <MESSAGE>" << std::endl;
  }
  const char* value = message.child_value();
  QLOG(function, 5, LogType::Debug) << "Retrieved message text: " << value << std::endl;
  // A reply with status 1 and no message text is the server's "there is none".
  return *value != '\0' ? Answer::found(value) : Answer::missing();
}

Answer WebServiceClient::getText(DataFileCache& cache, long long textNumber) {
  const char* const function = "WebServiceClient::getText";
  QLOG(function, 4, LogType::Info)
      << "Params: " << cache.getDataFileName() << ", " << textNumber << std::endl;
  if (held(cache, Clock::current().nowSeconds())) return Answer::failed();
  VarnDLLCall call("GetReportText");
  VarnDLLParameter* callInfo =
      call.addParameter("CALLINFO", VarnDLLParameter::kIn, VarnDLLParameter::kXmlNode);
  VarnDLLParameter* callResult =
      call.addParameter("callResult", VarnDLLParameter::kOut, VarnDLLParameter::kXmlNode);
  std::string languageValue;
  std::string company;
  propertiesOf(cache, {{kLanguage, &languageValue}, {kCompanyNumber, &company}});
  // The CALLINFO element's content, printed at once.
  std::string info;
  // For textNumber 4294967301 the element text is "4294967301"; LANG and COMP come from the
  // properties and are empty when those could not be read.
  RawXml::Writer(info)
      .open("TEXTID")
      .attribute("NAME", "dummyfield")
      .attribute("LANG", languageValue.c_str())
      .attribute("COMP", company.c_str())
      // The whole number: only its low 32 bits would name another text.
      .text(std::to_string(textNumber).c_str())
      .close();
  callInfo->setXmlContent(std::move(info));
  if (!perform(cache, call)) return Answer::failed();
  const pugi::xml_node resultNode = callResult->getXmlValue();
  const pugi::xml_node textNode = resultNode.child("TEXT");
  if (!textNode) {
    const pugi::xml_node error = resultNode.child("ERROR");
    if (error) {
      QLOG(function, 1, LogType::Error)
          << "<callResult> contains error code " << error.attribute("CODE").value() << ": "
          << error.child_value() << std::endl;
    } else {
      QLOG(function, 1, LogType::Error)
          << "<callresult> does not contain child node <TEXT>" << std::endl;
    }
  }
  // Without TEXT the node is null and child_value gives "", so the answer is missing after the
  // error line.
  const char* value = textNode.child_value();
  QLOG(function, 5, LogType::Debug) << "Retrieved text: " << value << std::endl;
  // A reply with status 1 and no text (an ERROR element instead) is the
  // server's "there is none".
  return *value != '\0' ? Answer::found(value) : Answer::missing();
}

}  // namespace quilrun
