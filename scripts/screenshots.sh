#!/usr/bin/env bash
# Pictures of the plug-in's windows: the main job's song (by default the
# bundled demo song) loaded into the plug-in in qelhost.exe under Wine, the
# plug-in shown (host command 6) and the windows its View menu opens, then a
# PNG of every plug-in window that is on screen, written to docs/screenshots/
# as <window class in lower case>.png (midi_tessarin.png is the main window;
# midi_tessarin_about.png the About window).
#   scripts/screenshots.sh [SONG.mid] [--out FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/setup.sh

song=""
shots="$root/docs/screenshots"
while [ $# -gt 0 ]; do
  case "$1" in
    --out) shots=$(realpath -m "$2"); shift ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) song=$(realpath "$1") ;;
  esac
  shift
done
[ -z "$song" ] || [ -f "$song" ] || { echo "screenshots.sh: no such file: $song" >&2; exit 2; }

jobs=${SMT_JOBS:-3}
echo "== build: win32-release and qvx"
cmake --preset win32-release >/dev/null
cmake --build --preset win32-release -j "$jobs" >/dev/null
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$jobs" --target qvx >/dev/null
qvx="$root/build/native-release/qvx"

work="$root/build/screenshots"
rm -rf "$work"
mkdir -p "$work/bin"
cp "$root/build/win32-release/qelhost.exe" "$root/build/win32-release/"*.dll "$work/bin/"
if [ -z "$song" ]; then
  song="$work/demo.mid"
  "$qvx" demo-song "$song" >/dev/null
fi
rate=44100
"$qvx" import-smf "$song" "$work/song.edl_qvx" --rate "$rate" >/dev/null
"$qvx" project-block "$work/song.edl" "$work/song.edl.block" >/dev/null
mv "$work/song.edl.block" "$work/song.edl"
# Output ports 1-16 on the host's virtual ports, as the main job plays them.
prefs_args=()
for k in $(seq 1 16); do prefs_args+=(--out "$k=v$k"); done
"$qvx" prefs "$work/bin/Studio_Midi_Tessarin.prf" "${prefs_args[@]}" >/dev/null
# The starter patch set, compiled by the plug-in at start-up.
mkdir -p "$work/bin/MidiTessarin_Configuration"
cp "$root/data/patches/"*.ini "$work/bin/MidiTessarin_Configuration/"

smt_display
smt_wine_prefix "$root/build"
trap smt_cleanup EXIT
smt_wine_warm "$work/bin/qelhost.exe"

# The song loaded and the plug-in shown; the first run also asks which
# View items the main menu has, the second opens them and takes the pictures.
session() {
  echo "host version=31 rate=$rate tempo=120.000 meter=4/4 ppq=480"
  echo "load"
  for port in $(seq 0 15); do echo "queue $port 65536"; done
  echo "load-project song.edl"
  echo "cmd 6"
  echo "window MIDI_TESSARIN"
  echo "cmd 6"
}
run_host() {
  (cd "$work" && wine "$work/bin/qelhost.exe" --script "$1" --log "$2") >/dev/null 2>&1 || {
    tail -20 "$work/$2" >&2
    echo "screenshots.sh: qelhost.exe failed" >&2
    exit 1
  }
}
{
  session
  echo "menu-state 40008"
  echo "menu-state 40019"
  echo "menu-state 40025"
  echo "menu 40008"
  echo "window MIDI_TESSARIN_MULTITRACK"
} >"$work/probe.qhs"
run_host probe.qhs probe.log

