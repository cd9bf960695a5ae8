#!/usr/bin/env bash
# Installs what the build, the tests and the main job need, when it is
# missing. Quick when everything is there. Sourced by test.sh and run.sh.

# The project's root, absolute, so the functions below work from any folder.
SMT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

smt_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

smt_missing_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  echo "${missing[@]}"
}

# Packages every build and test needs.
SMT_PACKAGES=(cmake ninja-build g++ googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 wine wine32:i386 xvfb xauth x11-utils imagemagick clang)
# stb_image_write.h: the reference host writes its window pictures as PNG.
SMT_PACKAGES+=(libstb-dev)
# Independent tools the file tests cross-check against.
SMT_PACKAGES+=(midicsv python3-mido)
# The skin generator: cairo and a real font, on the build machine.
SMT_PACKAGES+=(libcairo2-dev pkg-config fonts-dejavu-core)
# The native qvx renders audio and draws sessions (cairo, the font library).
SMT_PACKAGES+=(libfluidsynth-dev fluid-soundfont-gm libfontconfig-dev)
# Node and npm for the midi-file parser, unless a Node with npm is there.
command -v npm >/dev/null 2>&1 || SMT_PACKAGES+=(nodejs npm)
SMT_PACKAGES+=(${SMT_EXTRA_PACKAGES:-})

# Where set-up and build output goes: out/setup.log beside the run's output,
# so a run shows its own lines and the log is there when something fails.
smt_setup_log() {
  local log=${SMT_SETUP_LOG:-$SMT_ROOT/out/setup.log}
  mkdir -p "$(dirname "$log")"
  echo "$log"
}

# Runs a set-up or build command with its output in the set-up log; on failure
# shows the end of the log and says where the rest is.
smt_logged() {
  local log
  log=$(smt_setup_log)
  echo "## $*" >>"$log"
  if ! "$@" >>"$log" 2>&1 </dev/null; then
    echo "setup: failed: $*" >&2
    tail -40 "$log" >&2
    echo "setup: the whole log is $log" >&2
    return 1
  fi
}

smt_install_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    smt_logged smt_sudo dpkg --add-architecture i386
    SMT_APT_UPDATED=
  fi
  local missing
  missing=$(smt_missing_packages "${SMT_PACKAGES[@]}")
  if [ -n "$missing" ]; then
    local count
    count=$(echo "$missing" | wc -w)
    echo "setup: installing $count Debian packages (compilers, MinGW, Wine, Xvfb, test tools) with apt;" \
      "about 2-4 minutes the first time; log: $(smt_setup_log)"
    if [ -z "${SMT_APT_UPDATED:-}" ]; then
      smt_logged smt_sudo apt-get update -q
      SMT_APT_UPDATED=1
    fi
    # shellcheck disable=SC2086
    smt_logged smt_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
  fi
  smt_install_node_tools
}

# The npm packages of the cross-checks, pinned by tests/tools/package-lock.json.
smt_install_node_tools() {
  local tools
  tools="$SMT_ROOT/tests/tools"
  [ -f "$tools/package-lock.json" ] || return 0
  if [ ! -f "$tools/node_modules/midi-file/package.json" ]; then
    echo "setup: installing the npm cross-check tools (seconds)"
    (cd "$tools" && smt_logged npm ci --no-audit --no-fund)
  fi
}

# A private Wine prefix under the build folder, initialised once. Needs the
# display first (smt_display): every Wine program started here, wineboot and
# reg among them, may start Wine's desktop process, and a desktop started
# without a display keeps serving the prefix's windows without one, so every
# window of a later program fails ("no driver could be loaded"). Each step
# therefore waits for the prefix's processes to end before the next one runs.
smt_wine_prefix() {
  local build_root=$1
  export WINEPREFIX="$build_root/wineprefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -z "${DISPLAY:-}" ]; then
    echo "setup: smt_wine_prefix needs the display (call smt_display first)" >&2
    return 1
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "setup: creating the Wine prefix $WINEPREFIX (once, about 20 s)"
    mkdir -p "$WINEPREFIX"
    wineboot -i >>"$(smt_setup_log)" 2>&1 </dev/null || true
    wineserver -w || true
  fi
  # Without a window manager (Xvfb) Wine waits up to 2 s for every window it
  # hides (a message box closing, a plug-in window hidden); unmanaged windows
  # do not wait.
  if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$(smt_setup_log)" 2>&1 </dev/null || true
    wineserver -w || true
  fi
}

# Everything a Wine run needs, in the order that works on a fresh prefix: the
# display, then the prefix, then one warm wineserver. The caller sets
# `trap smt_cleanup EXIT` first. smt_wine_start BUILD_ROOT [HOST_EXE]
smt_wine_start() {
  smt_display
  smt_wine_prefix "$1"
  smt_wine_warm "${2:-}"
}

# Keeps one wineserver and Wine's device services up for the run. They are
# started here with their output on /dev/null: started by the first test
# instead, they would hold that test's output pipe open after it ended.
smt_wine_warm() {
  wineserver -p >/dev/null 2>&1 </dev/null || true
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
  # Wine's desktop process starts with the first window; start it here, once,
  # rather than in a race between parallel tests.
  local host=${1:-}
  if [ -n "$host" ] && [ -f "$host" ]; then
    wine "$host" --script - </dev/null >/dev/null 2>&1 || true
  fi
}

# An X display for Wine's windows: Xvfb on a free display unless one is set.
SMT_XVFB_PID=
smt_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return; fi
  # Xvfb picks a free display itself and writes its number to the pipe once it
  # accepts clients, so parallel runs never race for the same display.
  local fifo
  fifo=$(mktemp -u /tmp/smt-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  SMT_XVFB_PID=$!
  local n=""
  read -r -t 20 n <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$n" ]; then
    echo "setup: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

smt_cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "$SMT_XVFB_PID" ]; then kill "$SMT_XVFB_PID" 2>/dev/null || true; fi
}
