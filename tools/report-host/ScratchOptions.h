#ifndef QUILRUN_REPORTHOST_SCRATCHOPTIONS_H
#define QUILRUN_REPORTHOST_SCRATCHOPTIONS_H

#include <functional>
#include <string>

namespace reporthost {

// The options of the commands that render in a ScratchInstallation (preview
// and record): --keep, --lib PATH and --size N.
struct ScratchOptions {
  bool keep = false;
  std::string libraryPath;  // "" for report-host's --lib or default
  int resultSize = -1;      // -1 for report-host's --size or default

  // Takes word when it is one of these options, reading its value with
  // value(); returns whether it did. Throws a usage HostError for a bad size.
  bool take(const std::string& word, const std::function<const std::string&()>& value);
};

}  // namespace reporthost

#endif
