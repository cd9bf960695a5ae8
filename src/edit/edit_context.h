// What the editing commands work on: the parts of the plug-in state they read
// and change, and the seam through which they reach the host. host/ builds
// one from the plug-in state for each command (host/edit_commands.h holds the
// plug-in's forms of the commands); a test may build one over state of its
// own. Window thread only; nothing here takes a lock.
#pragma once

#include <cstdint>

#include "edit/edit_state.h"
#include "host/prompt_box.h"
#include "model/track_store.h"
#include "platform/platform.h"
#include "timebase/tempo_map.h"
#include "ui/view_state.h"

// The host services the editing commands use. The host layer fills every
// entry; an entry left null does nothing (a prompt is then cancelled and a
// snap keeps its position).
struct EditHost {
  void* context = nullptr;
  // Takes one undo point with the command's label.
  void (*takeUndoPoint)(void* context, const char* label) = nullptr;
  void (*showWarning)(void* context, const char* text) = nullptr;
  // Host service 23: the session changed.
  void (*sessionChanged)(void* context) = nullptr;
  // Asks the windows to redraw the multitrack rows.
  void (*redrawRows)(void* context) = nullptr;
  // The windows move their now line to `position` at once.
  void (*moveNowLine)(void* context, uint32_t position) = nullptr;
  // Host service 17: the host's now position moves to `position`.
  void (*locate)(void* context, uint32_t position) = nullptr;
  // Host service 33: the host's grid snap on with a grid-note code, or off.
  void (*setGridSnap)(void* context, bool on, int32_t gridNote) = nullptr;
  // Host service 32: a position on the host's grid; the position itself
  // without a host.
  uint32_t (*snapToHostGrid)(void* context, uint32_t position, int32_t lean) = nullptr;
  // True while a host is attached (its snap then applies).
  bool (*attached)(void* context) = nullptr;
  // The ticks of a track's events from their samples on the shared cursor.
  void (*refreshTicks)(void* context, int32_t track) = nullptr;
  // Sounds a note on a track's output for audition (nothing when the
  // playback side has no output for it).
  void (*auditionNote)(void* context, int32_t track, uint8_t note, uint8_t velocity) = nullptr;
  // Service 40 in the box `rect` (left, top, right, bottom; all 0: the host
  // places it). `answer` has room for texts.maxLength + 1 bytes. True when
  // the host confirmed.
  bool (*askText)(void* context, const int32_t (&rect)[4], const PromptTexts& texts, char* answer) = nullptr;
};

struct EditContext {
  TrackStore& store;
  TimeState& time;
  EditState& edit;
  MarkedRange& range;                   // the marked range of the multitrack window
  const uint32_t& transportMode;        // the host's transport mode (0 stopped, 6 live)
  uint32_t& nowPosition;                // the editors' now position (host samples)
  const uint32_t& sequenceStartOffset;  // host position of the map's sample 0
  const Platform& platform;             // the high-resolution counter of the random source
  EditHost host;
};

// The seam's calls, each doing nothing where its entry is null.
inline void TakeUndoPoint(const EditHost& h, const char* label) {
  if (h.takeUndoPoint != nullptr) h.takeUndoPoint(h.context, label);
}
inline void ShowWarning(const EditHost& h, const char* text) {
  if (h.showWarning != nullptr) h.showWarning(h.context, text);
}
inline void NotifySessionChanged(const EditHost& h) {
  if (h.sessionChanged != nullptr) h.sessionChanged(h.context);
}
inline void RequestRowRedraw(const EditHost& h) {
  if (h.redrawRows != nullptr) h.redrawRows(h.context);
}
inline void MoveNowLine(const EditHost& h, uint32_t position) {
  if (h.moveNowLine != nullptr) h.moveNowLine(h.context, position);
}
inline void LocateHost(const EditHost& h, uint32_t position) {
  if (h.locate != nullptr) h.locate(h.context, position);
}
inline void SetHostGridSnap(const EditHost& h, bool on, int32_t gridNote) {
  if (h.setGridSnap != nullptr) h.setGridSnap(h.context, on, gridNote);
}
inline uint32_t SnapToHostGrid(const EditHost& h, uint32_t position, int32_t lean) {
  return h.snapToHostGrid != nullptr ? h.snapToHostGrid(h.context, position, lean) : position;
}
inline bool HostAttached(const EditHost& h) { return h.attached != nullptr && h.attached(h.context); }
inline void RefreshEventTicks(const EditHost& h, int32_t track) {
  if (h.refreshTicks != nullptr) h.refreshTicks(h.context, track);
}
inline void AuditionNote(const EditHost& h, int32_t track, uint8_t note, uint8_t velocity) {
  if (h.auditionNote != nullptr) h.auditionNote(h.context, track, note, velocity);
}
inline bool AskHostText(const EditHost& h, const int32_t (&rect)[4], const PromptTexts& texts, char* answer) {
  return h.askText != nullptr && h.askText(h.context, rect, texts, answer);
}
