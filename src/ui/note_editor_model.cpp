/*
 * Turns a row's geometry and a track's event list into answers for the note editor: which pitch
 * bar a point lies on, which note sounds there, and what a drag or band selection amounts to. Hit
 * testing runs from pixel to sample and bar, then searches the events backwards for a held note
 * and forwards for its note-off. The drag helpers are pure functions of modifiers and positions.
 * No state is kept between calls, and only the two band marking functions write to the events,
 * changing nothing but their flags.
 */
#include "ui/note_editor_model.h"

#include <algorithm>
#include <array>
#include <cstdio>

std::string NoteName(int32_t note) {
  static constexpr const char* kClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  if (note < 0 || note > 127) return kEmptyNoteField;
  return std::string(kClasses[note % 12]) + "-" + std::to_string(note / 12);
}

double PitchStep(const RowPitch& r) {
  // An empty pitch window would divide by zero; step 0 leaves callers a usable number.
  if (r.noteSpan <= 0) return 0.0;
  return static_cast<double>(r.rowHeight - 9) / static_cast<double>(r.noteSpan);
}

int32_t BarThickness(const RowPitch& r) {
  return std::max(static_cast<int32_t>(PitchStep(r)) - 1, 1);
}

BarSpan BarOfNote(const RowPitch& r, int32_t note) {
  BarSpan b;
  const int32_t k = note - r.lowNote;
  if (k < 0 || k >= r.noteSpan) return b;
  b.shown = true;
  // With rowTop 0, rowHeight 57 and noteSpan 24 the step is 2.0, so the note at k = 3 has bottom
  // 57 - 4 - 6 = 47 and top 46. Truncating the product rather than the step keeps rounding errors
  // from adding up over the row.
  b.bottom = r.rowTop + r.rowHeight - 4 - static_cast<int32_t>(PitchStep(r) * k);
  b.top = b.bottom - BarThickness(r);
  return b;
}

int32_t PitchAtY(const RowPitch& r, int32_t y) {
  for (int32_t k = 0; k < r.noteSpan; ++k) {
    const int32_t note = r.lowNote + k;
    if (note > 127) break;
    if (note < 0) continue;
    const BarSpan b = BarOfNote(r, note);
    // Neighbouring bars can share a pixel line: at step 1.5 the lowest bar covers offsets 40 to 41
    // of a 45 pixel row and the next 39 to 40. Going upwards gives the shared line to the lower
    // note.
    if (y >= b.top && y <= b.bottom) return note;
  }
  return -1;
}

int64_t SampleAtX(const RowTime& t, int32_t x) {
  if (x < t.trackAreaLeft) return -1;
  // 64-bit arithmetic keeps a far zoomed-out view from wrapping round to a valid-looking sample.
  const int64_t s = static_cast<int64_t>(t.viewStartSample) +
                    static_cast<int64_t>(x - t.trackAreaLeft) * static_cast<int64_t>(t.samplesPerPixel);
  return s > static_cast<int64_t>(kTimelineEndSample) ? -1 : s;
}

int64_t XOfSample(const RowTime& t, uint32_t sample) {
  const int64_t spp = std::max<int64_t>(t.samplesPerPixel, 1);
  const int64_t d = static_cast<int64_t>(sample) - static_cast<int64_t>(t.viewStartSample);
  // Plain division rounds toward zero and would put samples just before the view on its first
  // pixel. At 100 samples per pixel, d = -1 and d = -100 both give -1, and d = -101 gives -2.
  return t.trackAreaLeft + (d >= 0 ? d / spp : -((-d + spp - 1) / spp));
}

NoteHit NoteAtMouse(const SeqEvent* events, uint32_t count, const RowPitch& pitch, const RowTime& time, int32_t x,
                    int32_t y) {
  NoteHit hit;
  const int64_t t = SampleAtX(time, x);
  if (t < 0 || events == nullptr) return hit;
  // Only the notes whose bar holds y can be hit: at most a few, lowest first.
  std::array<int32_t, 128> candidates;
  int32_t candidateCount = 0;
  for (int32_t n = std::max(pitch.lowNote, 0); n < std::min(pitch.lowNote + pitch.noteSpan, 128); ++n) {
    const BarSpan b = BarOfNote(pitch, n);
    if (b.shown && y >= b.top && y <= b.bottom) candidates[static_cast<size_t>(candidateCount++)] = n;
  }
  if (candidateCount == 0) return hit;
  // A note is held at t when the last of its note-ons and note-offs before t
  // is a note-on. That last event is found walking back from t, so the cost
  // is the distance back to it, not the events from the track's start.
  const SeqEvent* before = std::lower_bound(events, events + count, t, [](const SeqEvent& e, int64_t at) {
    // The binary search needs events sorted by sample. The comparison is strict, so a note
    // starting exactly at t is not yet held, while one ending exactly at t still is.
    return static_cast<int64_t>(e.sample) < at;
  });
  std::array<int32_t, 128> held;
  held.fill(-1);
  std::array<bool, 128> resolved{};
  int32_t open = candidateCount;
  std::array<bool, 128> wanted{};
  for (int32_t k = 0; k < candidateCount; ++k) wanted[static_cast<size_t>(candidates[static_cast<size_t>(k)])] = true;
  for (const SeqEvent* e = before; e != events && open > 0;) {
    --e;
    if (e->kind != kEventKind || e->data1 > 127 || (e->status != 0x90 && e->status != 0x80)) continue;
    const size_t n = e->data1;
    // Going backwards, the first event met for a pitch is its latest before t and settles it;
    // older ones must not overwrite that.
    if (!wanted[n] || resolved[n]) continue;
    resolved[n] = true;
    --open;
    if (e->status == 0x90) held[n] = static_cast<int32_t>(e - events);
  }
  // Candidates are in ascending pitch, so where bars overlap a lower pitch that is not held gives
  // way to the next one that is.
  for (int32_t k = 0; k < candidateCount; ++k) {
    const int32_t n = candidates[static_cast<size_t>(k)];
    if (held[static_cast<size_t>(n)] < 0) continue;
    hit.note = n;
    hit.onIndex = held[static_cast<size_t>(n)];
    for (uint32_t j = static_cast<uint32_t>(hit.onIndex) + 1; j < count; ++j) {
      if (events[j].kind == kEventKind && events[j].status == 0x80 && events[j].data1 == n) {
        hit.offIndex = static_cast<int32_t>(j);
        break;
      }
    }
    break;
  }
  return hit;
}

