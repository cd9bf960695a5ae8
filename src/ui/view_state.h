// What the windows show, kept where the core can read it: the multitrack
// window's zoom, scroll and grid snap, which plug-in windows are visible,
// the marked range, and the view values the session file stores. The
// windows write these fields as the user changes them and draw from them;
// the core reads `p.view` and never asks a window a question.
//
// The current row stays with the row order in the track store, which the
// sequence model resolves it against.
//
// Window thread writes. The position thread reads the zoom and the snap at
// the stop; those are single aligned words.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/panel_state.h"
#include "ui/skin_layout.h"

// The time range marked in the multitrack window (samples) and its row.
struct MarkedRange {
  uint32_t start = 0;
  uint32_t end = 0;
  int32_t row = -1;
};

inline bool IsMarked(const MarkedRange& r) { return r.end > r.start; }

// The zoom a multitrack window opens with, and the one the stop path reads
// while there is no window.
inline constexpr uint32_t kDefaultZoomSamplesPerPixel = 4096;

inline constexpr std::array<Rgb, 128> SingleColourBrushes() {
  std::array<Rgb, 128> table{};
  for (Rgb& c : table) c = Rgb{200, 200, 0};
  return table;
}

struct ViewState {
  // Multitrack window.
  uint32_t zoomSamplesPerPixel = kDefaultZoomSamplesPerPixel;
  uint32_t scrollSample = 0;   // the sample at the note area's left edge
  int32_t firstVisibleRow = 0;
  int32_t visibleRowCount = 0;
  int32_t trackRowHeightPx = 60;  // one track row
  MarkedRange range;

  // Visibility of the plug-in's windows.
  bool mainVisible = false;
  bool multiTrackVisible = false;
  bool patchLibraryVisible = false;
  bool patchGroupVisible = false;
  // The patch library window could not be made: its View item is greyed.
  bool patchLibraryUnavailable = false;
  // A view-key recall is moving the windows: they do not react to it.
  bool layoutInProgress = false;

  // The fill colour of every note number's bars, from the display
  // preferences (ui/main_model.h); single colour until start-up builds it.
  std::array<Rgb, 128> noteBrushes = SingleColourBrushes();

  // Stored with the session.
  uint32_t homeLocateMode = 0;  // 1: home is position 0, else sequenceStartOffset
  int32_t clickTrack = -1;      // click track index, -1 none
  // The host position the click track was last built to and its last
  // event's tick then: a rebuild after a tempo change keeps that length in
  // samples while the track's ticks are unchanged (not stored).
  uint32_t clickTrackEnd = 0;
  uint32_t clickTrackLastTick = 0xFFFFFFFFu;
  bool muteAll = false;         // the multitrack window's mute-all switch
  PanelState panel;             // the control panel (ui/panel_state.h)
  bool binLocked = false;       // the patch library's bin lock
  std::vector<uint32_t> bin;    // patch bin entries (patch list indexes), at most 63
};
