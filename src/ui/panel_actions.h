// The control panel's operations on the plug-in: the track's own mute, the
// global mute, solos (exclusive solo and the auto audio mute), record arm,
// the volume and velocity-scale values, the grid note and the host grid
// link, the keys played with the mouse, the input monitor port, the level
// meters' levels and the track selection. The window layer calls these and
// draws from the state they leave (p.view.panel, p.edit, p.store.settings).
//
// Window thread, no lock held, unless a function says otherwise. Mute and
// solo changes go to playback as its requests: applied at once while the
// transport does not play, at its next device step while it plays.
#pragma once

#include <cstdint>

#include "ui/menu_item.h"
#include "ui/panel_state.h"

struct Plugin;

// The current row's store track, or -1.
int32_t CurrentPanelTrack(const Plugin& p);

// --- mute and solo ------------------------------------------------------------

void ToggleTrackMute(Plugin& p, int32_t track);
// On: every track with events is muted by it; off: exactly those it muted
// are unmuted. Keeps p.view.muteAll in step.
void ToggleGlobalMute(Plugin& p);
// Ignored while exclusive solo is on; Ctrl on a soloed track clears all.
void ToggleTrackSolo(Plugin& p, int32_t track, bool ctrl);
void ToggleExclusiveSolo(Plugin& p);
// While exclusive solo is on, the solo moves to `track` (the new current
// track).
void SoloFollowsTrack(Plugin& p, int32_t track);
// HostService 402 with 1 or 0.
void ToggleAudioMute(Plugin& p);
// Only while stopped: a track not armed is armed, an armed one disarmed; a
// multi-mode follower does not react. True when something changed.
bool ToggleRecordArm(Plugin& p, int32_t track);

// --- sliders ------------------------------------------------------------------

// The track's stored volume, stored (0..127) and sent as controller 7 to
// the track's output at once, or made pending for the next device step
// while the transport plays.
void SetTrackVolume(Plugin& p, int32_t track, int32_t volume);
void ResendVolume(Plugin& p, int32_t track);
// Only the stored position changes (0..127); playback reads it.
void SetTrackVelocityScale(Plugin& p, int32_t track, int32_t position);
// The read-out text of the value read-out for a slider (volume "%u",
// velocity scale through the percentage table), or "" for none.
std::string SliderReadoutText(const Plugin& p, ValueReadout which);

// --- grid note ----------------------------------------------------------------

// A picked index (0..21) becomes the grid note; -1 leaves it. In both
// cases, with the link on, the host is told the grid.
void PickGridCell(Plugin& p, int32_t index);
// Link on: host record grid fields 2 and the index, HostService 33 with 1
// (grid note 0: no grid, told as off); off: -1, -1 and 33 with 0.
void ToggleGridLink(Plugin& p);
void TellHostGrid(Plugin& p);

// --- keyboard -----------------------------------------------------------------

inline constexpr uint8_t kPanelKeyVelocity = 120;
// Sounds (note-on velocity 120) or ends (note-off velocity 0) `note` on the
// current track's output; the key light follows through the redraw worker.
void SoundPanelKey(Plugin& p, int32_t note, bool on);

// --- input monitor ------------------------------------------------------------

inline constexpr int32_t kMonitorMenuFirstId = 4000;
inline constexpr const char* kMonitorPortFormat = "Port %02u: %s";
// The 24 input ports, ids 4000..4023, the monitoring port checked, ports
// without an open device greyed.
MenuList MonitorPortMenu(const Plugin& p);
// A chosen id: while monitoring is on it stops on the old port and starts
// on the new one; otherwise only the port is chosen. False for ids outside
// the menu.
bool ChooseMonitorPort(Plugin& p, int32_t id);
bool MonitoringIsOn(const Plugin& p);

// --- meters and key lights ----------------------------------------------------

// The highest velocity among the notes sounding on a track (0: none).
// Takes the output lock.
int32_t SoundingLevel(Plugin& p, int32_t track);
// The notes sounding on a track, 0 or their velocity. Takes the output lock.
void SoundingNotes(Plugin& p, int32_t track, uint8_t (&notes)[128]);

// --- track selection ----------------------------------------------------------

// Toggles every row passed going from row `from` (exclusive; -1: none) to
// row `to` (inclusive), skipped rows included.
void ToggleRowsPassed(Plugin& p, int32_t from, int32_t to);
void SelectAllTracks(Plugin& p);
void ClearTrackSelection(Plugin& p);
bool RowSelected(const Plugin& p, int32_t row);

// The right click on the velocity-scale slider while the controller view
// shows "Note ON Velocity": the note-on velocities of the whole current
// track are scaled by the slider's percentage (the scale write) and the
// slider returns to 64. False (nothing done) in any other state.
bool ApplyVelocityScaleToTrack(Plugin& p);

// --- note read-outs -----------------------------------------------------------

// Shows a menu and gives the chosen item's index in it, or kNoMenuChoice.
using ReadoutPopup = int32_t (*)(void* context, const MenuList& items);
// The left click on the on-velocity, off-velocity, start or length read-out:
// while the transport is stopped and a note is active, the read-out's menu
// (VelocityMenu, QuantizeMenu, DurationMenu) and, for a value taken from a
// menu, its value menu; the chosen edit then runs on the active note (the
// selection in select mode): ChangeVelocity, QuantizeNotes, DurationToGrid
// or ScaleDurations; a value typed goes through the host's prompt. False
// for another control.
bool RunNoteReadoutMenu(Plugin& p, int32_t control, ReadoutPopup popup, void* context);

// The notes sounding at `position` on a track: its events up to and at the
// position walked in order, a note-on marking its note, a note-off (or a
// note-on of velocity 0) clearing it.
void NotesSoundingAt(const Plugin& p, int32_t track, uint32_t position, bool (&sounding)[128]);
