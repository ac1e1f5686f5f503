#ifndef QUILRUN_ERPSIM_SIMSERVER_H
#define QUILRUN_ERPSIM_SIMSERVER_H

#include <httplib.h>

#include <string>

#include "CommandLine.h"
#include "ErpService.h"
#include "FaultInjector.h"
#include "FaultPlan.h"
#include "Fixtures.h"
#include "Listener.h"
#include "Stats.h"

namespace erpsim {

// The simulator's HTTP(S) server on 127.0.0.1.
//
// Service endpoints (POST), under the base path /svcgw:
//   /svcgw/store, /svcgw/properties, /svcgw/call     answered by ErpService
//   /svcgw/fault/FAULT/ENDPOINT                      the same, every request with FAULT
// A request header "X-Erp-Sim-Fault: FAULT" applies FAULT to that request
// alone; otherwise the rule of POST /faults decides (FaultPlan). FAULT is
// written as Fault reads it.
//
// Test endpoints:
//   GET  /stats                      counts as JSON (Stats)
//   POST /stats/reset                counts to zero, last requests forgotten
//   GET  /last?endpoint=E            last body posted to E, byte for byte
//   GET  /last?endpoint=E&part=headers   its request line and headers
//   GET  /faults                     the fault rule
//   POST /faults                     sets the rule from the body; empty clears
//
// Connections are kept alive and answered at once (Listener).
class SimServer {
 public:
  // Throws SimError when the TLS certificate or key cannot be used.
  SimServer(const Fixtures& fixtures, const CommandLine& options);
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Where it listens, and its start and stop.
  Listener& listener() { return listener_; }

 private:
  void addRoutes();
  // Answers a request to a service endpoint; pathFault is the FAULT of a
  // /svcgw/fault/ path, or empty.
  void serve(const std::string& endpoint, const std::string& pathFault,
             const httplib::Request& request, httplib::Response& response);
  ErpService service_;
  Stats stats_;
  FaultPlan plan_;
  Listener listener_;
  FaultInjector injector_;
};

}  // namespace erpsim

#endif
