#ifndef QUILRUN_REPORTHOST_SCRATCHINSTALLATION_H
#define QUILRUN_REPORTHOST_SCRATCHINSTALLATION_H

#include <string>

namespace reporthost {

// A report server installation laid out in a new temporary folder, for one
// preview:
//   <root>/platform/bin/             report-host and the library, copied
//   <root>/platform/configuration/   corvane_talm_Quilrun.config: LogLevel = 4
//                                    (every call, and remembered misses),
//                                    DataShare = <root>/share
//   <root>/platform/logs/            the library's log
//   <root>/share/Talmxmlfiles/       the data file
// and renders templates with that copy of report-host.
// The folder and all in it are removed when the object is destroyed, unless
// keep() was called.
// Thread-safety: one thread at a time.
class ScratchInstallation {
 public:
  // Lays out the folders and copies hostProgram and library into
  // platform/bin. Throws a HostError when it cannot.
  ScratchInstallation(const std::string& hostProgram, const std::string& library);
  ~ScratchInstallation();

  ScratchInstallation(const ScratchInstallation&) = delete;
  ScratchInstallation& operator=(const ScratchInstallation&) = delete;

  const std::string& root() const { return root_; }
  // The copies in platform/bin.
  const std::string& hostProgram() const { return hostProgram_; }
  const std::string& library() const { return library_; }

  // Writes the data file name-i naming the session and the web service.
  void writeDataFile(const std::string& name, const std::string& sessionId,
                     const std::string& url) const;
  // Writes the data file name-i with text as it is.
  void writeDataFileText(const std::string& name, const std::string& text) const;

  // Renders templatePath for the data file name with the copy of
  // report-host, as render --fallbacks: the rendering on stdout, each
  // fallback with the library's reason and the summary on stderr. Its exit
  // code.
  int render(const std::string& templatePath, const std::string& name, int resultSize) const;

  // Leaves the folder in place at destruction.
  void keep() { kept_ = true; }

 private:
  std::string root_;
  std::string hostProgram_;
  std::string library_;
  bool kept_ = false;
};

}  // namespace reporthost

#endif
