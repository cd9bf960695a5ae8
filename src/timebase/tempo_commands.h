// Tempo commands: the default tempo, an entry at the beat nearest the now
// position, the tempo of the section the now position is in, the tempos of
// the marked range (set, scale, average, sweep, clear), and the nudge of the
// whole map by whole beats per minute, which also works while playing.
//
// Two layers. The commands take the prompt's answer as a parameter, take the
// one undo point (service 14, unless an enclosing command took it), change
// the entries by their ticks, recompute the samples (events keep their
// ticks), publish the map (service 54), ask for the redraw and, where the
// command says so, send service 23. The `Ask...` functions put the prompt to
// the host first (service 40). Window thread, no lock; every command but the
// nudge does nothing unless the transport is stopped or live.
//
// Every tempo written is cut to 0.001 BPM and limited to 20..350 BPM
// (CutAndClampTempo).
//
// Positions: range starts and ends and the now position are host-timeline
// samples; map rows count from the sequence start.
#pragma once

#include <cstdint>

#include "edit/range_ops.h"  // the marked range and its warning text
#include "host/host_prompt.h"
#include "model/seq_event.h"
#include "model/track_store.h"
#include "timebase/map_command_state.h"
#include "timebase/map_commands.h"
#include "timebase/tempo_map.h"
#include "ui/menu_item.h"

struct Plugin;
struct TimeState;

inline constexpr const char* kLabelSetDefaultTempo = "_QVX-Set-Default-Tempo";
inline constexpr const char* kLabelSetBeatTempo = "_QVX-Set-Beat-Tempo";
inline constexpr const char* kLabelSetSectionTempo = "_QVX-Set-Section-Tempo";
inline constexpr const char* kLabelSetRangeTempo = "_QVX-Set-Range-Tempo";
inline constexpr const char* kLabelSweepRangeTempo = "_QVX-Sweep-Range-Tempo";
inline constexpr const char* kLabelSetAverageRangeTempo = "_QVX-Set-Avg-Range-Tempo";
inline constexpr const char* kLabelClearRangeTempo = "_QVX-Clr-Range-Tempo";

inline constexpr const char* kTempoPromptTitle = "Enter Tempo";
inline constexpr const char* kDefaultTempoPromptTitle = "Enter Default Tempo";
inline constexpr const char* kTempoPromptHint = "(Beats Per Minute)\n(20.000 - 350.000)";
inline constexpr int32_t kTempoPromptWidth = 300;
inline constexpr int32_t kTempoPromptHeight = 100;
inline constexpr int32_t kTempoPromptMaxLength = 7;
inline constexpr uint32_t kTempoFaderCentre = 64;

// A tempo prompt answer: false for an empty answer; otherwise the leading
// decimal number (none reads 0), cut to 0.001 and limited to 20..350.
bool ReadTempoAnswer(const char* text, double* tempo);
// The prompt's initial text: "%.3f" of the value cut to three decimals.
void TempoPromptText(double tempo, char (&text)[32]);

// --- Commands -------------------------------------------------------------
// Each returns 0 when it changed something, 1 when it did nothing.

// Entry 0 and the default tempo take `tempo`; every later entry is scaled by
// the same ratio. No service 23.
int SetDefaultTempo(Plugin& p, double tempo);
// An entry at the beat nearest the now position (replaced when one starts
// there), with the meter of the segment containing that beat.
int SetTempoAtNearestBeat(Plugin& p, double tempo);
// The entry that starts the section containing the now position.
int AdjustSectionTempo(Plugin& p, double tempo);
// Every entry (row 0 included) starting within the range. No service 23.
int AdjustTempoEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd, double tempo);
// From the beat b nearest rangeStart to the beat e nearest rangeEnd the
// tempo becomes `tempo`: range entries are scaled by tempo / T0 (T0 the tempo
// at b), the entry at b gets `tempo`, and an entry at e restores the tempo
// that was in force at e. New entries take the meter in force at their tick.
int SetTempoWithinRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd, double tempo);
// Beats of a sweep over the range (0: the sweep does nothing).
uint32_t SweepBeatCount(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd);
// A linear sweep from the tempo at b to `tempo` at e, one entry per beat;
// `rangeEnd` becomes the host sample of e. Event samples are refreshed once.
int SweepTempoWithinRange(Plugin& p, uint32_t rangeStart, uint32_t& rangeEnd, double tempo);
// The range entries all get their average. No service 23.
int AverageTempoEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd);
// Tempo-only entries (from row 1) starting within the range go; meter
// changes there stay with the tempo in force before the range. No service 23.
int ClearTempoEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd, bool redraw);

