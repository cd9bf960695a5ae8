// Recording: armed tracks, punch-in and punch-out, MIDI input modes (thru,
// merge, multi), MIDI monitoring, the latency adjustment and the global
// input channel filter, and the merge of each take into its track.
//
// The road of a recorded message: the input callback stamps it with the
// playback position (lastPosition + playbackTempoOffset) in its port's ring;
// DrainInputs on the input thread appends it, latency applied and clamped to
// [0, kMaxEditSample], to the port's record buffer while punched in, and
// plays it thru. Command 3 drains what is still waiting, ends the punch and
// hands the take over; the stop processing posts the merge to the window
// thread, which takes one "_QVX-Record" undo point and merges every take.
// Command 2 first merges a take whose merge has not run yet, so a quick
// stop-start never loses one.
//
// Lock order: input before output before queue (see recording_state.h).
#pragma once

#include <cstdint>

#include "engine/recording_state.h"
#include "ui/menu_item.h"

struct Plugin;

inline constexpr const char* kRecordUndoLabel = "_QVX-Record";
inline constexpr const char* kLatencyPromptCaption = "Set Midi Record Latency Adjust Samples...";
inline constexpr const char* kLatencyPromptHint = "(-8192 To +8192 Samples)";
inline constexpr const char* kLatencyMenuFormat = "Midi Record Latency Adjust \t%d Samples";
inline constexpr const char* kChannelFilterAllText = "Global Midi-In Chan Filter \tAll Chans ";
inline constexpr const char* kChannelFilterFormat = "Global Midi-In Chan Filter \tChan %02u";

// ---- Arming (window thread; take the input lock) ----

// Arms `track` on input port `input` (0-23). With input -1: when a track is
// armed already the record-arm menu chooses the input (nothing happens when
// it is dismissed), otherwise the monitoring input is taken. A track armed
// already is disarmed first. Returns 0 when armed, 1 when not (bad track or
// input, or the input records for another track).
int ArmTrack(Plugin& p, int32_t track, int32_t input);
// Disarms `track`: its mark, the armed count, its input's bookkeeping; the
// input device is reset unless it serves monitoring; multi marks go.
void DisarmTrack(Plugin& p, int32_t track);
// Toggles a switch of an input ("Midi Thru", "Midi Merge", "Midi Multi").
// Multi refreshes the multi marks of the 15 tracks after its armed track.
void ToggleRecordSwitch(Plugin& p, int32_t input, RecordSwitch which);
// Window thread, when the ports open (start-up, device setup): every track
// is disarmed and every input's record bookkeeping and switches are
// cleared, since the inputs they named may now be other devices.
void ResetRecordInputs(Plugin& p);
// True while at least one track is armed for recording. Any thread.
bool AnyTrackArmed(const Plugin& p);

// Any thread, lock-free: the playback position recorded events and punch
// borders are placed at, lastPosition + playbackTempoOffset (0 below 0).
uint32_t PlaybackPosition(Plugin& p);

// The record-arm popup as data: the 24 input ports ("Port %02u: %s", the
// given input checked, unassigned ports and ports recording for another
// track greyed), then after a column break "Midi Thru", "Midi Merge" and
// "Midi Multi", checked as the given input's switches, greyed without one.
inline constexpr const char* kRecordArmPortFormat = "Port %02u: %s";
inline constexpr const char* kSwitchLabels[3] = {"Midi Thru", "Midi Merge", "Midi Multi"};
// Item ids: 0-23 for a port, kMenuSwitchBase + RecordSwitch for a switch.
inline constexpr int32_t kMenuSwitchBase = 100;
MenuList RecordArmMenu(const Plugin& p, int32_t input);
// What choosing an item does: a port returns its number (close); "Midi Thru"
// and "Midi Merge" toggle and show the menu again; "Midi Multi" toggles and
// closes. `item` is the chosen item's id.
struct RecordArmChoice {
  bool showAgain;
  int32_t input;  // the chosen port, or -1
};
RecordArmChoice ChooseRecordArmItem(Plugin& p, int32_t input, int32_t item);

