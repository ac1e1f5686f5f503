/*
 * Turns SIGINT and SIGTERM into a process-wide flag. The handler sets the flag and StopSignal
 * reads it. Construction clears the flag and installs the handler; destruction restores the
 * earlier handlers.
 */
#include "StopSignal.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace reporthost {

namespace {

// volatile sig_atomic_t is the type a signal handler may write portably.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) { stopRequested = 1; }

}  // namespace

StopSignal::StopSignal() {
  stopRequested = 0;
  previousInterrupt_ = std::signal(SIGINT, requestStop);
  previousTerminate_ = std::signal(SIGTERM, requestStop);
}

StopSignal::~StopSignal() {
  std::signal(SIGINT, previousInterrupt_);
  std::signal(SIGTERM, previousTerminate_);
}

bool StopSignal::requested() const { return stopRequested != 0; }

bool StopSignal::sleep(int milliseconds) const {
  // Short steps: a signal does not cut std::this_thread::sleep_for short.
  constexpr int step = 20;
  // The sleep rounds up to whole steps: sleep(50) sleeps at 0, 20 and 40, 60 ms in all.
  for (int slept = 0; slept < milliseconds && !requested(); slept += step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
  }
  return requested();
}

}  // namespace reporthost
