#include "Listener.h"

#include <sys/socket.h>

#include <chrono>

#include "ConnectionCloser.h"
#include "CountingTaskQueue.h"
#include "SimError.h"

namespace erpsim {

Listener::Listener(const CommandLine& options, std::function<void()> onConnection)
    : tls_(options.tls()), port_(options.port()), threads_(options.threads()) {
  if (tls_) {
    auto server = std::make_unique<httplib::SSLServer>(options.certificateFile().c_str(),
                                                       options.keyFile().c_str());
    if (!server->is_valid()) {
      throw SimError(ExitCode::Failure, "cannot serve HTTPS with the certificate " +
                                            options.certificateFile() + " and the key " +
                                            options.keyFile());
    }
    server_ = std::move(server);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Applied to the listening socket; accepted sockets inherit it.
  server_->set_tcp_nodelay(true);
  // cpp-httplib's default sets SO_REUSEPORT, which lets a second simulator
  // bind the same port and take part of the traffic; SO_REUSEADDR alone
  // still allows a restart on a port with connections in TIME_WAIT.
  server_->set_socket_options([](socket_t socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server_->set_keep_alive_max_count(1000000);
  server_->set_keep_alive_timeout(60);
  server_->new_task_queue = [this, onConnection = std::move(onConnection)] {
    return new CountingTaskQueue(threads_, onConnection);
  };
}

std::string Listener::bind() {
  const char* host = "127.0.0.1";
  if (port_ == 0) {
    port_ = server_->bind_to_any_port(host);
    if (port_ < 0) throw SimError(ExitCode::Failure, "cannot listen on a free port of 127.0.0.1");
  } else if (!server_->bind_to_port(host, port_)) {
    throw SimError(ExitCode::Failure, "cannot listen on 127.0.0.1:" + std::to_string(port_));
  }
  return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_) +
         basePath;
}

bool Listener::run() {
  const bool stoppedByCall = server_->listen_after_bind();
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    finished_ = true;
  }
  stateChanged_.notify_all();
  return stoppedByCall;
}

void Listener::stop() {
  std::unique_lock<std::mutex> lock(stateMutex_);
  stopping_ = true;
  stateChanged_.notify_all();
  // cpp-httplib's stop does nothing before its accept loop runs, and the
  // pool waits for every open connection; so repeat until run has ended,
  // shutting down connections that are open or were accepted meanwhile.
  while (!finished_) {
    lock.unlock();
    server_->stop();
    ConnectionCloser::closeAll(port_);
    lock.lock();
    stateChanged_.wait_for(lock, std::chrono::milliseconds(20), [this] { return finished_; });
  }
}

bool Listener::sleepUnlessStopping(int ms) {
  std::unique_lock<std::mutex> lock(stateMutex_);
  return !stateChanged_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

}  // namespace erpsim
