#ifndef QUILRUN_HOST_VERSION_H
#define QUILRUN_HOST_VERSION_H

namespace quilrun {

// The version the library (or tool) was built as: the project version and
// the commit, compiled in from the header the build generates
// (cmake/GenerateVersion.cmake). Only this class's source includes that
// header, so a new commit recompiles one file.
// Thread-safe: constant data.
class Version {
 public:
  // What precedes the version text in the marker compiled into the binary,
  // "QUILRUN_VERSION=": tools find the version of a library file by it
  // without loading the library.
  static constexpr const char* markerPrefix = "QUILRUN_VERSION=";

  // "1.2.0 (v1.2.0-5-gabc1234)": the project version and, in parentheses,
  // git describe's name of the commit; the bare project version when the
  // build knew no commit.
  static const char* text();
};

}  // namespace quilrun

#endif