{
  session
  for id in 40008 40019; do
    if grep -q "^menu $id checked=[01] grayed=0 " "$work/probe.log"; then echo "menu $id"; fi
  done
  # The multitrack window with a range marked on its first row: the row made
  # current from the keyboard, then a drag along the time strip (its top is
  # 32 pixels above the client's bottom).
  if grep -q "^menu 40008 checked=[01] grayed=0 " "$work/probe.log"; then
    client=$(sed -n 's/^window MIDI_TESSARIN_MULTITRACK visible=1 .* client=\([0-9]*\),\([0-9]*\)$/\1 \2/p' \
      "$work/probe.log" | head -1)
    if [ -n "$client" ]; then
      read -r cw ch <<<"$client"
      strip=$((ch - 16))
      echo "key DOWN to=MIDI_TESSARIN_MULTITRACK"
      echo "drag MIDI_TESSARIN_MULTITRACK $((240 + (cw - 240) * 3 / 10)) $strip $((240 + (cw - 240) * 6 / 10)) $strip"
    fi
  fi
  echo "screenshot-all shots"
  # The two setup windows of the Options menu, each pictured and cancelled:
  # the instrument setup after giving channel 1 (Ctrl: every channel) of
  # port 1 the starter device; the bar's cancel buttons at 288 34 and 325 34.
  echo "menu 40003"
  echo 'popup-pick "General MIDI"'
  echo "click MIDI_TESSARIN_MIDI_PATCH_SETUP 190 121 ctrl"
  echo "screenshot MIDI_TESSARIN_MIDI_PATCH_SETUP shots/midi_tessarin_midi_patch_setup.png"
  echo "click MIDI_TESSARIN_MIDI_PATCH_SETUP 288 34"
  echo "menu 40002"
  echo "screenshot MIDI_TESSARIN_MIDI_SETUP shots/midi_tessarin_midi_setup.png"
  echo "click MIDI_TESSARIN_MIDI_SETUP 325 34"
  # The control panel in use: a current track, the grid link on, track 1
  # soloed, track 2 muted, the volume moved; then the grid-note picker.
  echo "key Down to=MIDI_TESSARIN_MULTITRACK"
  echo "click MIDI_TESSARIN_MULTITRACK 277 110"
  echo "click MIDI_TESSARIN_MULTITRACK 185 227"
  echo "click MIDI_TESSARIN_MULTITRACK 151 287"
  echo "drag MIDI_TESSARIN_MULTITRACK 827 70 827 90 steps=2"
  echo "screenshot MIDI_TESSARIN_MULTITRACK shots/midi_tessarin_panel.png"
  echo "click MIDI_TESSARIN_MULTITRACK 240 115"
  echo "screenshot MIDI_TESSARIN_MSG shots/midi_tessarin_grid_note.png"
  echo "click MIDI_TESSARIN_MSG 100 10"
  # The multitrack window at work: the first row with an active note and a
  # select-mode selection, then the controller view with a volume curve
  # drawn by the pencil on the same row.
  if grep -q "^menu 40008 checked=[01] grayed=0 " "$work/probe.log"; then
    mt=MIDI_TESSARIN_MULTITRACK
    echo "key HOME to=$mt"
    echo "key NUMPAD6"
    echo "click $mt 300 187"
    echo "click $mt 300 187"
    echo "key S"
    echo "drag $mt 330 188 560 238"
    echo "screenshot $mt shots/midi_tessarin_multitrack_notes.png"
    echo "key S"
    echo "click $mt 439 151"
    echo 'popup-pick "Pencil Drawing Mode - Volume"'
    echo "click $mt 439 151 right"
    echo "drag $mt 250 228 480 196 steps=40"
    echo "drag $mt 490 196 720 226 steps=40"
    echo "key Escape"
    echo "screenshot $mt shots/midi_tessarin_multitrack_controllers.png"
  fi
  # The About window runs a loop of its own: pictured and closed by the
  # host's window answers while it is open.
  if grep -q '^menu 40025 checked=0 grayed=0 ' "$work/probe.log"; then
    echo 'on-window MIDI_TESSARIN_MSG "About" screenshot shots/midi_tessarin_about.png'
    echo 'on-window MIDI_TESSARIN_MSG "About" click 150 100'
    echo "menu 40025"
  fi
  echo "unload"
} >"$work/shots.qhs"
run_host shots.qhs shots.log

count=$(find "$work/shots" -name '*.png' 2>/dev/null | wc -l)
if [ "$count" -eq 0 ]; then
  grep -E '^(window|msgbox|error)' "$work/shots.log" >&2 || true
  echo "screenshots.sh: no plug-in window was on screen" >&2
  exit 1
fi
mkdir -p "$shots"
rm -f "$shots"/*.png
cp "$work/shots/"*.png "$shots/"
grep -E '^msgbox "' "$work/shots.log" | sed 's/^/note: the plug-in showed /' || true
echo "== $count picture(s) in $shots:"
grep '^screenshot ' "$work/shots.log" | sed 's/^screenshot /  /'
