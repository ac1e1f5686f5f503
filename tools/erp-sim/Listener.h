#ifndef QUILRUN_ERPSIM_LISTENER_H
#define QUILRUN_ERPSIM_LISTENER_H

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "CommandLine.h"

namespace erpsim {

// The HTTP(S) server on 127.0.0.1 that both modes answer on: cpp-httplib set
// up to keep connections alive (60 s of idleness, up to a million requests)
// with TCP_NODELAY, a pool of worker threads, and a stop that ends held and
// kept-alive connections too. The caller adds its routes to server().
class Listener {
 public:
  // The path the web-service URL of a data file must end in.
  static constexpr const char* basePath = "/svcgw";

  // onConnection is told of every accepted TCP connection. Throws SimError
  // when the TLS certificate or key cannot be used.
  Listener(const CommandLine& options, std::function<void()> onConnection);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  httplib::Server& server() { return *server_; }

  // Binds to the port of the options on 127.0.0.1 and returns the base URL,
  // such as http://127.0.0.1:8312/svcgw. Throws SimError when the port is taken.
  std::string bind();

  // Serves until stop. Returns false when the server ended on its own.
  bool run();

  // Ends run and returns once it has ended: stops accepting, cuts waits of
  // sleepUnlessStopping short and shuts down open connections. Call from
  // another thread than run's, after run was started there.
  void stop();

  // Waits ms milliseconds, or until stop; returns false once stopping.
  bool sleepUnlessStopping(int ms);

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_;
  int port_;
  std::size_t threads_;

  std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  bool stopping_ = false;
  bool finished_ = false;
};

}  // namespace erpsim

#endif
