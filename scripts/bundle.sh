#!/usr/bin/env bash
# Makes the release bundles, each laid out as a report server installation
# (unpacked into the installation's root):
#   platform/bin/              the library and report-host
#   platform/configuration/corvane_talm_Quilrun.config   every key, commented,
#                              with its default
#   platform/logs/             empty, the log files' folder
#   README-DEPLOY.txt          what goes where, the keys, the check
#
#   scripts/bundle.sh [win32|win64|linux]...     (default: all three)
#
#   win32  out/quilrun-VERSION-win32.zip         from build-win32/
#   win64  out/quilrun-VERSION-win64.zip         from build-win64/
#   linux  out/quilrun-VERSION-linux-x86_64.tar.gz from build/ (QUILRUN_BUILD_DIR)
#
# VERSION is the version the build was made as (its quilrun-version.txt):
# 1.2.0 on the tag v1.2.0, else with what git describe adds (1.2.0-5-gabc1234,
# 0.1.0-bf5d35a-dirty). The Windows builds are those scripts/windows.sh makes:
# run it first. Each build is brought up to date for the library and
# report-host before it is packed; the native build is made by
# scripts/build.sh when there is none. Prints each bundle's path on its own
# line.
#   QUILRUN_BUNDLE_DIR  where the bundles go (default: out/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
native_dir="${QUILRUN_BUILD_DIR:-build}"
case "$native_dir" in /*) ;; *) native_dir="$root/$native_dir" ;; esac
out_dir="${QUILRUN_BUNDLE_DIR:-$root/out}"
case "$out_dir" in /*) ;; *) out_dir="$PWD/$out_dir" ;; esac

targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(win32 win64 linux)
for target in "${targets[@]}"; do
  case "$target" in win32 | win64 | linux) ;; *)
    echo "usage: scripts/bundle.sh [win32|win64|linux]..." >&2
    exit 2
    ;;
  esac
done

for tool in zip tar; do
  command -v "$tool" >/dev/null || { echo "bundle: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done

stage_root="$(mktemp -d "${TMPDIR:-/tmp}/quilrun-bundle.XXXXXX")"
trap 'rm -rf "$stage_root"' EXIT
mkdir -p "$out_dir"

# Text files of a Windows bundle get Windows line ends.
text_file() {
  local source="$1" target="$2" version="$3" arch="$4" windows="$5"
  sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$arch/g" "$source" |
    if $windows; then sed 's/$/\r/'; else cat; fi >"$target"
}

bundle() {
  local target="$1" dir files arch windows triple name version stage
  case "$target" in
    win32) dir="$root/build-win32" files=(quilrun.dll report-host.exe) arch=i686 windows=true
      triple=i686-w64-mingw32 name=win32 ;;
    win64) dir="$root/build-win64" files=(quilrun.dll report-host.exe) arch=x86_64 windows=true
      triple=x86_64-w64-mingw32 name=win64 ;;
    linux) dir="$native_dir" files=(libquilrun.so report-host) arch="$(uname -m)" windows=false
      name="linux-$(uname -m)" ;;
  esac
  if [ ! -f "$dir/build.ninja" ]; then
    if $windows; then
      echo "bundle: no Windows build in $dir: run scripts/windows.sh first" >&2
      exit 1
    fi
    echo "bundle: no build in $dir: building it with scripts/build.sh" >&2
    QUILRUN_BUILD_DIR="$dir" "$root/scripts/build.sh" >&2
  fi
  # Up to date with the sources and the commit (the version is regenerated).
  cmake --build "$dir" --target quilrun report-host >&2
  version="$(cat "$dir/quilrun-version.txt")"

  stage="$stage_root/$name"
  mkdir -p "$stage/platform/bin" "$stage/platform/configuration" "$stage/platform/logs"
  for file in "${files[@]}"; do cp "$dir/$file" "$stage/platform/bin/"; done
  # The library links its runtimes statically: it must import system DLLs
  # only, so that nothing but platform/bin's two files needs deploying.
  if $windows; then
    "$root/tests/windows/check-dll.sh" "$triple-objdump" "$stage/platform/bin/quilrun.dll" >&2
  fi
  text_file "$root/packaging/corvane_talm_Quilrun.config" \
    "$stage/platform/configuration/corvane_talm_Quilrun.config" "$version" "$arch" "$windows"
  text_file "$root/packaging/README-DEPLOY-$($windows && echo windows || echo linux).txt" \
    "$stage/README-DEPLOY.txt" "$version" "$arch" "$windows"

  local bundle_file
  if $windows; then
    bundle_file="$out_dir/quilrun-$version-$name.zip"
    rm -f "$bundle_file"
    (cd "$stage" && zip -qrX "$bundle_file" README-DEPLOY.txt platform)
  else
    bundle_file="$out_dir/quilrun-$version-$name.tar.gz"
    tar -C "$stage" --owner=0 --group=0 -czf "$bundle_file" README-DEPLOY.txt platform
  fi
  echo "$bundle_file"
}

for target in "${targets[@]}"; do bundle "$target"; done
