// Fuzzes the reading of web-service replies: the remote-call reply into its
// parameters (and the direct searches beside the XPath they replaced), and
// the URL reply of the image requests.
#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "cache/XmlSearch.h"
#include "fuzz/DiscardSink.h"
#include "server/VarnDLLCall.h"
#include "server/WebServiceClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quilrun::DiscardSink::install();
  const std::string reply(reinterpret_cast<const char*>(data), size);

  quilrun::VarnDLLCall call("GetLabelVariants");
  using quilrun::VarnDLLParameter;
  call.addParameter("LABELCODE", VarnDLLParameter::kIn, VarnDLLParameter::kString)
      ->setStringValue("code");
  call.addParameter("FLAG", VarnDLLParameter::kOut, VarnDLLParameter::kBoolean);
  call.addParameter("COUNT", VarnDLLParameter::kOut, VarnDLLParameter::kInt);
  call.addParameter("AMOUNT", VarnDLLParameter::kOut, VarnDLLParameter::kR8);
  VarnDLLParameter* result =
      call.addParameter("callResult", VarnDLLParameter::kOut, VarnDLLParameter::kXmlNode);
  if (call.processResponse(reply.c_str())) {
    // The client's search for the labels, which must select what the
    // XPath it replaced selected, in the same order.
    const pugi::xml_node context = result->getXmlValue();
    std::vector<pugi::xml_node> found;
    quilrun::XmlSearch::each(context, "LABELS", "LABEL", [&](const pugi::xml_node& label) {
      label.attribute("LENGTH").as_int();
      found.push_back(label);
    });
    std::vector<pugi::xml_node> selected;
    for (const pugi::xpath_node& label : context.select_nodes("//LABELS/LABEL")) {
      selected.push_back(label.node());
    }
    if (found != selected) __builtin_trap();
    if (quilrun::XmlSearch::first(context, "url") != context.select_node("//url").node()) {
      __builtin_trap();
    }
    result->getValueAsString();
  }

  quilrun::PostResult post;
  post.success = true;
  post.statusCode = 200;
  post.body = reply;
  pugi::xml_document document;
  quilrun::WebServiceClient::extractUrlFromResult(post, document);
  return 0;
}
