// The editing commands on the plug-in state: each builds the EditContext of
// the plug-in (its store, tempo map, edit state, marked range and host
// values, with the host services as the seam) and runs the command of the
// same name in edit/ (see the headers named below for what each does).
// Window thread only; no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "edit/controller_writing.h"
#include "edit/edit_clock.h"
#include "edit/edit_common.h"
#include "edit/edit_context.h"
#include "edit/edit_menus.h"
#include "edit/edit_prompts.h"
#include "edit/note_edits.h"
#include "edit/range_ops.h"
#include "edit/step_entry.h"
#include "host/plugin.h"

// The context of the plug-in's editing commands; valid while `p` lives.
EditContext EditContextOf(Plugin& p);

// edit_clock.h
inline uint32_t EditTickFromSample(Plugin& p, uint32_t sample) {
  // Passes the clock, the tempo map and the sequence start straight in, so no EditContext is
  // built. The start offset is read afresh on each call, so ticks worked out before it changed may
  // not match later ones.
  return EditTickFromSample(p.edit.clock, p.time, p.host.sequenceStartOffset, sample);
}
// Uses the same clock, tempo map and offset as EditTickFromSample, which keeps the two directions
// on one time base.
inline uint32_t EditSampleFromTick(Plugin& p, uint32_t tick) {
  return EditSampleFromTick(p.edit.clock, p.time, p.host.sequenceStartOffset, tick);
}
// Changes the event in place. Going through this instead of assigning a field lets the edit/
// function see the clock, tempo map and offset along with the new position.
inline void SetEventSample(Plugin& p, SeqEvent& e, uint32_t sample) {
  SetEventSample(p.edit.clock, p.time, p.host.sequenceStartOffset, e, sample);
}
// The counterpart of SetEventSample for callers that know the tick; pick the one that matches the
// unit at hand, since both take a plain uint32_t and the compiler cannot tell them apart.
inline void SetEventTick(Plugin& p, SeqEvent& e, uint32_t tick) {
  SetEventTick(p.edit.clock, p.time, p.host.sequenceStartOffset, e, tick);
}

// edit_common.h
int32_t GridTicks(const Plugin& p);
// The bounds are int8_t, so larger numbers are narrowed before the call: 200 would arrive as -56.
// Keep both within -128 to 127.
int8_t RandomInRange(const Plugin& p, int8_t lo, int8_t hi);
// The name differs from the edit/ function EditingAllowed, which takes the transport mode itself.
bool EditingAllowedNow(const Plugin& p);
int32_t ActiveNoteTrack(const Plugin& p);
// Rows and tracks are separate numberings. Commands below take one or the other, so convert with
// this or TrackOfRow before mixing them; both look the answer up in the store.
int32_t RowOfTrack(const Plugin& p, int32_t track);
int32_t TrackOfRow(const Plugin& p, int32_t row);
// Service 33: the host's grid snap on with a grid-note code, or off.
void SetHostGridSnap(Plugin& p, bool on, int32_t gridNote);
// How a position is snapped to the grid: the host's grid (service 32), or,
// without a host, the grid of GridTicks.
using SnapFunction = uint32_t (*)(Plugin& p, uint32_t sample, int32_t lean);
// Meant to be passed as a SnapFunction as well as called. The quantize commands recognize this
// function and SnapToGridTicks by address; a wrapper around either one is treated as a snap of
// unknown kind.
uint32_t SnapWithHost(Plugin& p, uint32_t sample, int32_t lean);
uint32_t SnapToGridTicks(Plugin& p, uint32_t sample, int32_t lean);
// The host's snap while a host is attached, otherwise SnapToGridTicks.
SnapFunction DefaultSnap(const Plugin& p);
// Takes a non-const Plugin although it returns just a number, because building the context needs
// one.
uint32_t TickLengthAt(Plugin& p, uint32_t tick);
void RestoreTrackInvariants(Plugin& p, int32_t track);
void ClearActiveNote(Plugin& p);
void RefreshActiveNote(Plugin& p);
void RequestEditRedraw(Plugin& p);
void FinishEdit(Plugin& p);

