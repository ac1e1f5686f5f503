#include "host/Version.h"

#include <cstring>

#include "QuilrunVersion.h"

namespace quilrun {

namespace {

// The marker and the version text in one string, so that the text the
// library logs is the one a tool finds in the file. Kept even if unused.
[[gnu::used]] constexpr char versionMarker[] = "QUILRUN_VERSION=" QUILRUN_VERSION_TEXT;

constexpr bool startsWith(const char* text, const char* prefix) {
  return *prefix == '\0' || (*text == *prefix && startsWith(text + 1, prefix + 1));
}
static_assert(startsWith(versionMarker, Version::markerPrefix),
              "the marker begins with Version::markerPrefix");

}  // namespace

const char* Version::text() { return versionMarker + std::strlen(markerPrefix); }

}  // namespace quilrun
