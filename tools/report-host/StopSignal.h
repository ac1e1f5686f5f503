#ifndef QUILRUN_REPORTHOST_STOPSIGNAL_H
#define QUILRUN_REPORTHOST_STOPSIGNAL_H

namespace reporthost {

// Catches SIGINT and SIGTERM while it exists, so that a command that runs
// until it is stopped (preview --watch) can end in order: stop its children
// and remove what it made. Restores the previous handlers when destroyed.
// At most one exists at a time: a signal handler can only reach a flag of
// the whole process.
// Thread-safety: requested() may be read from any thread.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();

  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Whether SIGINT or SIGTERM came since the construction.
  bool requested() const;

  // Sleeps for milliseconds, or less when a signal comes. Returns requested().
  bool sleep(int milliseconds) const;

 private:
  using Handler = void (*)(int);
  Handler previousInterrupt_;
  Handler previousTerminate_;
};

}  // namespace reporthost

#endif