// The channel filter popup: "All Chans" (checked when off), a separator,
// then "Chan %02u" for 1 to 16 (the current one checked). Item 0 is
// "All Chans", items 1-16 the channels.
inline constexpr const char* kAllChansLabel = "All Chans";
inline constexpr const char* kChanLabelFormat = "Chan %02u";
// Item ids: 0 "All Chans", 1-16 the channels.
MenuList ChannelFilterMenu(const Plugin& p);
void ChooseChannelFilterItem(Plugin& p, int32_t item);

// ---- Punch ----

// Window thread: the Enter key or the record button asks for recording.
void SetPunchArmed(Plugin& p, bool armed);
// Host window thread: commands 402 and 403. Positions are host positions;
// they are placed, like recorded events, at position + playbackTempoOffset.
void SetPunchIn(Plugin& p, uint32_t position);
void SetPunchOut(Plugin& p, uint32_t position);
// Host window thread, command 3: drains what waits in the rings while still
// punched in, gives an armed punch without a punch-out the stop position,
// disarms the punch, returns the phase to 0 and hands the take over for the
// merge. Takes the input lock, then the output lock.
void DisarmPunchAtStop(Plugin& p);
// Position thread, modes 1 and 11: punch-in and punch-out at the position
// lastPosition + playbackTempoOffset. Takes the input lock only when the
// phase changes.
void PunchChecks(Plugin& p);
// Any thread holding the input lock (or no lock: it takes it): phase 0 -> 1
// and 1 -> 2.
void PunchIn(Plugin& p);
void PunchOut(Plugin& p);

// ---- Run ----

// Host window thread, from the start-of-play preparation when a track is
// armed, no lock held: merges a take still pending, empties and reserves the
// recording inputs' buffers, sets the punch range (the marked range, or from
// playStart with no punch-out) and punches in when playStart lies in it.
void PrepareRecording(Plugin& p, uint32_t playStart);

// Input thread, after each wake: takes every waiting entry of every input
// ring into the record buffers (while punched in) and the thru or
// monitoring output. Takes the input lock (and the output lock per message
// played).
void DrainInputs(Plugin& p);
void DrainInputsLocked(Plugin& p);

// Window thread: a note played on the on-screen keyboard of an armed track,
// recorded (while punched in) at the playback position, no latency added.
void RecordLocalMessage(Plugin& p, int32_t track, uint8_t status, uint8_t data1, uint8_t data2);

// Any thread holding no output lock (input thread, window thread): plays one
// message on a track's output, re-channelled to the track; a note-on with
// velocity 0 goes out as a note-off. Keeps the track's heldNotes. Takes the
// output lock (and the queue lock for a host virtual port, which gets it at
// sample 0 while the transport is not stopped).
void PlayOnTrack(Plugin& p, int32_t track, uint8_t status, uint8_t data1, uint8_t data2, bool lights,
                 bool stepEntry = false);

// ---- Stop ----

// Position thread, at the end of the stop processing with no lock held (or
// the window thread when command 2 or 1 finishes a pending stop): posts the
// merge of the pending take to the window thread; with no window layer it
// merges at once.
void FinishRecordingAtStop(Plugin& p);
// Window thread, no lock held: merges the pending take, if any, into its
// tracks under one "_QVX-Record" undo point, sets the session-present flag
// and tells the host the session changed. Does nothing without a take.
void MergePendingTake(Plugin& p);

// ---- Options (window thread) ----

// Turns monitoring off (resetting its input and silencing the current
// row's track) or on (emptying the monitoring input's ring, starting it, the
// current row's track plays it); an input that is not open gets the driver
// warning.
void ToggleMonitoring(Plugin& p);
// Stores a latency adjustment clamped to -8192..8192.
void StoreLatencyAdjust(Plugin& p, int32_t samples);
// "Midi Record Latency Adj": the host prompt near the mouse (x, y) kept on
// a screen of screenWidth x screenHeight pixels; a confirmed decimal answer
// (fraction dropped) is clamped and stored. Returns true when stored.
bool SetLatencyAdjust(Plugin& p, int32_t mouseX, int32_t mouseY, int32_t screenWidth, int32_t screenHeight);
void LatencyMenuText(const Plugin& p, char* text, uint32_t size);
// "Global Midi-In Chan Filter": -1 for all channels, else 0-15.
void SetChannelFilter(Plugin& p, int32_t channel);
void ChannelFilterMenuText(const Plugin& p, char* text, uint32_t size);
