// The click (conductor) track: one track of short notes, one on every beat
// of the tempo map, an accented one on the first beat of every measure. It is
// made on an empty track up to the now position, extended or shrunk to it,
// rebuilt to its old length after every change of the tempo map, cleared,
// and its sound kept as the default for the next click track (with the patch
// database, PatchesState::click).
//
// The click track's index is p.view.clickTrack (-1: none). Window thread;
// every operation does nothing unless the transport is stopped, and none
// takes an undo point.
#pragma once

#include <cstdint>

struct Plugin;

enum ClickBuildMode : int32_t {
  kClickCreate = 0,      // on the current row's empty track, up to now
  kClickToNow = 1,       // the click track, rewritten up to now
  kClickKeepLength = 2,  // the click track, rewritten up to its last event
};

enum ClickResult : int32_t {
  kClickDone = 0,
  kClickNotStopped = 1,     // the transport is not stopped: nothing happened
  kClickNoTrack = 2,        // no click track (or no current row) to work on
  kClickTrackNotEmpty = 3,  // create on a track with events: warned
  kClickAllocation = 4,     // the track could not grow: warned, clicks stop there
  kClickTooFewNotes = 5,    // save with fewer than two note-ons on the track
  kClickSaveFailed = 6,     // the patch database file could not be written
};

inline constexpr const char* kClickTrackName = "Click / Conductor";
inline constexpr const char* kTrackNotEmptyText = "Current Track Is Not Empty!";
inline constexpr const char* kNoFreeClickChannelText = "No More Available Channels On The Selected Patch Device!";
inline constexpr const char* kClickSettingsSavedText = "Click Track Settings Saved Succesfully";

// Writes the clicks (see ClickBuildMode). Create also gives the track its
// output from the click defaults (and the instrument name of that patch),
// and its name; the caller then sends the track's patch (SendTrackPatch); a stored device with no free
// port and channel warns and keeps the track's output, the clicks are written
// all the same. Ends with service 23 and the session marked present.
ClickResult BuildClickTrack(Plugin& p, ClickBuildMode mode);
// Removes the click track's events and output settings; there is no click
// track afterwards.
ClickResult ClearClickTrack(Plugin& p);
// The first two note-ons of the click track (accent, normal) and its output
// become the click defaults, and the patch database file is written.
ClickResult SaveClickSettings(Plugin& p);

// After a command changed the tempo map: the click track, when there is one
// and the transport is stopped, is rebuilt to its old length; then the
// windows are told.
void UpdateClickTrack(Plugin& p);

// The clicks alone, appended to `track` up to the host position `endHost`:
// by whole segments (what BuildClickTrack runs) or, with beatByBeat, with
// the bar position worked out for every beat. The two give the same events;
// the tests hold them side by side. False when the track could not grow.
bool WriteClickEvents(Plugin& p, int32_t track, uint32_t endHost, bool beatByBeat);

// Which click items of a track row's popup menu are enabled.
struct ClickMenuEnables {
  bool create = false;       // "Create Click/Conductor Track To Cursor Position"
  bool extendShrink = false; // "Extend/Shrink Click/Conductor Track To Cursor Position"
  bool clear = false;        // "Clear Click/Conductor Track"
  bool save = false;         // "Save Click/Conductor Track Settings"
};
// clickTrack: the click track (-1 none); rowTrack: the track of the row the
// menu opened on.
ClickMenuEnables ClickMenuState(int32_t clickTrack, int32_t rowTrack);
