// Operations on the marked time range of one track row, or of every track
// marked for multi-track operations: quantize, humanize, durations,
// velocities, transposition, and copy, move and paste through the range
// clipboard.
//
// Each range command is two steps: a marking pass (MarkRange) that sets
// flags 3 on the chosen events, row marks and the operated range, and the
// operation on the events carrying flags 3. The marks stay afterwards, so the
// last marking is also what a paste copies. An empty marked range shows
// "No Currently Marked Range!" and does nothing else; in select mode, with an
// empty operated range, or while the transport plays nothing happens. An
// operation that runs takes one undo point with its label, re-sorts and
// re-pairs each track whose positions changed, asks for a redraw and ends
// with host service 23.
//
// Window thread only; no lock.
#pragma once

#include <cstdint>

#include "edit/edit_common.h"

// Undo labels of the commands below.
inline constexpr const char* kLabelQuantizeRange = "_QVX-Quantize-Range";
inline constexpr const char* kLabelHumanizeRange = "_QVX-Humanize-Range";
inline constexpr const char* kLabelChangeNotesDurationRange = "_QVX-Change-Notes-Duration-Range";
inline constexpr const char* kLabelChangeNotesOffVelocityRange = "_QVX-Change-Notes-Off-Vel-Range";
inline constexpr const char* kLabelChangeNotesOnVelocityRange = "_QVX-Change-Notes-On-Vel-Range";
inline constexpr const char* kLabelRandomizeNotesOffVelocityRange = "_QVX-Randomize-Notes-Off-Vel-Range";
inline constexpr const char* kLabelRandomizeNotesOnVelocityRange = "_QVX-Randomize-Notes-On-Vel-Range";
inline constexpr const char* kLabelChangeNotesPitchRange = "_QVX-Change-Notes-Pitch-Range";
inline constexpr const char* kLabelPasteRange = "_QVX-Paste-Range";

inline constexpr const char* kNoMarkedRangeText = "No Currently Marked Range!";

enum class MarkKind { kNotes, kAllEvents, kDataEvents };

// The marking pass. Notes are marked from `start` up to (not including)
// `end`, together with the note-offs after the range of the notes that begin
// inside it; a note-off whose note-on lies before the range is not marked.
void MarkRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, MarkKind kind);

// The range command frame: false (after the warning for an empty range) when
// the command must not run; otherwise the notes of the range are marked.
bool CheckMarkedRange(EditContext& c, uint32_t start, uint32_t end);
bool BeginRangeCommand(EditContext& c, int32_t row, uint32_t start, uint32_t end);

// The operations on the marked events, for callers that marked already.
void QuantizeMarked(EditContext& c, int32_t lean, bool entire, const EditSnap& snap);
void HumanizeMarked(EditContext& c, bool entire);
void DurationMarkedToGrid(EditContext& c);
void ScaleMarkedDurations(EditContext& c, int32_t percent);
void ChangeMarkedVelocity(EditContext& c, bool noteOff, int32_t value, int32_t mode);
void RandomizeMarkedVelocity(EditContext& c, bool noteOff);
void TransposeMarked(EditContext& c, int32_t semitones);

// Range commands: the frame, then the operation. QuantizeRange, like
// QuantizeNotes, merges two notes of one number that land on one grid line
// into one note; that is intended.
void QuantizeRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t lean, bool entire,
                   const EditSnap& snap);
inline void QuantizeRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t lean, bool entire) {
  QuantizeRange(c, row, start, end, lean, entire, DefaultSnap(c));
}
void HumanizeRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, bool entire);
// mode 0: every marked note one grid length long; 1 and 2: durations scaled
// by `percent` (0..200; 100 changes nothing), chosen by the percent menu or
// prompt (edit_prompts.h).
void DurationRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t mode, int32_t percent);
void VelocityRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t value,
                   int32_t mode);
void RandomizeVelocityRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, bool noteOff);
// 0 asks for the transpose menu (TransposeRangeByMenu); only the range test
// happens here then.
void TransposeRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t semitones);
// The transpose menu's choice (kMenuCancelled for none); remembered.
void TransposeRangeByMenu(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t item);

// The clipboard is the marking: all events, or the controller view's data
// events while the view is on.
void CopyRange(EditContext& c, int32_t row, uint32_t start, uint32_t end);
// Copies (or moves) the marked events to targetRow, targetRow + 1, ... at
// targetSample. `replace` (Alt) first clears each destination span; all
// marked events are taken before anything is cleared, and a move takes them
// out of the source before that, so a destination that overlaps the source
// loses nothing and cuts none of the moved notes. Notes arrive whole: a
// marked note-on struck again before its note-off is ended where the next
// one starts, a marked note-on whose note-off lost its mark takes it along,
// and a marked note-off without its note-on stays. `moveRange` makes the
// pasted span the marked range. After a copy the now position moves to the
// end of what was pasted (host service 17).
struct PasteOptions {
  bool copy = true;        // false: the marked events move
  bool moveRange = false;  // the pasted span becomes the marked range
  bool replace = false;    // clear each destination span first (Alt)
};
void PasteRange(EditContext& c, int32_t targetRow, uint32_t targetSample, const PasteOptions& options);
void MoveRange(EditContext& c, int32_t row, uint32_t start, uint32_t end, int32_t targetRow, uint32_t targetSample,
               bool copy, bool replace);

inline constexpr int32_t kMenuCancelled = -1;

// The humanize and randomize settings, limited to -127..+127 with the
// minimum kept below the maximum.
enum class DeviationSetting { kRandomizeMin, kRandomizeMax, kHumanizeMin, kHumanizeMax };
void SetDeviation(EditContext& c, DeviationSetting which, int32_t value);
