#!/usr/bin/env bash
# Checks a release bundle the way an administrator would use it: unpacks it
# into a scratch folder (the installation's root), starts the native erp-sim
# with the demo fixtures on a free port, writes the data share's data files
# and names the share in the bundle's configuration, then runs the bundle's
# report-host from platform/bin: --version (report-host and the library of
# one build), check R1001 (every step OK), and render of the sample report,
# compared with tests/e2e/expected/order-confirmation-R1001.txt; the library
# must have logged its version into platform/logs. Stops erp-sim and removes
# the scratch folder. Exit status 1 on any difference.
#   scripts/bundle-check.sh BUNDLE [WINE]
#     BUNDLE  a .zip or .tar.gz from scripts/bundle.sh
#     WINE    the wine loader for a Windows bundle (wine64 for win64, wine
#             for win32); WINEPREFIX defaults to build-win64/wine-prefix when
#             that exists
#   QUILRUN_BUILD_DIR  the native build with erp-sim (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${1:?usage: scripts/bundle-check.sh BUNDLE [WINE]}"
wine="${2:-}"
case "$bundle" in /*) ;; *) bundle="$PWD/$bundle" ;; esac
native_dir="${QUILRUN_BUILD_DIR:-build}"
case "$native_dir" in /*) ;; *) native_dir="$root/$native_dir" ;; esac
erp_sim="$native_dir/erp-sim"
expected="$root/tests/e2e/expected/order-confirmation-R1001.txt"
report="$root/samples/reports/order-confirmation.qrt"

fail() {
  echo "bundle-check: $*" >&2
  exit 1
}
[ -f "$bundle" ] || fail "no bundle $bundle"
[ -x "$erp_sim" ] || fail "no erp-sim in $native_dir: build it with scripts/build.sh"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quilrun-bundle-check.XXXXXX")"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# The installation, as the bundle lays it out.
install_root="$scratch/root"
mkdir -p "$install_root"
case "$bundle" in
  *.zip) unzip -q "$bundle" -d "$install_root" ;;
  *.tar.gz) tar -C "$install_root" -xzf "$bundle" ;;
  *) fail "$bundle is neither a .zip nor a .tar.gz" ;;
esac
bin="$install_root/platform/bin"
config="$install_root/platform/configuration/corvane_talm_Quilrun.config"
if [ -n "$wine" ]; then
  host="$bin/report-host.exe" library="$bin/quilrun.dll"
else
  host="$bin/report-host" library="$bin/libquilrun.so"
fi
for path in "$host" "$library" "$config" "$install_root/README-DEPLOY.txt"; do
  [ -f "$path" ] || fail "the bundle has no ${path#"$install_root"/}"
done
[ -d "$install_root/platform/logs" ] || fail "the bundle has no platform/logs folder"
[ -z "$(ls -A "$install_root/platform/logs")" ] || fail "platform/logs is not empty"
# Every key of the configuration is commented out: the defaults apply.
if grep -Ev '^[[:space:]]*(#|$)' "$config" | grep -q .; then
  fail "the configuration sets keys: $(grep -Ev '^[[:space:]]*(#|$)' "$config")"
fi

# A path as the bundle's programs see it: under wine, drive Z: is the root.
native_path() {
  if [ -n "$wine" ]; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}
run_host() {
  if [ -n "$wine" ]; then
    (cd "$bin" && WINEDEBUG=-all "$wine" "$host" "$@" </dev/null) | tr -d '\r'
  else
    (cd "$bin" && "$host" "$@")
  fi
}
if [ -n "$wine" ]; then
  if [ -z "${WINEPREFIX:-}" ] && [ -d "$root/build-win64/wine-prefix" ]; then
    export WINEPREFIX="$root/build-win64/wine-prefix"
  fi
  # The wine server and the prefix's system processes, started with their
  # output on /dev/null: started by the first program, they would inherit the
  # pipe its output is read through and hold it open.
  "$root/tests/windows/start-wineserver.sh" "$wine" >/dev/null || fail "the wine server did not start"
fi

echo "== erp-sim with samples/erp/demo-fixtures.xml"
sim_out="$scratch/erp-sim.out"
"$erp_sim" --port 0 --data "$root/samples/erp/demo-fixtures.xml" >"$sim_out" 2>&1 &
sim_pid=$!
url=""
for _ in $(seq 100); do
  url="$(head -n 1 "$sim_out" 2>/dev/null || true)"
  [[ "$url" == http* ]] && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$sim_out" >&2; fail "erp-sim ended"; }
  sleep 0.1
done
[[ "$url" == http* ]] || fail "erp-sim printed no URL"

# The data share with the report run's data file, named in the
# configuration with the log level that shows every call.
share="$scratch/share"
mkdir -p "$share/Talmxmlfiles"
printf '<session><jsessionId>%s</jsessionId><webserviceURL>%s</webserviceURL></session>\n' \
  9F2C4E61A07B3D58C1E2F3A4B5C6D7E8 "$url" >"$share/Talmxmlfiles/R1001-i"
line_end=$'\n'
[ -z "$wine" ] || line_end=$'\r\n'
printf 'LogLevel = 4%sDataShare = %s%s' "$line_end" "$(native_path "$share")" "$line_end" >>"$config"

status=0
echo "== report-host --version"
versions="$(run_host --version)" || fail "report-host --version failed"
printf '%s\n' "$versions"
host_version="$(printf '%s\n' "$versions" | sed -n 's/^report-host  //p')"
library_version="$(printf '%s\n' "$versions" | sed -n 's/^library      \(.*\)  .*$/\1/p')"
if [ -z "$host_version" ] || [ "$host_version" != "$library_version" ]; then
  echo "bundle-check: report-host ($host_version) and the library ($library_version)" \
    "are not of one build" >&2
  status=1
fi

echo "== report-host check R1001"
if ! check_out="$(run_host check R1001)"; then
  status=1
fi
printf '%s\n' "$check_out"
if printf '%s\n' "$check_out" | grep -Eq '^.{17}(WARN|FAIL)'; then
  echo "bundle-check: a check step did not pass" >&2
  status=1
fi

echo "== report-host render of the sample report, against ${expected#"$root"/}"
rendered="$scratch/rendered.txt"
# The template is read from the scratch folder: under wine32 the programs run
# in a chroot that sees /tmp but not the source tree.
cp "$report" "$scratch/report.qrt"
if ! run_host render "$(native_path "$scratch/report.qrt")" R1001 >"$rendered"; then
  echo "bundle-check: render failed" >&2
  status=1
fi
if ! diff -u "$expected" "$rendered"; then
  echo "bundle-check: the rendering differs from the expected text" >&2
  status=1
fi

log="$(find "$install_root/platform/logs" -name 'Quilrun_*.log' | sort | head -n 1)"
if [ -z "$log" ]; then
  echo "bundle-check: no log file in platform/logs" >&2
  status=1
elif ! grep -q "\[DllMain *\], \[ *[0-9]*\]: Quilrun version $library_version" "$log"; then
  echo "bundle-check: the log does not name version $library_version:" >&2
  head -n 3 "$log" >&2
  status=1
fi

if [ "$status" -eq 0 ]; then
  echo "bundle-check: OK ${bundle##*/}"
else
  echo "bundle-check: FAILED ${bundle##*/}" >&2
fi
exit "$status"
