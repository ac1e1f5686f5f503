// ChildProcess on POSIX: fork and execv, a pipe for the taken output, poll
// for reading it with a time limit, waitpid.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>

#include "ChildProcess.h"
#include "HostError.h"

namespace reporthost {

// Everything execv needs is built before fork, because the child may make only async-signal-safe
// calls; argv points into words, so words must outlive the exec.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           bool takeOutput) {
  int pipeEnds[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe's ends out of the executed program; the dup2 onto standard output
  // makes a copy without that flag, so the child keeps only that copy.
  if (takeOutput && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw HostError(ExitCode::Failure, "cannot start " + program + ": " + std::strerror(errno));
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  // The parent's id is taken before fork so the child can later tell whether its parent was
  // replaced before the death signal was set.
  const pid_t parent = ::getpid();

  const pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If report-host already died before prctl took effect, the death signal would never come, so
    // the child ends at once with 127.
    if (::getppid() != parent) ::_exit(127);
#else
    (void)parent;
#endif
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) ::dup2(nothing, 0);
    if (takeOutput && ::dup2(pipeEnds[1], 1) < 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  const int forkError = errno;
  // The parent closes its write end so that readLine sees end of output once the child and its
  // copies of the end are gone; errno was saved first because close may change it.
  if (takeOutput) ::close(pipeEnds[1]);
  if (child < 0) {
    if (takeOutput) ::close(pipeEnds[0]);
    throw HostError(ExitCode::Failure, "cannot start " + program + ": " + std::strerror(forkError));
  }
  id_ = child;
  output_ = takeOutput ? pipeEnds[0] : -1;
}

ChildProcess::~ChildProcess() {
  stop();
  if (output_ >= 0) ::close(output_);
}

// Whole lines are served from buffered_ first; a partial line stays there across calls, and the
// time limit covers the whole call, not each read.
bool ChildProcess::readLine(std::string& line, int timeoutMilliseconds) {
  if (output_ < 0) return false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    const std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd ready{output_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) return false;  // a stop signal: the caller decides
    if (polled <= 0) return false;
    char chunk[4096];
    const ssize_t count = ::read(output_, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    // A read of 0 means the output ended; a last line without a line break stays in buffered_ and
    // is never returned.
    if (count <= 0) return false;
    buffered_.append(chunk, static_cast<std::size_t>(count));
  }
}

int ChildProcess::wait() {
  if (id_ < 0) return exitCode_;
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(static_cast<pid_t>(id_), &status, 0);
  } while (waited < 0 && errno == EINTR);
  // Clearing id_ makes later wait and stop calls return the stored exit code without signalling or
  // waiting again.
  id_ = -1;
  if (waited < 0) return exitCode_ = -1;
  // A child ended by SIGTERM (15), for example, gives 128 + 15 = 143.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exitCode_;
}

int ChildProcess::stop() {
  if (id_ >= 0) ::kill(static_cast<pid_t>(id_), SIGTERM);
  return wait();
}

}  // namespace reporthost
