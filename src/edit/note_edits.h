// Edits of the active note, or in select mode of every selected note of its
// track (flags 1 or 2), and the deletes over the marked range.
//
// Every command is a plain function over an EditContext (the plug-in's
// forms are in host/edit_commands.h); the values that a prompt or menu gives
// and the modifier keys are parameters (the prompting forms are in
// edit_prompts.h). A command that changes anything takes one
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
void DeleteNotes(EditContext& c);
// "_QVX-Delete-Range": the marked range of the current row's track, of every
// marked track, or with `allRows` of every row's track. `closeGap` moves the
// events after the range earlier by its length.
struct RangeDeleteOptions {
  bool allRows = false;  // Ctrl
  bool closeGap = false;
};
void DeleteMarkedRange(EditContext& c, const RangeDeleteOptions& options);
// "_QVX-Delete-Controller-Range": the controller view's data type over the
// marked range, on the same targets.
void DeleteControllerRange(EditContext& c, bool allRows);

void ChangeVelocity(EditContext& c, bool noteOff, int32_t value, int32_t mode);

// Single-note forms: the caller keeps the start before the end.
void SetNoteStart(EditContext& c, uint32_t sample);
void SetNoteEnd(EditContext& c, uint32_t sample);

void ShiftNoteStarts(EditContext& c, uint32_t amount, bool earlier, TimeUnit unit);
void ShiftNoteEnds(EditContext& c, uint32_t amount, bool shorter, TimeUnit unit);

// Moves or copies by `amount` samples to the row `rowDelta` rows away (the
// pitch delta is ignored then). Pitches stay within 0..127 and positions at
// or above 0 by reducing the delta and the amount for the whole selection.
struct NoteMove {
  uint32_t amount = 0;  // samples
  bool earlier = false;
  int32_t pitchDelta = 0;
  int32_t rowDelta = 0;
  bool copy = false;  // false: the notes move
};
void MoveNotes(EditContext& c, const NoteMove& move);

void TransposeNotes(EditContext& c, int32_t delta);
// Two notes of one number that snap onto the same grid line become one
// note (the pair repair keeps the first note-on and the last note-off): a
// quantize means them to sound as one, and that is intended.
void QuantizeNotes(EditContext& c, int32_t lean, bool entire, const EditSnap& snap);
inline void QuantizeNotes(EditContext& c, int32_t lean, bool entire) {
  QuantizeNotes(c, lean, entire, DefaultSnap(c));
}
void DurationToGrid(EditContext& c);
// percent 0..200 (100 changes nothing).
void ScaleDurations(EditContext& c, int32_t percent);

// The control panel's one-step buttons.
void NudgeVelocity(EditContext& c, bool noteOff, bool up);
void NudgePitch(EditContext& c, bool up);
void NudgeStart(EditContext& c, bool earlier);
void NudgeEnd(EditContext& c, bool shorter);
