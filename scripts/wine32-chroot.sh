#!/usr/bin/env bash
# wine32 for the i686 Windows build, without touching the host's packages.
#
# Debian 12 cannot install wine32 next to the host's amd64 packages without
# adding the i386 architecture, which drags the host's amd64 libraries to
# the same point release as the i386 ones. Instead this keeps an i386
# Debian chroot (debootstrap --arch=i386 --variant=minbase, from the mirror
# the host's own apt sources name) with wine installed inside it (in an i386
# system "wine" is wine32), and runs 32-bit Windows programs through it.
#
# The chroot shares the host's network namespace (127.0.0.1 reaches servers
# started on the host, such as erp-sim) and sees the host's /proc, /dev,
# /sys and /tmp (bind mounts), so a program and its files under /tmp have
# the same path inside and out. Other host folders are bound at the same
# path inside when QUILRUN_WINE32_BINDS names them (scripts/windows.sh binds
# the checkout and the native build folder).
#
#   wine32-chroot.sh create        builds the chroot once, installs wine,
#                                  makes the wine prefix and writes the
#                                  launchers; prints the wine launcher's
#                                  path on its last line; safe to run again
#                                  (a finished chroot is reused as it is)
#   wine32-chroot.sh wine PROG.exe [ARGS...]
#                                  runs PROG.exe under the chroot's wine,
#                                  from the same working folder where that
#                                  exists inside (mounts first if needed)
#   wine32-chroot.sh wineserver [ARGS...]
#                                  the chroot prefix's wineserver (-k stops it)
#   wine32-chroot.sh mount | umount
#   wine32-chroot.sh shell         a shell inside the chroot
#   wine32-chroot.sh remove        unmounts, then deletes the chroot
#
# The launchers <QUILRUN_WINE32_DIR>/wine and <QUILRUN_WINE32_DIR>/wineserver
# are two-line programs that call "wine32-chroot.sh wine" and
# "wine32-chroot.sh wineserver": give the first wherever a wine executable
# is expected, e.g.
#   QUILRUN_WINE=/var/cache/quilrun-wine32/wine build/tests/wine_e2e_tests
#   cmake ... -DCMAKE_CROSSCOMPILING_EMULATOR=/var/cache/quilrun-wine32/wine
# Programs, their files and the working folder must be visible inside: under
# /tmp, or in a folder named by QUILRUN_WINE32_BINDS.
#
# Size and time: about 690 MB (wine's DLLs without their debug sections, the
# prefix included), 60 to 75 s to create with a nearby mirror.
#
# Environment:
#   QUILRUN_WINE32_DIR    folder of the chroot (root/) and the launchers
#                         (default /var/cache/quilrun-wine32)
#   QUILRUN_WINE32_SUITE  Debian suite (default: the host's VERSION_CODENAME)
#   QUILRUN_WINE32_BINDS  extra host folders, space separated, bound at the
#                         same path inside (e.g. "/home/ci/quilrun")
#   QUILRUN_WINE32_STRIP=0  keep the debug sections of wine's DLLs (below)
#   WINEDEBUG etc.        passed through to wine; WINEPREFIX is always the
#                         chroot's own 32-bit prefix (/root/.wine32 inside),
#                         so a WINEPREFIX meant for the host's wine64 is
#                         ignored
#
# Needs root (debootstrap, chroot, mount) and the host package debootstrap
# (scripts/install-deps.sh windows installs it).
set -euo pipefail

dir="${QUILRUN_WINE32_DIR:-/var/cache/quilrun-wine32}"
root="$dir/root"
# shellcheck disable=SC1091
suite="${QUILRUN_WINE32_SUITE:-$(. /etc/os-release && echo "${VERSION_CODENAME:?}")}"
prefix=/root/.wine32 # inside the chroot
self="$(readlink -f "$0")"

say() { echo "wine32-chroot [${SECONDS}s]: $*" >&2; }
die() {
  say "$*"
  exit 1
}

[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap, chroot, mount)"

# The host's apt sources as "URI SUITE COMPONENTS..." lines, one per suite,
# from both the one-line (.list) and the deb822 (.sources) formats; binary
# ("deb") entries only, disabled deb822 stanzas skipped.
host_sources() {
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  local f
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk '
    function flush(   n, m, i, j, u, s) {
      if (types ~ /(^| )deb( |$)/ && enabled !~ /^[Nn]o/ && uris != "") {
        n = split(uris, u, " "); m = split(suites, s, " ")
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j], comps
      }
      types = uris = suites = comps = ""; enabled = "yes"
    }
    FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
    deb822 {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^#/) next
      key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
      if (key == "types") types = $0
      else if (key == "uris") uris = $0
      else if (key == "suites") suites = $0
      else if (key == "components") comps = $0
      else if (key == "enabled") enabled = $0
      next
    }
    $1 == "deb" {
      i = 2
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      uri = $i; s = $(i + 1); c = ""
      for (j = i + 2; j <= NF; j++) c = c (c == "" ? "" : " ") $j
      print uri, s, c
    }
    END { flush() }
  ' "${files[@]}"
}