// note_edits.h
void DeleteNotes(Plugin& p);
// The form to prefer for new calls: the fields of NoteMove are named, while the overload below has
// two neighbouring int32_t deltas that are easily swapped.
void MoveNotes(Plugin& p, const NoteMove& move);
void MoveNotes(Plugin& p, uint32_t amount, bool earlier, int32_t pitchDelta, int32_t rowDelta, bool copy);
// `snap` must not be null. It is used only until the call returns.
void QuantizeNotes(Plugin& p, int32_t lean, bool entire, SnapFunction snap);
// An overload and not a default argument, because C++ does not let a default argument use another
// parameter, and DefaultSnap needs `p`. The snap is chosen once, before the command starts.
inline void QuantizeNotes(Plugin& p, int32_t lean, bool entire) { QuantizeNotes(p, lean, entire, DefaultSnap(p)); }
void DeleteMarkedRange(Plugin& p, const RangeDeleteOptions& options);
void DeleteControllerRange(Plugin& p, bool allRows);
// The order here is `noteOff`, `value`, `mode`; the entry functions further down take `mode`
// directly after `noteOff`, and the compiler accepts a mix-up of the two integers.
void ChangeVelocity(Plugin& p, bool noteOff, int32_t value, int32_t mode);
void SetNoteStart(Plugin& p, uint32_t sample);
void SetNoteEnd(Plugin& p, uint32_t sample);
// `amount` is unsigned: give the size here and the direction in `earlier`, never a negative
// number.
void ShiftNoteStarts(Plugin& p, uint32_t amount, bool earlier, TimeUnit unit);
void ShiftNoteEnds(Plugin& p, uint32_t amount, bool shorter, TimeUnit unit);
void TransposeNotes(Plugin& p, int32_t delta);
void DurationToGrid(Plugin& p);
void ScaleDurations(Plugin& p, int32_t percent);
void NudgeVelocity(Plugin& p, bool noteOff, bool up);
void NudgePitch(Plugin& p, bool up);
// The flags of the nudges do not point the same way: true means up for velocity and pitch, but
// earlier or shorter for start and end.
void NudgeStart(Plugin& p, bool earlier);
void NudgeEnd(Plugin& p, bool shorter);

// range_ops.h
void MarkRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, MarkKind kind);
bool CheckMarkedRange(Plugin& p, uint32_t start, uint32_t end);
bool BeginRangeCommand(Plugin& p, int32_t row, uint32_t start, uint32_t end);
// The Marked commands take no row, start or end: they depend on the marked range in the plug-in's
// view, which the context carries. The Range commands further down are given theirs in the call.
void QuantizeMarked(Plugin& p, int32_t lean, bool entire, SnapFunction snap);
void HumanizeMarked(Plugin& p, bool entire);
void DurationMarkedToGrid(Plugin& p);
void ScaleMarkedDurations(Plugin& p, int32_t percent);
void ChangeMarkedVelocity(Plugin& p, bool noteOff, int32_t value, int32_t mode);
void RandomizeMarkedVelocity(Plugin& p, bool noteOff);
void TransposeMarked(Plugin& p, int32_t semitones);
void QuantizeRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t lean, bool entire, SnapFunction snap);
// Chooses the snap as the short form of QuantizeNotes does, at the moment of the call.
inline void QuantizeRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t lean, bool entire) {
  QuantizeRange(p, row, start, end, lean, entire, DefaultSnap(p));
}
void HumanizeRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool entire);
// `mode` comes before `percent`, and both are int32_t, so swapped arguments compile without
// complaint.
void DurationRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t mode, int32_t percent);
void VelocityRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t value, int32_t mode);
void RandomizeVelocityRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff);
void TransposeRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t semitones);
void TransposeRangeByMenu(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t item);
void CopyRange(Plugin& p, int32_t row, uint32_t start, uint32_t end);
// Names only a target; there is no source row or range as in MoveRange.
void PasteRange(Plugin& p, int32_t targetRow, uint32_t targetSample, const PasteOptions& options);
void MoveRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t targetRow, uint32_t targetSample,
               bool copy, bool replace);