// Every entry scaled by (delta + hostTempo) / hostTempo; no undo point. While
// playing (mode 1) playbackTempoOffset keeps `position` on its musical
// position. Runs on the window thread, or under the output lock when the
// position report applies a stale preparation.
void NudgeTempo(Plugin& p, int32_t delta, uint32_t position);
// +1 / -1: prepared as the pending nudge while playing, applied at once
// otherwise. Window thread.
void RequestNudge(Plugin& p, bool up);
// The latched data fader released at `value` (0..127): (value - 64) / 4 BPM,
// truncated toward zero. Window thread.
void TempoFaderRelease(Plugin& p, uint32_t value);
void ToggleTempoLatch(Plugin& p);

// --- The nudge while playing ------------------------------------------------

// Window thread: computes the nudged map and every track's events with their
// new samples into p.tempoCommands.nudge and raises its ready flag under the
// output lock. Replaces a nudge that was prepared and not yet applied.
void PrepareNudge(Plugin& p, int32_t delta);
// Position thread, output lock held, transport mode 1: when a prepared nudge
// is ready, swaps in its map and event arrays (O(tracks + rows)) and moves
// playbackTempoOffset so that `position` keeps its musical position. When
// the tracks or the map changed since the preparation it runs NudgeTempo's
// arithmetic in place instead. Returns true when a nudge was applied; the
// track arrays then moved (play pointers must be re-derived by index) and the
// caller runs FinishAppliedNudge once the lock is released.
bool ApplyPendingNudgeLocked(Plugin& p, uint32_t position);
// After ApplyPendingNudgeLocked returned true, without the output lock:
// frees the retired arrays, publishes the map and redraws.
void FinishAppliedNudge(Plugin& p);
// Drops a prepared nudge (stop, shutdown) and frees what it holds.
void DiscardPendingNudge(Plugin& p);

// --- Prompting layer --------------------------------------------------------
// Empty ranges show "No Currently Marked Range!" before any prompt.

int AskSetDefaultTempo(Plugin& p, const PromptPlace& place);
int AskSetTempoAtNearestBeat(Plugin& p, const PromptPlace& place);
int AskAdjustSectionTempo(Plugin& p, const PromptPlace& place);
int AskAdjustTempoEntriesInRange(Plugin& p, const PromptPlace& place, uint32_t rangeStart, uint32_t rangeEnd);
int AskSetTempoWithinRange(Plugin& p, const PromptPlace& place, uint32_t rangeStart, uint32_t rangeEnd);
int AskSweepTempoWithinRange(Plugin& p, const PromptPlace& place, uint32_t rangeStart, uint32_t& rangeEnd);
int AskAverageTempoEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd);
int AskClearTempoEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd);

// --- The tempo popup menu -------------------------------------------------

enum TempoMenuCommand : int32_t {
  kTempoMenuToggleLatch = 1,
  kTempoMenuSetDefault,
  kTempoMenuSetAtNearestBeat,
  kTempoMenuSetWithinRange,
  kTempoMenuSweepWithinRange,
  kTempoMenuAdjustSection,
  kTempoMenuAdjustEntriesInRange,
  kTempoMenuAverageInRange,
  kTempoMenuClearInRange,
  kTempoMenuRemoveTempoMeterInRange,
  kTempoMenuToggleMeasureMap,  // run by the measure-map mode, not here
};

// The tempo popup: the items in this order, ids the TempoMenuCommand,
// separators after "Latch Data Fader As Tempo Offset", "Sweep To New Tempo
// Within Range", "Average Existing Tempo Entries Within Range" and "Remove
// Tempo / Time Signature Entries Within Range".
MenuList TempoMenu();

// The tempo and meter menus pop up only while the transport is stopped.
bool CommandMenusAvailable(const Plugin& p);
// Runs a tempo menu command on the marked range (the sweep moves its end).
// Returns 0 when something changed; 1 otherwise, and for the measure-map
// toggle, which its mode runs.
int RunTempoMenuCommand(Plugin& p, int32_t command, const PromptPlace& place, uint32_t rangeStart,
                        uint32_t& rangeEnd);