# The Debian entries for our suite and its -updates and -security suites.
debian_sources() {
  host_sources | awk -v s="$suite" '$2 == s || $2 == s "-updates" || $2 == s "-security"' |
    sort -u
}

mirror() {
  debian_sources | awk -v s="$suite" '$2 == s { print $1; exit }'
}

is_mounted() { mountpoint -q "$1"; }

# Idempotent, and serialised: test runners start several programs at once.
do_mount() {
  [ -x "$root/bin/sh" ] || die "no chroot at $root (run: $0 create)"
  local lock
  exec {lock}>"$dir/.mount.lock"
  flock "$lock"
  is_mounted "$root/proc" || mount -t proc proc "$root/proc"
  if ! is_mounted "$root/dev"; then
    # /dev with its /dev/pts and /dev/shm; rslave so that unmounting inside
    # never reaches the host's /dev.
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
  fi
  # /sys: without it wine cannot describe the processors
  # (GetLogicalProcessorInformation fails; "fixme:ntdll:init_cpu_info").
  if ! is_mounted "$root/sys"; then
    mount --rbind /sys "$root/sys"
    mount --make-rslave "$root/sys"
  fi
  is_mounted "$root/tmp" || mount --bind /tmp "$root/tmp"
  local b
  for b in ${QUILRUN_WINE32_BINDS:-}; do
    [ -d "$b" ] || die "QUILRUN_WINE32_BINDS: no folder $b"
    b="$(readlink -f "$b")"
    # Already visible at the same path (under /tmp, or bound before).
    [ -d "$root$b" ] && [ "$b" -ef "$root$b" ] && continue
    mkdir -p "$root$b"
    mount --bind "$b" "$root$b"
  done
  exec {lock}>&-
}

# Runs a command inside the chroot with the chroot's PATH and wine prefix,
# keeping the rest of the caller's environment (WINEDEBUG, test variables).
# No Mono or Gecko: console test programs need neither, and without a
# display their installers would only wait.
chroot_env=(chroot "$root" /usr/bin/env PATH=/usr/local/bin:/usr/bin:/bin HOME=/root
  WINEPREFIX="$prefix" WINEARCH=win32 WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}")
in_chroot() { "${chroot_env[@]}" "$@"; }