std::string PositionFieldText(uint32_t measure, uint32_t beat, uint32_t tick) {
  char text[40];
  const bool wrapped = measure > 9999;
  // Measure 12345, beat 2, tick 7 gives "2345<02>0007"; the "<" shows that the measure wrapped.
  std::snprintf(text, sizeof text, wrapped ? "%04u<%02u>%04u" : "%04u>%02u>%04u", measure % 10000, beat, tick);
  return text;
}

DragConstraint ConstraintFromModifiers(bool shift, bool ctrl) {
  if (shift && ctrl) return DragConstraint::kFree;
  if (shift) return DragConstraint::kTimeOnly;
  if (ctrl) return DragConstraint::kPitchOnly;
  return DragConstraint::kNone;
}

DragConstraint UpdateConstraint(DragConstraint current, bool shift, bool ctrl) {
  // Free is final: once Shift and Ctrl were held together, or both let go, pressing one alone no
  // longer constrains the drag.
  if (current == DragConstraint::kFree || current == DragConstraint::kNone) return current;
  const DragConstraint held = ConstraintFromModifiers(shift, ctrl);
  if (held == DragConstraint::kNone) return DragConstraint::kFree;
  return held;
}

NoteEdge NearerEdge(uint32_t now, uint32_t start, uint32_t end) {
  // Subtracting the smaller from the larger keeps the unsigned difference from wrapping.
  const uint64_t toStart = now > start ? now - start : start - now;
  const uint64_t toEnd = now > end ? now - end : end - now;
  return toStart < toEnd ? NoteEdge::kStart : NoteEdge::kEnd;
}

MoveArguments MoveArgumentsFor(DragConstraint c, uint32_t originStart, uint32_t newStart, int32_t originPitch,
                               int32_t newPitch, int32_t originRow, int32_t row) {
  MoveArguments m;
  if (c != DragConstraint::kPitchOnly) {
    // The distance is unsigned, so the direction travels separately: from 1000 to 400 gives
    // earlier = true and amount 600. A pitch-only drag leaves both at their defaults.
    m.earlier = newStart < originStart;
    m.amount = m.earlier ? originStart - newStart : newStart - originStart;
  }
  if (c != DragConstraint::kTimeOnly) m.pitchDelta = newPitch - originPitch;
  m.rowDelta = row - originRow;
  return m;
}

SelectionBand BandFrom(uint32_t anchorTime, int32_t anchorPitch, uint32_t time, int32_t pitch) {
  // Sorting both pairs lets the band be drawn in any direction from its anchor.
  return {std::min(anchorTime, time), std::max(anchorTime, time), std::min(anchorPitch, pitch),
          std::max(anchorPitch, pitch)};
}

bool NoteOnInBand(const SelectionBand& b, const SeqEvent& e) {
  // Only the start counts: a note that begins before the band and sounds into it is not taken.
  return e.kind == kEventKind && e.status == 0x90 && e.sample >= b.lowTime && e.sample <= b.highTime &&
         e.data1 >= b.lowPitch && e.data1 <= b.highPitch;
}

namespace {

int32_t NoteOffAfter(const SeqEvent* events, uint32_t count, uint32_t on) {
  for (uint32_t j = on + 1; j < count; ++j)
    if (events[j].kind == kEventKind && events[j].status == 0x80 && events[j].data1 == events[on].data1)
      return static_cast<int32_t>(j);
  return -1;
}

}  // namespace

int32_t MarkNotesInBand(SeqEvent* events, uint32_t count, const SelectionBand& b, uint8_t flag) {
  int32_t first = -1;
  for (uint32_t i = 0; i < count; ++i) {
    // Skipping marked notes keeps their existing flag value, and a second pass over the same band
    // returns -1.
    if (!NoteOnInBand(b, events[i]) || events[i].flags != kFlagNone) continue;
    events[i].flags = flag;
    const int32_t off = NoteOffAfter(events, count, i);
    if (off >= 0) events[off].flags = flag;
    if (first < 0) first = static_cast<int32_t>(i);
  }
  return first;
}

int32_t UnmarkNotesInBand(SeqEvent* events, uint32_t count, const SelectionBand& b) {
  int32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Any nonzero flag counts as marked here, whichever value set it.
    if (!NoteOnInBand(b, events[i]) || events[i].flags == kFlagNone) continue;
    events[i].flags = kFlagNone;
    const int32_t off = NoteOffAfter(events, count, i);
    if (off >= 0) events[off].flags = kFlagNone;
    ++n;
  }
  return n;
}
