#ifndef QUILRUN_REPORTHOST_RECORDCOMMAND_H
#define QUILRUN_REPORTHOST_RECORDCOMMAND_H

#include <string>
#include <vector>

#include "CommandLine.h"
#include "ScratchOptions.h"

namespace reporthost {

// report-host record TEMPLATE DATAFILE --upstream URL --out FIXTURES
//                    [--replace] [--verify] [--keep] [--lib PATH] [--size N]
// Records what a live ERP web service answers for a report, in one command:
// lays out a ScratchInstallation, starts erp-sim record (beside report-host)
// on a free port in front of the web service at URL, writing FIXTURES (merged
// into an existing one unless --replace; --verify checks the service's
// certificate), copies the live data file DATAFILE into the installation with
// its web service URL pointed at the recorder (its session id kept: the
// service needs it), renders the template once as preview does, stops the
// recorder and prints its summary on stderr. FIXTURES then names the data
// file, and preview --fixtures FIXTURES renders the same offline.
// Exit codes: the rendering's when it failed; 1 when the recorder failed
// (FIXTURES is not written); 5 when requests failed (FIXTURES is written
// without their answers); else 0.
class RecordCommand {
 public:
  struct Options {
    std::string templatePath;
    std::string dataFile;
    std::string upstream;
    std::string out;
    bool replace = false;
    bool verify = false;
    ScratchOptions scratch;
  };

  // The command's own arguments. Throws a usage HostError for bad ones.
  static Options parseOptions(const std::vector<std::string>& arguments);

  // Runs the command; returns the exit code or throws a HostError.
  static int run(const CommandLine& commandLine);
};

}  // namespace reporthost

#endif