# Every mount point under the chroot, deepest first.
mounts_below_root() {
  awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

do_umount() {
  # wineserver outlives the programs for a few seconds and keeps the bound
  # /tmp busy: stop the chroot prefix's server first.
  # (/usr/bin/wineserver inside is an absolute link: test the marker.)
  if [ -f "$root/etc/quilrun-wine32/wine" ] && is_mounted "$root/tmp"; then
    in_chroot wineserver -k 2>/dev/null || true
  fi
  local m
  mounts_below_root | while read -r m; do umount -l "$m" 2>/dev/null || umount -R "$m" || true; done
  [ -z "$(mounts_below_root)" ] || die "something is still mounted under $root"
}

write_launcher() {
  local name="$1"
  printf '#!/bin/sh\n# %s in the i386 chroot %s (see %s)\nexec %q %s "$@"\n' \
    "$name" "$root" "$self" "$self" "$name" >"$dir/$name"
  chmod 755 "$dir/$name"
}

do_create() {
  if [ -f "$root/etc/quilrun-wine32/ready" ]; then
    write_launcher wine
    write_launcher wineserver
    say "reusing the chroot at $root"
    echo "$dir/wine"
    return
  fi
  command -v debootstrap >/dev/null ||
    die "needs the host package debootstrap (apt-get install --no-install-recommends debootstrap)"
  local url
  url="$(mirror)"
  [ -n "$url" ] || die "no '$suite' entry in the host's apt sources"
  mkdir -p "$dir"

  if [ ! -f "$root/etc/quilrun-wine32/base" ]; then
    if [ -e "$root" ]; then
      say "removing the unfinished chroot at $root"
      do_umount
      rm -rf --one-file-system "$root"
    fi
    say "debootstrap $suite i386 minbase from $url into $root"
    debootstrap --arch=i386 --variant=minbase "$suite" "$root" "$url" >&2
    mkdir -p "$root/etc/quilrun-wine32"
    touch "$root/etc/quilrun-wine32/base"
  fi

  # The suite and its -updates and -security entries as the host has them.
  debian_sources | awk '{ c = $3; for (i = 4; i <= NF; i++) c = c " " $i;
    print "deb", $1, $2, (c == "" ? "main" : c) }' >"$root/etc/apt/sources.list"
  # No documentation, manuals or translations: keeps the chroot small.
  cat >"$root/etc/dpkg/dpkg.cfg.d/01-quilrun-wine32-small" <<'EOF'
path-exclude=/usr/share/doc/*
path-include=/usr/share/doc/*/copyright
path-exclude=/usr/share/man/*
path-exclude=/usr/share/info/*
path-exclude=/usr/share/locale/*
EOF
  # No services start inside the chroot.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  grep -qs '^127\.0\.0\.1[[:space:]].*localhost' "$root/etc/hosts" ||
    printf '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n' >>"$root/etc/hosts"

  do_mount

  if [ ! -f "$root/etc/quilrun-wine32/wine" ]; then
    say "installing wine (wine32) inside the chroot"
    # debootstrap took the suite alone: bring in its -updates and -security
    # versions first (the chroot's own packages; the host's are untouched).
    in_chroot DEBIAN_FRONTEND=noninteractive apt-get -q update >&2
    in_chroot DEBIAN_FRONTEND=noninteractive apt-get -q upgrade -y >&2
    in_chroot DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends \
      wine wine32 >&2
    in_chroot apt-get clean
    rm -rf "$root"/var/lib/apt/lists/*_Packages* "$root"/var/lib/apt/lists/*_Translation*
    touch "$root/etc/quilrun-wine32/wine"
  fi

  # Debian's wine ships its PE DLLs with their DWARF debug sections (550 MB
  # for i386), and every wine prefix holds a copy of them: without the debug
  # sections they are 213 MB. Done before the prefix exists so that it copies
  # the small ones; QUILRUN_WINE32_STRIP=0 keeps them (wine's own source
  # lines in backtraces). strip keeps the "Wine builtin DLL" mark wine looks
  # for.
  local strip=i686-w64-mingw32-strip
  if [ "${QUILRUN_WINE32_STRIP:-1}" = 1 ] && [ ! -f "$root/etc/quilrun-wine32/stripped" ] &&
    [ ! -f "$root$prefix/system.reg" ] && command -v "$strip" >/dev/null; then
    say "removing the debug sections of wine's DLLs"
    local f
    for f in "$root"/usr/lib/i386-linux-gnu/wine/i386-windows/*; do
      "$strip" --strip-debug "$f" 2>/dev/null || true
    done
    touch "$root/etc/quilrun-wine32/stripped"
  fi

  if [ ! -f "$root$prefix/system.reg" ]; then
    say "creating the 32-bit wine prefix $prefix (inside the chroot)"
    WINEDEBUG=-all in_chroot wineboot --init </dev/null >/dev/null 2>&1 || true
    in_chroot wineserver -w || true
  fi
  [ -f "$root$prefix/system.reg" ] || die "wineboot did not create the prefix"

  write_launcher wine
  write_launcher wineserver
  touch "$root/etc/quilrun-wine32/ready"
  say "ready: $dir/wine runs 32-bit Windows programs (chroot $root)"
  echo "$dir/wine"
}

do_wine() {
  [ -f "$root/etc/quilrun-wine32/wine" ] || die "no wine in $root (run: $0 create)"
  do_mount
  # wineserver and the system processes that the prefix's first program
  # starts with it (services.exe, winedevice.exe, explorer.exe, ...) inherit
  # that program's stderr and outlive it by the server's few seconds of
  # persistence: a caller reading the program's output through a pipe (ctest)
  # would wait for them, and ctest would count the rest of the run against
  # whichever test started the server. So when no server is running
  # (wineserver exits 0 only when it starts one), boot the prefix detached
  # from our output first; under a lock, so that a program started at the
  # same moment waits for the boot instead of booting the prefix itself.
  local lock
  exec {lock}>"$dir/.boot.lock"
  flock "$lock"
  # (The lock's descriptor is closed for the server and the programs, which
  # would otherwise hold the lock as long as they live.)
  if in_chroot wineserver </dev/null >/dev/null 2>&1 {lock}>&-; then
    in_chroot wineboot </dev/null >/dev/null 2>&1 {lock}>&- || true
  fi
  exec {lock}>&-
  local cwd="$PWD"
  [ -d "$root$cwd" ] || cwd=/
  # shellcheck disable=SC2016 # $1 and $@ belong to the inner shell
  exec "${chroot_env[@]}" /bin/sh -c 'cd "$1" && shift && exec wine "$@"' sh "$cwd" "$@"
}

do_wineserver() {
  [ -f "$root/etc/quilrun-wine32/wine" ] || die "no wine in $root (run: $0 create)"
  do_mount
  exec "${chroot_env[@]}" wineserver "$@"
}

case "${1:-}" in
  create) do_create ;;
  wine)
    shift
    do_wine "$@"
    ;;
  wineserver)
    shift
    do_wineserver "$@"
    ;;
  mount) do_mount ;;
  umount) do_umount ;;
  shell)
    do_mount
    in_chroot /bin/bash
    ;;
  remove)
    if [ -d "$root" ]; then do_umount; fi
    rm -rf --one-file-system "$root"
    rm -f "$dir/wine" "$dir/wineserver" "$dir/.mount.lock" "$dir/.boot.lock"
    rmdir "$dir" 2>/dev/null || true
    ;;
  mirror) mirror ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2
    exit 2
    ;;
esac
