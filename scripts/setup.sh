#!/usr/bin/env bash
# Installs what the build, the tests and the main job need, when it is
# missing. Quick when everything is there. Sourced by test.sh and run.sh.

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
  g++-mingw-w64-i686 wine wine32:i386 xvfb xauth imagemagick clang)
# Independent tools the file tests cross-check against.
SMT_PACKAGES+=(midicsv python3-mido)
# The native qvx renders audio and draws sessions; its tests read pixels back.
SMT_PACKAGES+=(pkg-config libfluidsynth-dev fluid-soundfont-gm libcairo2-dev libfontconfig-dev fonts-dejavu-core)
# Node and npm for the midi-file parser, unless a Node with npm is there.
command -v npm >/dev/null 2>&1 || SMT_PACKAGES+=(nodejs npm)
SMT_PACKAGES+=(${SMT_EXTRA_PACKAGES:-})

smt_install_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "setup: adding the i386 architecture for wine32"
    smt_sudo dpkg --add-architecture i386
    SMT_APT_UPDATED=
  fi
  local missing
  missing=$(smt_missing_packages "${SMT_PACKAGES[@]}")
  if [ -n "$missing" ]; then
    echo "setup: installing $missing"
    if [ -z "${SMT_APT_UPDATED:-}" ]; then
      smt_sudo apt-get update -qq
      SMT_APT_UPDATED=1
    fi
    # shellcheck disable=SC2086
    smt_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  fi
  smt_install_node_tools
}

# The npm packages of the cross-checks, pinned by tests/tools/package-lock.json.
smt_install_node_tools() {
  local tools
  tools="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/tools"
  [ -f "$tools/package-lock.json" ] || return 0
  if [ ! -f "$tools/node_modules/midi-file/package.json" ]; then
    echo "setup: installing the npm cross-check tools"
    (cd "$tools" && npm ci --no-audit --no-fund --silent)
  fi
}

# A private Wine prefix under the build folder, initialised once.
smt_wine_prefix() {
  local build_root=$1
  export WINEPREFIX="$build_root/wineprefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "setup: creating the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null || true
    wineserver -w || true
  fi
  # Without a window manager (Xvfb) Wine waits up to 2 s for every window it
  # hides (a message box closing, a plug-in window hidden); unmanaged windows
  # do not wait.
  if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null || true
  fi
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
