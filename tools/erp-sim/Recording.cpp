/*
 * Turns each exchange forwarded by the recorder into a fixture entry of one recorded session.
 * answer parses the request to name it and find its key, then checks the reply as the library
 * reads it, and on success returns an Answer whose apply closure holds copies of the learnt
 * values. learn runs answer without the lock, then takes the mutex either to apply the Answer to
 * the session or to count the failure. put keeps each fixture list in an order where a lookup
 * meets the newest matching answer first.
 */
#include "Recording.h"

#include <algorithm>
#include <cctype>
#include <pugixml.hpp>
#include <utility>

#include "CallRequest.h"
#include "ImageRequest.h"
#include "Numbers.h"
#include "RequestReader.h"
#include "UtilityLibrary.h"

namespace erpsim {

namespace {

const char* const storeEndpoint = "store";
const char* const propertiesEndpoint = "properties";

// An entry's optional key matches any request value when it is absent.
bool matches(const std::optional<std::string>& entry, const std::string& requested) {
  // An absent entry value acts as a wildcard: nullopt matches "en" as well as "de".
  return !entry || *entry == requested;
}

// Puts entry into entries: in place of the entry with the same key, and
// before every other entry that would answer its key first. same(e) implies
// answers(e).
template <typename Entry, typename Same, typename Answers>
void put(std::vector<Entry>& entries, Entry entry, Same same, Answers answers) {
  // Example: entries [{A, no language}] and a new {A, "en"}. The first entry answers A in "en" but
  // is not the same key, so at is 0 and the new entry is inserted there, giving [{A, "en"}, {A, no
  // language}].
  const auto first = std::find_if(entries.begin(), entries.end(), answers);
  // When the first entry that answers the key has exactly that key, it is replaced where it stands
  // and the order stays unchanged.
  if (first != entries.end() && same(*first)) {
    *first = std::move(entry);
    return;
  }
  const auto at = static_cast<std::size_t>(first - entries.begin());
  // Because same implies answers, no same-key entry can lie before at, so removing from at onward
  // drops every older duplicate.
  entries.erase(
      std::remove_if(entries.begin() + static_cast<std::ptrdiff_t>(at), entries.end(), same),
      entries.end());
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

template <typename Entry, typename Same>
void put(std::vector<Entry>& entries, Entry entry, Same same) {
  // With one predicate, any first match is the same key and is replaced; otherwise first is end
  // and the entry is appended.
  put(entries, std::move(entry), same, same);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  // Characters are cast to unsigned char so std::tolower gets a value it accepts, also for bytes
  // above 127.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The text of the first node at path in document, empty when there is none.
std::string textAt(const pugi::xml_document& document, const char* path) {
  // A path with no match gives an empty node, whose text is the empty string.
  return document.select_node(path).node().text().get();
}

// "status S: message", for a reply whose status is not 1.
std::string statusFailure(const std::string& status, const std::string& message) {
  // Example: status "" and message "" give "status missing"; status "0" and message "x" give
  // "status 0: x".
  return "status " + (status.empty() ? std::string("missing") : status) +
         (message.empty() ? "" : ": " + message);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The optional whole-number attribute name of node into value; the reason
// when it is there but not a number.
std::optional<std::string> optionalNumber(const pugi::xml_node node, const char* name,
                                          std::optional<int>& value) {
  const pugi::xml_attribute attribute = node.attribute(name);
  // An absent attribute leaves value untouched and is not an error.
  if (!attribute) return std::nullopt;
  value = Numbers::narrow(attribute.value());
  if (!value) return std::string(name) + " " + quoted(attribute.value()) + " is not a number";
  return std::nullopt;
}

}  // namespace

// The lock is taken only to satisfy the guarded fields. No later call adds or removes sessions, so
// recorded_ stays a valid index.
Recording::Recording(std::vector<Session> sessions) : sessions_(std::move(sessions)) {
  quilrun::MutexLock lock(&mutex_);
  const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                  [](const Session& session) { return session.id == sessionId; });
  if (found == sessions_.end()) {
    Session recorded;
    recorded.id = sessionId;
    sessions_.push_back(std::move(recorded));
    recorded_ = sessions_.size() - 1;
  } else {
    recorded_ = static_cast<std::size_t>(found - sessions_.begin());
  }
}

void Recording::serveDataFile(const std::string& name) {
  quilrun::MutexLock lock(&mutex_);
  Session& session = sessions_[recorded_];
  // A name is listed at most once.
  if (!session.servesDataFile(name)) session.dataFiles.push_back(name);
}

void Recording::learn(const std::string& endpoint, const std::string& body,
                      const UpstreamReply& reply) {
  std::string what = endpoint;
  Answer learnt;
  std::optional<std::string> failure;
  // answer is static and uses only its arguments, so parsing runs outside the lock. Exceptions
  // such as parse errors become ordinary failures instead of escaping into the request thread.
  try {
    failure = answer(endpoint, body, reply, what, learnt);
  } catch (const std::exception& error) {
    failure = std::string("cannot be recorded: ") + error.what();
  }
  quilrun::MutexLock lock(&mutex_);
  if (failure) {
    ++summary_.failures;
    // Failures beyond maxFailureLines are still counted in failures but get no line.
    if (summary_.failureLines.size() < maxFailureLines) {
      summary_.failureLines.push_back(what + ": " + *failure);
    }
    return;
  }
  Session& session = sessions_[recorded_];
  // The data file is registered only when the answer is learnt, not for failures.
  if (!session.servesDataFile(learnt.dataFile)) session.dataFiles.push_back(learnt.dataFile);
  learnt.apply(session);
  ++summary_.answers[learnt.kind];
}

std::vector<Session> Recording::sessions() const {
  quilrun::MutexLock lock(&mutex_);
  // A copy is returned so the caller can write it without holding the lock.
  return sessions_;
}

Recording::Summary Recording::summary() const {
  quilrun::MutexLock lock(&mutex_);
  return summary_;
}

std::optional<std::string> Recording::answer(const std::string& endpoint, const std::string& body,
                                             const UpstreamReply& reply, std::string& what,
                                             Answer& answer) {
  // The request first, to name it and to know its key.
  ImageRequest image;
  CallRequest call;
  UtilityLibrary::Arguments arguments;
  // Any endpoint other than store or properties is read as a call; the routes admit only these
  // three names.
  if (endpoint == storeEndpoint) {
    std::optional<std::string> error = image.parse(body);
    if (!error) error = image.keyError();
    if (error) return "the request is not understood: " + *error;
    answer.dataFile = image.dataFile();
    switch (image.kind()) {
      case ImageRequest::Kind::CompanyLogo:
        answer.kind = "company logo";
        what += " company logo";
        break;
      case ImageRequest::Kind::SensitivityImage:
        answer.kind = "sensitivity image";
        // Height comes before width: a 16 by 32 request reads "store sensitivity image 16x32".
        what += " sensitivity image " + std::to_string(image.height()) + "x" +
                std::to_string(image.width());
        break;
      case ImageRequest::Kind::ApplicationImage:
        answer.kind = "application image";
        what += " application image " + quoted(image.guid());
        break;
      case ImageRequest::Kind::EnumImage:
        answer.kind = "enum image";
        what += " enum image " + quoted(image.domain()) + " " + std::to_string(image.value());
        break;
      case ImageRequest::Kind::AdditionalFile:
        answer.kind = "additional file";
        what += " additional file " +
                quoted(image.package() + "/" + image.module() + "/" + image.name());
        break;
      case ImageRequest::Kind::Barcode:
        answer.kind = "barcode";
        what += " barcode " + quoted(image.barcodeValue()) + " " + quoted(image.parameters());
        break;
    }
  } else if (endpoint == propertiesEndpoint) {
    if (auto error = RequestReader::propertiesRequest(body, answer.dataFile)) {
      return "the request is not understood: " + *error;
    }
    answer.kind = "properties";
  } else {
    std::optional<std::string> error = call.parse(body);
    // Only calls to UtilityLibrary are recorded; any other library is a failure.
    if (!error && call.library() != UtilityLibrary::name) {
      error = "library " + call.library() + " is not " + UtilityLibrary::name;
    }
    if (!error) {
      const UtilityLibrary::Result read = UtilityLibrary::readArguments(call, arguments);
      if (read.outcome != UtilityLibrary::Outcome::Answered) error = read.message;
    }
    // The method is added to what before the error check, so a failure line names the method even
    // when the arguments were rejected.
    if (!call.method().empty()) what += " " + call.method();
    if (error) return "the request is not understood: " + *error;
    answer.dataFile = call.dataFile();
    if (call.method() == "GetCurrencyFormats") {
      answer.kind = "currency formats";
    } else if (call.method() == "GetLabelVariants") {
      answer.kind = "label";
      what += " " + quoted(arguments.code) + " in language " + quoted(arguments.language);
    } else if (call.method() == "GetMessageText") {
      answer.kind = "message";
      what += " " + quoted(arguments.code) + " in language " + quoted(arguments.language);
    } else {
      answer.kind = "text";
      what += " " + arguments.numberText + " in language " + quoted(arguments.language) +
              " of company " + quoted(arguments.company);
    }
  }
  // The data file is added only after the request is understood, so failure lines for unreadable
  // requests lack it.
  what += " for data file " + quoted(answer.dataFile);

  // Then the reply, read the way the library reads it.
  if (!reply.received) return "no reply: " + reply.error;
  if (reply.status != 200) return "HTTP status " + std::to_string(reply.status);
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(
      reply.body.data(), reply.body.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!parsed) return std::string("the reply is not well-formed XML: ") + parsed.description();

  if (endpoint == storeEndpoint) {
    // The store and properties replies are searched anywhere in the document for status and
    // message; the call reply below uses fixed paths.
    const std::string status = textAt(document, "//status");
    if (status != "1") return statusFailure(status, textAt(document, "//message"));
    std::string url = textAt(document, "//url");
    if (url.empty()) return std::string("the reply holds no URL");
    switch (image.kind()) {
      case ImageRequest::Kind::CompanyLogo:
        // Each apply closure captures its values by copy, so it can run later under the lock after
        // image, call and document are gone.
        answer.apply = [url](Session& session) { session.companyLogo = url; };
        break;
      case ImageRequest::Kind::SensitivityImage:
        answer.apply =
            [entry = SensitivityImage{image.height(), image.width(), url}](Session& session) {
              // Sensitivity images are keyed by height and width together.
              put(session.sensitivityImages, entry, [&](const SensitivityImage& other) {
                return other.height == entry.height && other.width == entry.width;
              });
            };
        break;
      case ImageRequest::Kind::ApplicationImage:
        answer.apply = [entry = ApplicationImage{image.guid(), url}](Session& session) {
          put(session.applicationImages, entry,
              [&](const ApplicationImage& other) { return other.guid == entry.guid; });
        };
        break;
      case ImageRequest::Kind::EnumImage:
        answer.apply = [entry = EnumImage{image.domain(), image.value(), url}](Session& session) {
          put(session.enumImages, entry, [&](const EnumImage& other) {
            return other.domain == entry.domain && other.value == entry.value;
          });
        };
        break;
      case ImageRequest::Kind::AdditionalFile:
        answer.apply = [entry = AdditionalFile{image.package(), image.module(), image.name(), url}](
                           Session& session) {
          put(session.additionalFiles, entry, [&](const AdditionalFile& other) {
            return other.package == entry.package && other.module == entry.module &&
                   other.name == entry.name;
          });
        };
        break;
      case ImageRequest::Kind::Barcode:
        // A replay puts the request's value and parameters in place of these.
        if (url.find("{value}") != std::string::npos ||
            url.find("{parameters}") != std::string::npos) {
          return "the URL holds {value} or {parameters}, which a replay would replace";
        }
        // In the answers predicate, stored entries without a value or parameters act as wildcards,
        // so the new exact entry goes before them.
        answer.apply =
            [entry = Barcode{image.barcodeValue(), image.parameters(), url}](Session& session) {
              put(
                  session.barcodes, entry,
                  [&](const Barcode& other) {
                    return other.value == entry.value && other.parameters == entry.parameters;
                  },
                  [&](const Barcode& other) {
                    return matches(other.value, *entry.value) &&
                           matches(other.parameters, *entry.parameters);
                  });
            };
        break;
    }
    return std::nullopt;
  }

  if (endpoint == propertiesEndpoint) {
    const std::string status = textAt(document, "//status");
    if (status != "1") return statusFailure(status, textAt(document, "//message"));
    std::vector<std::pair<std::string, std::string>> properties;
    // A property without a name attribute is kept with an empty name.
    for (const pugi::xpath_node& found : document.select_nodes("//properties/property")) {
      properties.emplace_back(found.node().attribute("name").value(), found.node().text().get());
    }
    // The whole property list is replaced, not merged, for the entire session.
    answer.apply = [properties](Session& session) { session.properties = properties; };
    return std::nullopt;
  }

  const pugi::xml_node status = document.select_node("/callResponse/status").node();
  if (!status) return std::string("the reply holds no <status>");
  if (std::string(status.text().get()) != "1") {
    return statusFailure(status.text().get(), textAt(document, "/callResponse/message"));
  }
  const pugi::xml_node replyElement =
      document.select_node("/callResponse/dllResponse/reply").node();
  // An <error> from the library is reported separately from a reply with neither element.
  if (!replyElement) {
    const pugi::xml_node error = document.select_node("/callResponse/dllResponse/error").node();
    if (error) return "the web service's library answered: " + std::string(error.text().get());
    return std::string("the reply holds no <reply>");
  }
  // The first child of <reply> must carry the method name, compared without regard to case.
  const pugi::xml_node method = replyElement.first_child();
  if (!method || !equalsIgnoringCase(method.name(), call.method())) {
    return "the reply holds no <" + call.method() + ">";
  }
  pugi::xml_node out;
  // When several children match outName, the last one is used.
  for (const pugi::xml_node child : method.children()) {
    if (equalsIgnoringCase(child.name(), arguments.outName)) out = child;
  }
  // At this point out exists, and each branch below reads its value from it or from the document.
  if (!out) return "the reply holds no <" + arguments.outName + ">";

  if (call.method() == "GetCurrencyFormats") {
    std::vector<CurrencyFormat> formats;
    // Formats are collected from anywhere in the document, not only under out, and replace the
    // session's whole list.
    for (const pugi::xpath_node& found : document.select_nodes("//CURRENCY_FORMATS/FORMAT")) {
      const pugi::xml_node node = found.node();
      formats.push_back(
          {node.attribute("CODE").value(), node.attribute("CURRENCY").value(), node.text().get()});
    }
    answer.apply = [formats](Session& session) { session.currencyFormats = formats; };
  } else if (call.method() == "GetLabelVariants") {
    Label label;
    label.code = arguments.code;
    label.language = arguments.language;
    // A reply with no LABEL elements still yields a label, with no variants.
    for (const pugi::xpath_node& found : document.select_nodes("//LABELS/LABEL")) {
      const pugi::xml_node node = found.node();
      LabelVariant variant;
      // One malformed LENGTH or HEIGHT fails the whole label; apply is then never set.
      if (auto error = optionalNumber(node, "LENGTH", variant.length)) return error;
      if (auto error = optionalNumber(node, "HEIGHT", variant.height)) return error;
      variant.text = node.text().get();
      label.variants.push_back(variant);
    }
    answer.apply = [label](Session& session) {
      // Labels are keyed by code and language, both exact.
      put(session.labels, label, [&](const Label& other) {
        return other.code == label.code && other.language == label.language;
      });
    };
  } else if (call.method() == "GetMessageText") {
    // The message text is read from the MESSAGE child of the out-parameter.
    const pugi::xml_node text = out.child("MESSAGE");
    if (!text) return "the reply holds no <MESSAGE>";
    const Message message{arguments.code, arguments.language, text.text().get()};
    answer.apply = [message](Session& session) {
      put(
          session.messages, message,
          [&](const Message& other) {
            return other.code == message.code && other.language == message.language;
          },
          [&](const Message& other) {
            // Stored messages for the same code without a language count as answering, so the new
            // one is placed before them.
            return other.code == message.code && matches(other.language, *message.language);
          });
    };
  } else {
    const pugi::xml_node text = out.child("TEXT");
    if (!text) {
      // An ERROR in place of TEXT becomes a failure that quotes its CODE attribute and its text.
      const pugi::xml_node error = out.child("ERROR");
      if (error) {
        return "error code " + quoted(error.attribute("CODE").value()) +
               " instead of a text: " + error.text().get();
      }
      return "the reply holds no <TEXT>";
    }
    ReportText entry;
    entry.number = arguments.number;
    entry.language = arguments.language;
    entry.company = arguments.company;
    entry.text = text.text().get();
    answer.apply = [entry](Session& session) {
      put(
          session.texts, entry,
          [&](const ReportText& other) {
            return other.number == entry.number && other.language == entry.language &&
                   other.company == entry.company;
          },
          [&](const ReportText& other) {
            // An entry without a language or company matches any value, so the exact new entry
            // goes ahead of it.
            return other.number == entry.number && matches(other.language, *entry.language) &&
                   matches(other.company, *entry.company);
          });
    };
  }
  return std::nullopt;
}

}  // namespace erpsim
