/*
 * Serves replay mode. Requests to store, properties and call are answered from fixtures through
 * ErpService, recorded in the stats, and then either sent as they are or passed to the fault
 * injector. A fault comes from the X-Erp-Sim-Fault header, else from a /fault/<spec>/ path
 * segment, else from the fault plan. Further routes let a test read and reset the stats, fetch the
 * last request per endpoint, and read or replace the fault plan.
 */
#include "SimServer.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace erpsim {

namespace {

const char* const faultHeader = "X-Erp-Sim-Fault";
const char* const textType = "text/plain";

// The request line and headers of request, one per line, without the
// connection details cpp-httplib adds as headers of its own.
std::string headOf(const httplib::Request& request) {
  std::string head = request.method + " " + request.target + "\n";
  for (const auto& header : request.headers) {
    // These names are skipped so the recorded head holds only what the client sent.
    if (header.first == "REMOTE_ADDR" || header.first == "REMOTE_PORT" ||
        header.first == "LOCAL_ADDR" || header.first == "LOCAL_PORT") {
      continue;
    }
    head += header.first + ": " + header.second + "\n";
  }
  return head;
}

// Unlike the recorder, which joins them, each Cookie header is kept as a separate value for
// ErpService.
std::vector<std::string> cookieHeaders(const httplib::Request& request) {
  std::vector<std::string> values;
  const std::size_t count = request.get_header_value_count("Cookie");
  for (std::size_t i = 0; i < count; ++i) values.push_back(request.get_header_value("Cookie", i));
  return values;
}

}  // namespace

SimServer::SimServer(const Fixtures& fixtures, const CommandLine& options)
    : service_(fixtures),
      listener_(options, [this] { stats_.countConnection(); }),
      injector_([this](int ms) { return listener_.sleepUnlessStopping(ms); }) {
  addRoutes();
}

void SimServer::addRoutes() {
  httplib::Server& server = listener_.server();
  const std::string base = Listener::basePath;
  server.Post(base + "/(store|properties|call)",
              [this](const httplib::Request& request, httplib::Response& response) {
                serve(request.matches[1], "", request, response);
              });
  // In the fault path the spec is group 1 and the endpoint is group 2, the reverse of the plain
  // route's single group.
  server.Post(base + "/fault/([^/]+)/(store|properties|call)",
              [this](const httplib::Request& request, httplib::Response& response) {
                serve(request.matches[2], request.matches[1], request, response);
              });

  server.Get("/stats", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(stats_.json() + "\n", "application/json");
  });
  server.Post("/stats/reset", [this](const httplib::Request&, httplib::Response& response) {
    stats_.reset();
    response.set_content("reset\n", textType);
  });
  server.Get("/last", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string endpoint = request.get_param_value("endpoint");
    const std::string part = request.get_param_value("part");
    // An empty part means the body; any other value besides body or headers is a usage error.
    if (!ErpService::isEndpoint(endpoint) || (part != "" && part != "body" && part != "headers")) {
      response.status = 400;
      response.set_content("usage: /last?endpoint=store|properties|call[&part=body|headers]\n",
                           textType);
      return;
    }
    const std::optional<std::string> last =
        part == "headers" ? stats_.lastHead(endpoint) : stats_.lastBody(endpoint);
    if (!last) {
      response.status = 404;
      response.set_content("no request to " + endpoint + " yet\n", textType);
      return;
    }
    // The head is sent as text and the body as octets, since a body may not be text.
    response.set_content(*last, part == "headers" ? textType : "application/octet-stream");
  });
  server.Get("/faults", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(plan_.describe() + "\n", textType);
  });
  server.Post("/faults", [this](const httplib::Request& request, httplib::Response& response) {
    try {
      plan_.set(request.body);
      response.set_content(plan_.describe() + "\n", textType);
    } catch (const std::invalid_argument& error) {
      response.status = 400;
      response.set_content(std::string(error.what()) + "\n", textType);
    }
  });
}

void SimServer::serve(const std::string& endpoint, const std::string& pathFault,
                      const httplib::Request& request, httplib::Response& response) {
  std::optional<Fault> fault;
  try {
    // The header takes precedence over the path. The plan is consulted only when neither gave a
    // fault, so an explicit fault does not advance it.
    if (request.has_header(faultHeader)) {
      fault = Fault::parse(request.get_header_value(faultHeader));
    } else if (!pathFault.empty()) {
      fault = Fault::parse(pathFault);
    }
  } catch (const std::invalid_argument& error) {
    // A mistake of the test, not of the client under test: no reply form.
    response.status = 400;
    response.set_content(std::string(error.what()) + "\n", textType);
    return;
  }
  if (!fault) fault = plan_.next(endpoint);

  // The request is recorded before it is answered, so /last shows it even when answering throws.
  stats_.recordRequest(endpoint, request.body, headOf(request));
  ErpService::Answer answer;
  try {
    answer = service_.answer(endpoint, ErpService::sessionFromCookies(cookieHeaders(request)),
                             request.body);
  } catch (const std::exception& error) {
    // An exception still yields the endpoint's failure reply. The method is left as the default,
    // which is what countRequest receives.
    answer.body = ErpService::failure(endpoint, std::string("Internal error: ") + error.what());
  }
  stats_.countRequest(endpoint, answer.method);

  if (fault) {
    stats_.countFault();
    // The injector receives the body that would have been sent, so a fault can alter or withhold
    // it.
    injector_.respond(*fault, answer.body, request, response);
  } else {
    response.set_content(answer.body, ErpService::contentType);
  }
}

}  // namespace erpsim
