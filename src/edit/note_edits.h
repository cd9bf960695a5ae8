// Edits of the active note, or in select mode of every selected note of its
// track (flags 1 or 2), and the deletes over the marked range.
//
// Every command is a plain function over the plug-in state; the values that
// a prompt or menu gives and the modifier keys are parameters (the prompting
// forms are in edit_prompts.h). A command that changes anything takes one
// undo point with its label before the first change, restores the array
// invariants (sort and note-pair repair) where positions changed, keeps both
// time stamps of every moved event consistent, asks for a redraw and ends
// with host service 23. Nothing happens while the transport plays (modes
// other than 0 and 6), without an active note, or on an empty track.
//
// Window thread only; no lock.
#pragma once

#include <cstdint>

#include "edit/edit_common.h"

struct Plugin;

// Undo labels of the commands below.
inline constexpr const char* kLabelDeleteNotes = "_QVX-Delete-Notes";
inline constexpr const char* kLabelDeleteNote = "_QVX-Delete-Note";
inline constexpr const char* kLabelDeleteRange = "_QVX-Delete-Range";
inline constexpr const char* kLabelDeleteControllerRange = "_QVX-Delete-Controller-Range";
inline constexpr const char* kLabelChangeNotesOffVelocity = "_QVX-Change-Notes-Off-Vel";
inline constexpr const char* kLabelChangeNotesOnVelocity = "_QVX-Change-Notes-On-Vel";
inline constexpr const char* kLabelChangeNoteOffVelocity = "_QVX-Change-Note-Off-Vel";
inline constexpr const char* kLabelChangeNoteOnVelocity = "_QVX-Change-Note-On-Vel";
inline constexpr const char* kLabelChangeNoteDuration = "_QVX-Change-Note-Duration";
inline constexpr const char* kLabelChangeNoteStartPosition = "_QVX-Change-Note-Start-Pos";
inline constexpr const char* kLabelChangeNotesStartPosition = "_QVX-Change-Notes-Start-Pos";
inline constexpr const char* kLabelChangeNotesDuration = "_QVX-Change-Notes-Duration";
inline constexpr const char* kLabelCopyNote = "_QVX-Copy-Note";
inline constexpr const char* kLabelMoveNote = "_QVX-Move-Note";
inline constexpr const char* kLabelCopyNotes = "_QVX-Copy-Notes";
inline constexpr const char* kLabelMoveNotes = "_QVX-Move-Notes";
inline constexpr const char* kLabelChangeNotePitch = "_QVX-Change-Note-Pitch";
inline constexpr const char* kLabelQuantizeNotes = "_QVX-Quantize-Notes";

enum class TimeUnit { kSamples, kTicks };

// The new velocity from the old one, limited to 1..127: set gives value,
// offset v + value, scale v * value / 100 (truncated toward zero).
int32_t VelocityFormula(int32_t v, int32_t value, int32_t mode);

// "_QVX-Delete-Note(s)": removes the active note, or every selected event.
void DeleteNotes(Plugin& p);
// "_QVX-Delete-Range": the marked range of the current row's track, of every
// marked track, or with `allRows` of every row's track. `closeGap` moves the
// events after the range earlier by its length.
struct RangeDeleteOptions {
  bool allRows = false;  // Ctrl
  bool closeGap = false;
};
void DeleteMarkedRange(Plugin& p, const RangeDeleteOptions& options);
// "_QVX-Delete-Controller-Range": the controller view's data type over the
// marked range, on the same targets.
void DeleteControllerRange(Plugin& p, bool allRows);

void ChangeVelocity(Plugin& p, bool noteOff, int32_t value, int32_t mode);

// Single-note forms: the caller keeps the start before the end.
void SetNoteStart(Plugin& p, uint32_t sample);
void SetNoteEnd(Plugin& p, uint32_t sample);

void ShiftNoteStarts(Plugin& p, uint32_t amount, bool earlier, TimeUnit unit);
void ShiftNoteEnds(Plugin& p, uint32_t amount, bool shorter, TimeUnit unit);

// Moves or copies by `amount` samples to the row `rowDelta` rows away (the
// pitch delta is ignored then). Pitches stay within 0..127 and positions at
// or above 0 by reducing the delta and the amount for the whole selection.
void MoveNotes(Plugin& p, uint32_t amount, bool earlier, int32_t pitchDelta, int32_t rowDelta, bool copy);

void TransposeNotes(Plugin& p, int32_t delta);
// Two notes of one number that snap onto the same grid line become one
// note (the pair repair keeps the first note-on and the last note-off): a
// quantize means them to sound as one, and that is intended.
void QuantizeNotes(Plugin& p, int32_t lean, bool entire, SnapFunction snap);
inline void QuantizeNotes(Plugin& p, int32_t lean, bool entire) {
  QuantizeNotes(p, lean, entire, DefaultSnap(p));
}
void DurationToGrid(Plugin& p);
// percent 0..200 (100 changes nothing).
void ScaleDurations(Plugin& p, int32_t percent);

// The control panel's one-step buttons.
void NudgeVelocity(Plugin& p, bool noteOff, bool up);
void NudgePitch(Plugin& p, bool up);
void NudgeStart(Plugin& p, bool earlier);
void NudgeEnd(Plugin& p, bool shorter);
