/*
 * Answers the store, properties and call endpoints from the sessions held in the fixtures. Each
 * request follows the same path: parse the XML body, resolve the session from the JSESSIONID value
 * and the data file the body names, then build the endpoint's reply element with status 1 and its
 * content. A failure along the way becomes the same reply element with status 0 and a message, so
 * the problem comes back as a reply body rather than as an error.
 */
#include "ErpService.h"

#include <pugixml.hpp>
#include <sstream>

#include "CallRequest.h"
#include "ImageRequest.h"
#include "RequestReader.h"
#include "UtilityLibrary.h"

namespace erpsim {

namespace {

const char* const storeEndpoint = "store";
const char* const propertiesEndpoint = "properties";
const char* const callEndpoint = "call";

// The reply element of each endpoint; any name serves the library, which
// searches the reply for status, message, url and properties.
const char* replyElement(const std::string& endpoint) {
  // Any endpoint other than store and properties gets the call element, matching the dispatch in
  // answer.
  if (endpoint == storeEndpoint) return "imageResponse";
  if (endpoint == propertiesEndpoint) return "propertiesResponse";
  return "callResponse";
}

// document as one line without declaration or indentation.
std::string serialized(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

// The reply element of endpoint in document, with status 1.
pugi::xml_node success(const std::string& endpoint, pugi::xml_document& document) {
  pugi::xml_node root = document.append_child(replyElement(endpoint));
  root.append_child("status").text().set("1");
  return root;
}

// The URL for the image or file that request asks for, or the reason there is none.
std::optional<std::string> imageUrl(const Session& session, const ImageRequest& request,
                                    std::string& url) {
  // Field errors are reported only here, after the caller has checked the session, so an unknown
  // session or data file is reported in preference to a bad type or a missing field.
  if (request.keyError()) return request.keyError();
  // Every kind except Barcode points found at a URL held by the session; Barcode receives its URL
  // by value and returns early.
  const std::string* found = nullptr;
  switch (request.kind()) {
    case ImageRequest::Kind::CompanyLogo:
      if (!session.companyLogo) return std::string("No company logo is stored");
      found = &*session.companyLogo;
      break;
    case ImageRequest::Kind::SensitivityImage:
      found = session.sensitivityImage(request.height(), request.width());
      if (!found) {
        return "No sensitivity image of height " + std::to_string(request.height()) +
               " and width " + std::to_string(request.width());
      }
      break;
    case ImageRequest::Kind::ApplicationImage:
      found = session.applicationImage(request.guid());
      if (!found) return "No application image with GUID '" + request.guid() + "'";
      break;
    case ImageRequest::Kind::EnumImage:
      found = session.enumImage(request.domain(), request.value());
      if (!found) {
        return "No image for value " + std::to_string(request.value()) + " of domain '" +
               request.domain() + "'";
      }
      break;
    case ImageRequest::Kind::AdditionalFile:
      found = session.additionalFile(request.package(), request.module(), request.name());
      if (!found) {
        return "No additional file '" + request.name() + "' in package '" + request.package() +
               "', module '" + request.module() + "'";
      }
      break;
    case ImageRequest::Kind::Barcode: {
      const std::optional<std::string> barcode =
          session.barcode(request.barcodeValue(), request.parameters());
      if (!barcode) {
        return "No barcode for value '" + request.barcodeValue() + "' and parameters '" +
               request.parameters() + "'";
      }
      url = *barcode;
      return std::nullopt;
    }
  }
  url = *found;
  return std::nullopt;
}

}  // namespace

ErpService::ErpService(const Fixtures& fixtures) : fixtures_(fixtures) {}

bool ErpService::isEndpoint(const std::string& name) {
  return name == storeEndpoint || name == propertiesEndpoint || name == callEndpoint;
}

ErpService::Answer ErpService::answer(const std::string& endpoint,
                                      const std::optional<std::string>& sessionId,
                                      const std::string& body) const {
  // Any endpoint that is neither store nor properties is handled as call, and only call fills
  // answer.method; isEndpoint is what tells the three real names apart.
  Answer answer;
  if (endpoint == storeEndpoint) {
    answer.body = store(sessionId, body);
  } else if (endpoint == propertiesEndpoint) {
    answer.body = properties(sessionId, body);
  } else {
    answer.body = call(sessionId, body, answer.method);
  }
  return answer;
}

std::string ErpService::failure(const std::string& endpoint, const std::string& message) {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child(replyElement(endpoint));
  root.append_child("status").text().set("0");
  root.append_child("message").text().set(message.c_str());
  return serialized(document);
}

// Splits each header on ';', strips leading spaces and tabs from each piece, and returns the value
// of the first JSESSIONID cookie, checking headers in order. For "theme=dark; JSESSIONID=abc" the
// pieces are "theme=dark" and "JSESSIONID=abc", which gives "abc".
std::optional<std::string> ErpService::sessionFromCookies(const std::vector<std::string>& headers) {
  const std::string name = "JSESSIONID=";
  for (const std::string& header : headers) {
    std::size_t start = 0;
    // The <= comparison lets the last piece be read; start then becomes end + 1, past the size,
    // which ends the loop. An empty header yields one empty piece.
    while (start <= header.size()) {
      std::size_t end = header.find(';', start);
      if (end == std::string::npos) end = header.size();
      std::string cookie = header.substr(start, end - start);
      // A piece made only of blanks has no non-blank character, so npos erases the whole piece.
      cookie.erase(0, cookie.find_first_not_of(" \t"));
      if (cookie.compare(0, name.size(), name) == 0) return cookie.substr(name.size());
      start = end + 1;
    }
  }
  return std::nullopt;
}

// The checks run in this order and only the first failure's message is reported: missing cookie,
// unknown id, then a data file that the session does not serve.
const Session* ErpService::sessionFor(const std::optional<std::string>& sessionId,
                                      const std::string& dataFile, std::string& message) const {
  if (!sessionId) {
    message = "No session: the request carries no JSESSIONID cookie";
    return nullptr;
  }
  const Session* session = fixtures_.session(*sessionId);
  if (!session) {
    message = "Invalid session: JSESSIONID '" + *sessionId + "' is not known";
    return nullptr;
  }
  if (!session->servesDataFile(dataFile)) {
    message = "Unknown data file '" + dataFile + "' for this session";
    return nullptr;
  }
  return session;
}

std::string ErpService::store(const std::optional<std::string>& sessionId,
                              const std::string& body) const {
  ImageRequest request;
  // A body that is not a readable image request fails before any session lookup.
  if (auto error = request.parse(body)) return failure(storeEndpoint, *error);
  std::string message;
  const Session* session = sessionFor(sessionId, request.dataFile(), message);
  if (!session) return failure(storeEndpoint, message);
  std::string url;
  if (auto error = imageUrl(*session, request, url)) return failure(storeEndpoint, *error);

  pugi::xml_document reply;
  pugi::xml_node element = success(storeEndpoint, reply);
  element.append_child("url").text().set(url.c_str());
  return serialized(reply);
}

std::string ErpService::properties(const std::optional<std::string>& sessionId,
                                   const std::string& body) const {
  std::string dataFile;
  if (auto error = RequestReader::propertiesRequest(body, dataFile)) {
    return failure(propertiesEndpoint, *error);
  }
  std::string message;
  const Session* session = sessionFor(sessionId, dataFile, message);
  if (!session) return failure(propertiesEndpoint, message);

  pugi::xml_document reply;
  pugi::xml_node element = success(propertiesEndpoint, reply);
  pugi::xml_node list = element.append_child("properties");
  // Properties come out in the session's own order, each as a property element with a name
  // attribute and its value as text.
  for (const auto& property : session->properties) {
    pugi::xml_node entry = list.append_child("property");
    entry.append_attribute("name").set_value(property.first.c_str());
    entry.text().set(property.second.c_str());
  }
  return serialized(reply);
}

std::string ErpService::call(const std::optional<std::string>& sessionId, const std::string& body,
                             std::string& method) const {
  CallRequest request;
  // The method name is taken before the parse result is checked, so answer can report it, as far
  // as parsing got, even for a malformed request.
  const std::optional<std::string> malformed = request.parse(body);
  method = request.method();
  if (malformed) return failure(callEndpoint, "Malformed request: " + *malformed);
  std::string message;
  const Session* session = sessionFor(sessionId, request.dataFile(), message);
  if (!session) return failure(callEndpoint, message);

  pugi::xml_document reply;
  pugi::xml_node element = success(callEndpoint, reply);
  pugi::xml_node dllResponse = element.append_child("dllResponse");
  // A request for another library still gets status 1; the refusal sits inside dllResponse as an
  // error element.
  if (request.library() != UtilityLibrary::name) {
    dllResponse.append_child("error").text().set(
        ("Library " + request.library() + " is not available").c_str());
    return serialized(reply);
  }
  // The method's element is created first under reply so that UtilityLibrary::call can fill it in
  // place.
  pugi::xml_node methodElement =
      dllResponse.append_child("reply").append_child(request.method().c_str());
  const UtilityLibrary::Result result = UtilityLibrary::call(*session, request, methodElement);
  switch (result.outcome) {
    case UtilityLibrary::Outcome::Answered:
      return serialized(reply);
    // NotFound becomes a whole failed reply with status 0, unlike Failed below.
    case UtilityLibrary::Outcome::NotFound:
      return failure(callEndpoint, result.message);
    case UtilityLibrary::Outcome::Failed:
      break;
  }
  // Failed keeps status 1 but discards any reply content the call had already added, leaving only
  // the error inside dllResponse.
  dllResponse.remove_children();
  dllResponse.append_child("error").text().set(result.message.c_str());
  return serialized(reply);
}

}  // namespace erpsim
