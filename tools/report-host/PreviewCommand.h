#ifndef QUILRUN_REPORTHOST_PREVIEWCOMMAND_H
#define QUILRUN_REPORTHOST_PREVIEWCOMMAND_H

#include <string>
#include <vector>

#include "CommandLine.h"
#include "ScratchOptions.h"

namespace reporthost {

// report-host preview TEMPLATE [--fixtures FILE] [--watch] [--keep]
//                     [--lib PATH] [--size N]
// Previews a report template against erp-sim in one command: lays out a
// ScratchInstallation, starts erp-sim (beside report-host) on a free port
// with the fixtures (default: the demo fixtures), writes the data file of
// the fixtures' recorded session (that of erp-sim record), else their first
// session, and that session's first data file, naming erp-sim's URL,
// and renders the template with report-host's copy in the installation
// (render --fallbacks: the rendering on stdout, each fallback with the
// library's reason and the summary on stderr). Then it stops erp-sim and
// removes the installation (--keep leaves it and says where). With --watch
// it renders again whenever the template or the fixtures change (erp-sim is
// restarted for new fixtures), until SIGINT or SIGTERM.
class PreviewCommand {
 public:
  struct Options {
    std::string templatePath;
    std::string fixtures;  // "" for the demo fixtures
    bool watch = false;
    ScratchOptions scratch;
  };

  // The command's own arguments. Throws a usage HostError for bad ones.
  static Options parseOptions(const std::vector<std::string>& arguments);

  // Runs the command; returns the exit code (the rendering's, or 0 after a
  // watch) or throws a HostError.
  static int run(const CommandLine& commandLine);
};

}  // namespace reporthost

#endif
