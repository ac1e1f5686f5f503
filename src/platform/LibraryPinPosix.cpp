// POSIX: the unload handler joins the library's thread, so nothing is pinned.
#include "platform/LibraryPin.h"

namespace quilrun {

unsigned long LibraryPin::pinUntilProcessEnd() { return 0; }

}  // namespace quilrun
