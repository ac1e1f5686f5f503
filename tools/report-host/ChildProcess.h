#ifndef QUILRUN_REPORTHOST_CHILDPROCESS_H
#define QUILRUN_REPORTHOST_CHILDPROCESS_H

#include <string>
#include <vector>

namespace reporthost {

// A program report-host starts and waits for (erp-sim, its own copy in a
// scratch installation). It inherits report-host's standard error and, unless
// its output is taken, its standard output; it gets no standard input of
// report-host's. Destroying a child that still runs stops it (SIGTERM) and
// waits for it. On Linux a child also gets SIGTERM when report-host dies.
// Thread-safety: one thread at a time.
class ChildProcess {
 public:
  // Starts program with arguments (after the program's own name). With
  // takeOutput, its standard output comes to readLine instead. Throws a
  // HostError when the program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               bool takeOutput);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of the child's taken output, without its line break.
  // Returns false when none came within timeoutMilliseconds or the output
  // ended first.
  bool readLine(std::string& line, int timeoutMilliseconds);

  // Waits for the child's end: its exit code, or 128 + the signal that ended
  // it.
  int wait();

  // Asks the child to end (SIGTERM) and waits for it; its exit code.
  int stop();

 private:
  long long id_ = -1;  // the process id while the child runs, else -1
  int output_ = -1;    // the read end of the taken output, or -1
  std::string buffered_;
  int exitCode_ = -1;
};

}  // namespace reporthost

#endif