void SetDeviation(Plugin& p, DeviationSetting which, int32_t value);

// edit_menus.h
bool NoteMenusAllowed(const Plugin& p);
std::string RandomizeMinLabel(const Plugin& p);
std::string RandomizeMaxLabel(const Plugin& p);
std::string HumanizeMinLabel(const Plugin& p);
std::string HumanizeMaxLabel(const Plugin& p);

// step_entry.h
StepDrawResult AddStepDrawNote(Plugin& p, bool drawOn, int32_t track, int32_t hoverNote, StepDrawnNote& out);
StepDrawResult DeleteStepDrawNote(Plugin& p, bool drawOn, int32_t track, int32_t onIndex);
// `s` must be the same object from tick to tick and for EnterStepEvent, since the wrappers keep
// nothing between calls.
bool StepTimerTick(Plugin& p, StepModeState& s, bool gridLink);
StepEventResult EnterStepEvent(Plugin& p, StepModeState& s, int32_t track, uint8_t status, uint8_t data1,
                               uint8_t data2);

// edit_prompts.h
std::optional<std::string> AskHostPrompt(Plugin& p, const PromptText& prompt, const PromptPlace* place = nullptr);
// The array reference accepts only an array of four values; a bare pointer to int32_t does not
// match this overload.
std::optional<std::string> AskHostPrompt(Plugin& p, const PromptText& prompt, const int32_t (&rect)[4]);
int32_t VelocityEntryCurrent(const Plugin& p, bool noteOff, bool range);
EditMenu VelocityValueMenu(const Plugin& p, bool noteOff, int32_t mode, bool range);
std::string DeviationLabel(const Plugin& p, DeviationSetting which);
std::optional<int32_t> AskVelocityValue(Plugin& p, bool noteOff, int32_t mode, bool range);
// Gives the value back to the caller, while VelocityEntryFromMenu returns nothing.
std::optional<int32_t> VelocityValueFromMenu(Plugin& p, int32_t mode, int32_t item);
void VelocityEntryFromKeyboard(Plugin& p, bool noteOff, int32_t mode);
void VelocityEntryFromMenu(Plugin& p, bool noteOff, int32_t mode, int32_t item);
void VelocityRangeFromKeyboard(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t mode);
void VelocityRangeFromMenu(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t mode,
                           int32_t item);
// No value and a value of 0 are different answers, so check for a value before using the number.
std::optional<int32_t> AskDurationPercent(Plugin& p);
std::optional<int32_t> DurationPercentFromMenu(Plugin& p, int32_t item);
void ScaleDurationsFromPrompt(Plugin& p);
void ScaleDurationsFromMenu(Plugin& p, int32_t item);
void DurationRangeFromPrompt(Plugin& p, int32_t row, uint32_t start, uint32_t end);
void DurationRangeFromMenu(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t item);
std::optional<std::string> AskDeviation(Plugin& p, DeviationSetting which, const PromptPlace& place);

// controller_writing.h
bool WriteControllerValues(Plugin& p, int32_t track, const DataTarget& target, uint32_t start, uint32_t end,
                           int32_t value, int32_t mode);
// Addresses a row with signed 64-bit positions, where WriteControllerValues addresses a track with
// unsigned 32-bit ones; a row passed as a track compiles but names something else.
bool WriteController(Plugin& p, const DataTarget& target, int32_t row, int64_t start, int64_t end, int32_t value,
                     int32_t mode);
bool NudgeController(Plugin& p, const DataTarget& target, bool up);
// `m` is the caller's and is passed by reference, so it can carry entries over to the next call if
// the caller keeps it.
bool ControllerEntryTyped(Plugin& p, const DataTarget& target, int32_t mode, int32_t currentValue,
                          ControllerEntryMemory& m, const int32_t rect[4] = nullptr);
int32_t PencilMove(Plugin& p, PencilState& pencil, int32_t track, const PencilGeometry& g, int32_t x, int32_t y,
                   bool shift);
// Call with the PencilState that the preceding PencilMove calls used.
void PencilRelease(Plugin& p, PencilState& pencil);
