#include "timebase/click_track.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "host/host_services.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "model/track_store.h"
#include "patches/patch_database.h"
#include "patches/patch_library.h"
#include "timebase/tempo_map.h"

namespace {

using tempo_segment::SampleSearchInline;

bool Stopped(const Plugin& p) { return p.host.transportMode == kModeStopped; }

int32_t CurrentRowTrack(const Plugin& p) {
  const int32_t row = p.store.currentRow;
  if (row < 0 || row >= kTrackCount) return -1;
  const int32_t track = p.store.rowOrder[row];
  return IsValidTrack(track) ? track : -1;
}

void RemoveAllEvents(TrackStore& store, int32_t track) {
  EventArray& a = store.tracks[track];
  a.count = 0;
  if (a.events != nullptr) a.events[0] = kEndMarker;
}

SeqEvent ClickEvent(uint32_t sample, uint32_t tick, uint8_t status, uint32_t note, uint32_t velocity) {
  return SeqEvent{kEventKind, sample, tick, status, static_cast<uint8_t>(note & 0x7F),
                  static_cast<uint8_t>(velocity & 0x7F), kFlagNone};
}

// The map sample of a tick inside the cursor's segment.
uint32_t SampleInSegment(const TempoCursor& c, uint32_t tick) {
  const uint64_t s = c.segStartSample + SampleSearch(tick - c.segStartTick, c.samplesPerTick);
  return s > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(s);
}

// Room for `more` events after the track's count; grows by half again so a
// long track is reallocated a few times only. False when it cannot grow.
bool MakeRoom(Plugin& p, int32_t track, uint32_t more) {
  const EventArray& a = p.store.tracks[track];
  const uint64_t needed = static_cast<uint64_t>(a.count) + more;
  if (needed + 1 < a.capacity) return true;
  const uint64_t want = needed + needed / 2 + 64;
  const uint32_t ask = want > 0xFFFFFFF0u ? static_cast<uint32_t>(needed) : static_cast<uint32_t>(want);
  if (EnsureCapacity(p.store, kListTrack, ask, track, 0) == 0) return true;
  return EnsureCapacity(p.store, kListTrack, static_cast<uint32_t>(needed), track, 0) == 0;
}

// Writes a note-on and its note-off at the end of the array (room made).
inline void PutClick(EventArray& a, const SeqEvent& on, const SeqEvent& off) {
  a.events[a.count] = on;
  a.events[a.count + 1] = off;
  a.count += 2;
  a.events[a.count] = kEndMarker;
}

// The sample search of whole ticks along a segment, stepped in exact
// integer arithmetic. samplesPerTick is a double m * 2^-shift (m its 53-bit
// significand), so tick offset o lies at o * m / 2^shift samples exactly;
// that product is kept as a 128-bit number in two halves and grows by
// step * m per beat. Where the exact product's fraction keeps more than
// 2^-10 from a whole number, the rounded product the search starts from
// (off by less than 1e-6 below 2^32 samples) has the same whole part and
// a fraction clear of the search's margin (1e-4 at fewer than 10^4 samples
// per tick), so the search answers whole part + 1: that answer is taken
// here without the search. Just below a whole number w + 1 the search's
// step at w misses o by more than 1e-4 and the step at w + 1 reaches it:
// whole part + 1 again. Just above w, see SearchAt. Elsewhere the search
// itself runs.
struct ExactProduct {
  uint64_t whole = 0;     // samples
  uint64_t fraction = 0;  // of a sample, in units of 2^-64
};

// o * m / 2^shift exactly (o < 2^32, m < 2^53, 12 <= shift <= 63).
inline ExactProduct MultiplyExact(uint32_t o, uint64_t m, uint32_t shift) {
  const uint64_t low = static_cast<uint64_t>(o) * (m & 0xFFFFFFFFu);
  const uint64_t high = static_cast<uint64_t>(o) * (m >> 32);
  const uint64_t lo = low + (high << 32);
  const uint64_t hi = (high >> 32) + (lo < low ? 1u : 0u);  // the product is hi * 2^64 + lo
  ExactProduct r;
  r.whole = (hi << (64 - shift)) | (lo >> shift);
  r.fraction = lo << (64 - shift);
  return r;
}

inline void AddExact(ExactProduct& a, const ExactProduct& b) {
  a.fraction += b.fraction;
  a.whole += b.whole + (a.fraction < b.fraction ? 1u : 0u);
}

struct SegmentSteps {
  bool usable = false;
  uint64_t significand = 0;
  uint32_t shift = 0;  // 12 .. 63
  double spt = 0.0;
};

SegmentSteps StepsFor(double spt) {
  SegmentSteps st;
  st.spt = spt;
  if (!(spt >= 1.0) || !(spt < 1e4)) return st;
  const uint64_t bits = std::bit_cast<uint64_t>(spt);
  const int32_t exponent = static_cast<int32_t>((bits >> 52) & 0x7FF);
  const int32_t shift = 1075 - exponent;  // spt = significand * 2^-shift
  if (shift < 12 || shift > 63) return st;
  st.significand = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  st.shift = static_cast<uint32_t>(shift);
  st.usable = true;
  return st;
}

// SampleSearch(o, spt) for the tick offset o whose exact product is `x`
// (spt >= 1 here). A whole product, or one above a whole number w by less
// than 2^-31: the search's first step, at w, divides back to o less
// (fraction / spt below 2^-31) and rounds less (below 2^-32 for o < 2^20)
// than the 1e-9 tolerance of FloorTol takes up, so w is the answer.
inline uint64_t SearchAt(const SegmentSteps& st, const ExactProduct& x, uint32_t o) {
  const bool clear = (x.fraction >> 54) != 0;
  if (x.whole < (uint64_t{1} << 31) &&
      (clear || x.fraction == 0 || (o < (1u << 20) && (x.fraction >> 33) == 0)))
    return x.whole + (clear ? 1u : 0u);
  return SampleSearchInline(o, st.spt);
}

// SearchAt where the product's whole part is known to be below 2^31 and its
// fraction is not clear of a whole number (the rare case), kept out of the
// loop that calls it.
[[gnu::noinline, gnu::cold]] uint64_t SearchNearWhole(const SegmentSteps& st, const ExactProduct& x, uint32_t o) {
  return SearchAt(st, x, o);
}

// SearchAt for a product whose whole part is below 2^31. A whole product
// is common (a tempo whose samples per tick have few binary places).
inline uint64_t SearchBelow31(const SegmentSteps& st, const ExactProduct& x, uint32_t o) {
  if ((x.fraction >> 54) != 0) [[likely]]
    return x.whole + 1u;
  if (x.fraction == 0) return x.whole;
  return SearchNearWhole(st, x, o);
}

// The upper half of a click event (status, note, velocity, flags 0 over
// the tick), as one 64-bit store writes it.
inline uint64_t ClickHigh(uint8_t status, uint32_t note, uint32_t velocity) {
  const SeqEvent e = ClickEvent(0, 0, status, note, velocity);
  uint32_t bytes;
  std::memcpy(&bytes, &e.status, sizeof bytes);
  return static_cast<uint64_t>(bytes) << 32;
}

static_assert(std::endian::native == std::endian::little, "click events are written as two 64-bit words");

// Writes one event as two 64-bit stores: kind and sample, tick and the rest.
inline void PutEvent(SeqEvent* out, uint32_t sample, uint32_t tick, uint64_t high) {
  const uint64_t first = static_cast<uint64_t>(kEventKind) | (static_cast<uint64_t>(sample) << 32);
  const uint64_t second = static_cast<uint64_t>(tick) | high;
  std::memcpy(reinterpret_cast<unsigned char*>(out), &first, sizeof first);
  std::memcpy(reinterpret_cast<unsigned char*>(out) + 8, &second, sizeof second);
}

struct ClickSound {
  uint32_t accentNote, accentVelocity, normalNote, normalVelocity;
};

// The beat of its measure for a tick in the cursor's segment (the bar
// position's beat after TicksToPosition and AddSegmentStart).
uint32_t BeatOfTick(TempoCursor& c, uint32_t t) {
  TicksToPosition(c, t - c.segStartTick);
  AddSegmentStart(c);
  return c.pos.beat;
}

// Appends one note-on and its note-off per beat up to `endHost` (a host
// position). Ticks count from the sequence start, as every event's tick does
// (RefreshEventTicks), so a later refresh leaves them as written. False when
// the track could not grow (warned; the clicks stop).
//
// One walk over the map with its own cursor. The beat positions are the sum
// p of the beat lengths passed; while p and the segment's beat length T are
// whole numbers (every meter whose beat is a whole number of ticks), a beat
// at tick t = p is followed in the same segment by one at t + T, whose bar
// position has the same tick in its beat and the next beat number, and whose
// note-off lies at t + floor(T / 2). Only the first beat of each segment
// then needs the bar position worked out; the others count on from it. The
// general step (FloorTol of a fractional p, the bar position per beat)
// covers everything else and gives the same answers on whole numbers.
bool WriteClicks(Plugin& p, int32_t track, uint32_t endHost) {
  const ClickDefaults& d = p.patches.click;
  const ClickSound sound{d.accentNote, d.accentVelocity, d.normalNote, d.normalVelocity};
  const uint32_t offset = p.host.sequenceStartOffset;
  TempoCursor c = p.time.cursor;
  c.ticksPerQuarter = p.time.base.ticksPerQuarter;
  LoadSegment(p.time, 0, c);
  // A first reservation from the length in beats at the first segment's
  // tempo; MakeRoom grows it when the tempo rises later on.
  {
    const double beats = static_cast<double>(endHost) / c.samplesPerBeat;
    const double estimate = beats > 0 && beats < 1e8 ? (beats + 2) * 2 : 64;
    if (!MakeRoom(p, track, static_cast<uint32_t>(estimate))) {
      ShowWarning(p, kAllocationTroubleText);
      return false;
    }
  }
  double beat = 0.0;
  while (beat < static_cast<double>(kMaxEditSample)) {
    const uint32_t t = FloorTol(beat);
    SeekByTick(p.time, t, c);
    const double ticksPerBeat = c.ticksPerBeat;
    if (!(ticksPerBeat > 0.0)) break;
    const bool whole = beat == static_cast<double>(t) && ticksPerBeat == std::floor(ticksPerBeat) &&
                       ticksPerBeat < 65536.0 && c.numerator > 0 &&
                       static_cast<double>(c.numerator) * ticksPerBeat < 1e8 && c.segBeat < c.numerator;
    if (!whole) {
      const uint32_t beatInMeasure = BeatOfTick(c, t);
      const uint32_t s = HostSampleFromMap(SampleInSegment(c, t), offset);
      if (s > endHost || s >= kMaxEditSample) break;
      // The general step: one beat.
      if (!MakeRoom(p, track, 2)) {
        ShowWarning(p, kAllocationTroubleText);
        return false;
      }
      const bool accent = beatInMeasure == 0;
      const uint32_t note = accent ? sound.accentNote : sound.normalNote;
      const uint32_t velocity = accent ? sound.accentVelocity : sound.normalVelocity;
      const uint32_t t2 = FloorTol(beat + 0.5 * ticksPerBeat);
      const uint32_t s2 = HostSampleFromMap(SampleInSegment(c, t2), offset);
      PutClick(p.store.tracks[track], ClickEvent(s, t, 0x90, note, velocity), ClickEvent(s2, t2, 0x80, note, velocity));
      beat += ticksPerBeat;
      continue;
    }
    // Whole beats: every beat of this segment from t on.
    const uint32_t step = static_cast<uint32_t>(ticksPerBeat);
    const uint32_t half = step / 2;
    const uint32_t numerator = c.numerator;
    // The raw beat (before the segment's start position is added) and the
    // measure carry rule of AddSegmentStart, counted on from the first beat.
    const uint32_t offsetTicks = t - c.segStartTick;
    TicksToPosition(c, offsetTicks);
    uint32_t rawBeat = c.pos.beat;
    const bool tickCarry = c.pos.tick + c.segTickInBeat >= c.ticksPerBeat;
    const uint32_t segBeat = c.segBeat;
    const uint32_t segEnd = c.segEndTick;
    const uint32_t segStart = c.segStartTick;
    const uint64_t segSample = c.segStartSample;
    const SegmentSteps st = StepsFor(c.samplesPerTick);
    uint32_t tick = t;
    ExactProduct onX, offX, stepX;
    if (st.usable) {
      onX = MultiplyExact(tick - segStart, st.significand, st.shift);
      offX = MultiplyExact(tick + half - segStart, st.significand, st.shift);
      stepX = MultiplyExact(step, st.significand, st.shift);
    }
    // The four events a beat can write, filled in with its sample and tick.
    const SeqEvent onEvent[2] = {ClickEvent(0, 0, 0x90, sound.normalNote, sound.normalVelocity),
                                 ClickEvent(0, 0, 0x90, sound.accentNote, sound.accentVelocity)};
    const SeqEvent offEvent[2] = {ClickEvent(0, 0, 0x80, sound.normalNote, sound.normalVelocity),
                                  ClickEvent(0, 0, 0x80, sound.accentNote, sound.accentVelocity)};
    const uint32_t carry = tickCarry ? 1u : 0u;
    EventArray* a = &p.store.tracks[track];
    SeqEvent* out = a->events + a->count;
    SeqEvent* limit = a->events + (a->capacity > 3 ? a->capacity - 3 : 0);
    bool stopped = false;
    // The fast walk: the beats of the segment counted ahead, room made for
    // them at once, and every product's whole part below 2^31 all along, so
    // that each beat is two exact steps and four stores.
    uint64_t beatsAhead = 0;
    bool fast = false;
    const uint64_t hostLimit = std::min<uint64_t>(endHost, kMaxEditSample - 1u);
    const bool none = hostLimit < offset;
    const uint64_t onLimit = none ? 0 : hostLimit - offset;
    if (st.usable && !none && stepX.whole > 0) {
      // Beat k >= 1 follows while tick + k * step lies before the segment's
      // end and its note-off below kMaxEditSample ...
      const uint64_t bound = std::min<uint64_t>(segEnd, kMaxEditSample - half);
      const uint64_t inSegment = 1 + (bound > tick ? (bound - 1 - tick) / step : 0);
      // ... and its note-on at or before onLimit: beat k lies at least
      // k * stepX.whole after the first, so the one after D / stepX.whole
      // beats is past it (D the room left from the first beat).
      const uint64_t first = segSample + onX.whole;
      const uint64_t bySamples = (onLimit >= first ? (onLimit - first) / stepX.whole : 0) + 2;
      beatsAhead = std::min(inSegment, bySamples);
      const uint64_t lastOff = offX.whole + (beatsAhead - 1) * (stepX.whole + 1);
      fast = lastOff < (uint64_t{1} << 31);
    }
    if (fast) {
      const uint64_t onHigh[2] = {ClickHigh(0x90, sound.normalNote, sound.normalVelocity),
                                  ClickHigh(0x90, sound.accentNote, sound.accentVelocity)};
      const uint64_t offHigh[2] = {ClickHigh(0x80, sound.normalNote, sound.normalVelocity),
                                   ClickHigh(0x80, sound.accentNote, sound.accentVelocity)};
      uint32_t b = segBeat + rawBeat + carry;
      if (b >= numerator) b -= numerator;
      uint64_t left = beatsAhead;
      uint64_t beats = 0;
      a->count = static_cast<uint32_t>(out - a->events);
      // One growth for the segment; when it fails the beats go in as far as
      // the room lasts, then the warning.
      (void)MakeRoom(p, track, static_cast<uint32_t>(std::min<uint64_t>(2 * left, 0x7FFFFFF0u)));
      while (left > 0 && !stopped) {
        a = &p.store.tracks[track];
        uint64_t room = a->capacity > a->count + 1 ? (a->capacity - a->count - 1) / 2 : 0;
        if (room == 0) {
          if (!MakeRoom(p, track, 2)) {
            a->events[a->count] = kEndMarker;
            ShowWarning(p, kAllocationTroubleText);
            return false;
          }
          a = &p.store.tracks[track];
          room = (a->capacity - a->count - 1) / 2;
        }
        const uint64_t take = std::min(left, room);
        out = a->events + a->count;
        SeqEvent* const chunkStart = out;
        SeqEvent* const chunkEnd = out + 2 * take;
        // Host positions: the segment's start and the offset added once.
        const uint64_t base = segSample + offset;
        while (out != chunkEnd) {
          const uint64_t onHost = base + SearchBelow31(st, onX, tick - segStart);
          if (onHost > hostLimit) {  // onMap > onLimit
            stopped = true;
            break;
          }
          const uint32_t offTick = tick + half;
          const uint64_t offSum = base + SearchBelow31(st, offX, offTick - segStart);
          const uint32_t offHost = offSum > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(offSum);
          const uint32_t accent = b == 0 ? 1u : 0u;
          PutEvent(out, static_cast<uint32_t>(onHost), tick, onHigh[accent]);
          PutEvent(out + 1, offHost, offTick, offHigh[accent]);
          out += 2;
          tick += step;
          AddExact(onX, stepX);
          AddExact(offX, stepX);
          if (++b == numerator) b = 0;
        }
        beats += static_cast<uint64_t>(out - chunkStart) / 2;
        a->count = static_cast<uint32_t>(out - a->events);
        left -= take;
      }
      beat += static_cast<double>(beats) * ticksPerBeat;
    } else if (st.usable) {
      // The note-ons that may still be written lie at map samples up to
      // onLimit: host = map + offset stays at or before endHost and below
      // kMaxEditSample (where the cap of either conversion would stop it).
      uint32_t beats = 0;
      for (;;) {
        const uint64_t onMap = segSample + SearchAt(st, onX, tick - segStart);
        if (none || onMap > onLimit) {
          stopped = true;
          break;
        }
        if (out >= limit) {
          a->count = static_cast<uint32_t>(out - a->events);
          if (!MakeRoom(p, track, 2)) {
            a->events[a->count] = kEndMarker;
            ShowWarning(p, kAllocationTroubleText);
            return false;
          }
          a = &p.store.tracks[track];
          out = a->events + a->count;
          limit = a->events + a->capacity - 3;
        }
        uint32_t b = segBeat + rawBeat + carry;
        if (b >= numerator) b -= numerator;
        const uint32_t offTick = tick + half;
        // HostSampleFromMap of the capped map sample: the host position,
        // capped at kMaxEditSample (a cap below it never bites first).
        const uint64_t offSum = segSample + SearchAt(st, offX, offTick - segStart) + offset;
        const uint32_t offHost = offSum > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(offSum);
        const uint32_t accent = b == 0 ? 1u : 0u;
        out[0] = onEvent[accent];
        out[0].sample = static_cast<uint32_t>(onMap + offset);
        out[0].tick = tick;
        out[1] = offEvent[accent];
        out[1].sample = offHost;
        out[1].tick = offTick;
        out += 2;
        ++beats;
        const uint64_t next = static_cast<uint64_t>(tick) + step;
        if (next >= segEnd || next + half >= kMaxEditSample) break;
        tick = static_cast<uint32_t>(next);
        AddExact(onX, stepX);
        AddExact(offX, stepX);
        if (++rawBeat == numerator) rawBeat = 0;
      }
      // Whole numbers below 2^53: the sum of the steps is their product.
      beat += static_cast<double>(beats) * ticksPerBeat;
    } else {
      for (;;) {
        uint32_t b = segBeat + rawBeat + carry;
        if (b >= numerator) b -= numerator;
        const uint32_t offTick = tick + half;
        const uint64_t onMap = segSample + SampleSearchInline(tick - segStart, st.spt);
        const uint32_t onHost =
            HostSampleFromMap(onMap > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(onMap), offset);
        if (onHost > endHost || onHost >= kMaxEditSample) {
          stopped = true;
          break;
        }
        if (out >= limit) {
          a->count = static_cast<uint32_t>(out - a->events);
          if (!MakeRoom(p, track, 2)) {
            a->events[a->count] = kEndMarker;
            ShowWarning(p, kAllocationTroubleText);
            return false;
          }
          a = &p.store.tracks[track];
          out = a->events + a->count;
          limit = a->events + a->capacity - 3;
        }
        const uint64_t offMap = segSample + SampleSearchInline(offTick - segStart, st.spt);
        const uint32_t offHost =
            HostSampleFromMap(offMap > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(offMap), offset);
        const uint32_t accent = b == 0 ? 1u : 0u;
        out[0] = onEvent[accent];
        out[0].sample = onHost;
        out[0].tick = tick;
        out[1] = offEvent[accent];
        out[1].sample = offHost;
        out[1].tick = offTick;
        out += 2;
        beat += ticksPerBeat;
        const uint64_t next = static_cast<uint64_t>(tick) + step;
        if (next >= segEnd || next + half >= kMaxEditSample) break;
        tick = static_cast<uint32_t>(next);
        if (++rawBeat == numerator) rawBeat = 0;
      }
    }
    a->count = static_cast<uint32_t>(out - a->events);
    a->events[a->count] = kEndMarker;
    if (stopped) break;
  }
  return true;
}

// The same walk with the general step for every beat: what WriteClicks must
// give. Kept for the tests that hold the two side by side.
bool WriteClicksByBeat(Plugin& p, int32_t track, uint32_t endHost) {
  const ClickDefaults& d = p.patches.click;
  const uint32_t offset = p.host.sequenceStartOffset;
  TempoCursor c = p.time.cursor;
  c.ticksPerQuarter = p.time.base.ticksPerQuarter;
  LoadSegment(p.time, 0, c);
  double beat = 0.0;
  while (beat < static_cast<double>(kMaxEditSample)) {
    const uint32_t t = FloorTol(beat);
    SeekByTick(p.time, t, c);
    TicksToPosition(c, t - c.segStartTick);
    AddSegmentStart(c);
    const uint32_t s = HostSampleFromMap(SampleInSegment(c, t), offset);
    if (s > endHost || s >= kMaxEditSample) break;
    const bool accent = c.pos.beat == 0;
    const uint32_t note = accent ? d.accentNote : d.normalNote;
    const uint32_t velocity = accent ? d.accentVelocity : d.normalVelocity;
    const double ticksPerBeat = c.ticksPerBeat;
    if (!(ticksPerBeat > 0.0)) break;
    if (EnsureCapacity(p.store, kListTrack, p.store.tracks[track].count + 2, track, 0) != 0) {
      ShowWarning(p, kAllocationTroubleText);
      return false;
    }
    AppendEvent(p.store, track, ClickEvent(s, t, 0x90, note, velocity));
    const uint32_t t2 = FloorTol(beat + 0.5 * ticksPerBeat);
    const uint32_t s2 = HostSampleFromMap(SampleInSegment(c, t2), offset);
    AppendEvent(p.store, track, ClickEvent(s2, t2, 0x80, note, velocity));
    beat += ticksPerBeat;
  }
  return true;
}

// Whether a track other than `self` plays on the port and channel.
bool ChannelInUse(const TrackStore& store, int32_t self, int32_t port, int32_t channel) {
  for (int32_t t = 0; t < kTrackCount; ++t)
    if (t != self && store.settings.outputPort[t] == port && store.settings.channel[t] == channel) return true;
  return false;
}

void SetText(char* field, size_t size, const char* text) {
  std::strncpy(field, text, size - 1);
  field[size - 1] = '\0';
}

// The new click track's output from the defaults.
void AssignClickOutput(Plugin& p, int32_t track) {
  const ClickDefaults& d = p.patches.click;
  int32_t port = d.port;
  int32_t channel = d.channel;
  bool found = d.device == kNoPatchDevice;
  for (int32_t pt = 0; !found && pt < static_cast<int32_t>(kSetupPortCount); ++pt)
    for (int32_t ch = 0; !found && ch < static_cast<int32_t>(kSetupChannelCount); ++ch)
      if (p.patches.instrumentSetup[pt][ch] == d.device && !ChannelInUse(p.store, track, pt, ch)) {
        port = pt;
        channel = ch;
        found = true;
      }
  TrackSettings& s = p.store.settings;
  if (!found) {
    ShowWarning(p, kNoFreeClickChannelText);
  } else {
    s.outputPort[track] = port;
    s.channel[track] = channel;
    s.bank[track] = d.bank;
    s.program[track] = d.program;
    // The instrument patch of the pair becomes the track's (its caller
    // sends the bank and program).
    const PatchList list{p.store.patches.items, p.store.patches.count};
    const std::string instrument = TrackInstrumentName(p.patches, list, port, channel, d.bank, d.program);
    SetText(s.instrumentName[track], sizeof s.instrumentName[track], instrument.c_str());
  }
  SetText(s.name[track], sizeof s.name[track], kClickTrackName);
}

}  // namespace

ClickResult BuildClickTrack(Plugin& p, ClickBuildMode mode) {
  if (!Stopped(p)) return kClickNotStopped;
  const bool create = mode == kClickCreate;
  int32_t track = p.view.clickTrack;
  if (!IsValidTrack(track)) {
    if (!create) return kClickNoTrack;
    track = CurrentRowTrack(p);
  } else if (create) {
    // One click track at a time: the menu does not offer creation.
    return kClickNoTrack;
  }
  if (track < 0) return kClickNoTrack;
  EventArray& a = p.store.tracks[track];
  uint32_t end = p.host.nowPosition;
  if (create) {
    if (a.count != 0) {
      ShowWarning(p, kTrackNotEmptyText);
      return kClickTrackNotEmpty;
    }
  } else {
    uint32_t last = a.count != 0 ? LastEventSample(p.store, track) : 0;
    // The samples of the old clicks were refreshed from their ticks when the
    // map changed; while those ticks are the ones written, the length is the
    // end the track was built to.
    if (a.count != 0 && a.events[a.count - 1].tick == p.view.clickTrackLastTick) last = p.view.clickTrackEnd;
    RemoveAllEvents(p.store, track);
    if (mode == kClickKeepLength) end = last;
  }
  const bool written = WriteClicks(p, track, end);
  p.view.clickTrack = track;
  const EventArray& built = p.store.tracks[track];
  p.view.clickTrackEnd = end;
  p.view.clickTrackLastTick = built.count != 0 ? built.events[built.count - 1].tick : 0xFFFFFFFFu;
  if (create) AssignClickOutput(p, track);
  Notify(p, &WindowNotices::redrawMultitrack);
  NotifySessionChanged(p);
  p.host.sessionPresent = true;
  return written ? kClickDone : kClickAllocation;
}

bool WriteClickEvents(Plugin& p, int32_t track, uint32_t endHost, bool beatByBeat) {
  if (!IsValidTrack(track)) return false;
  return beatByBeat ? WriteClicksByBeat(p, track, endHost) : WriteClicks(p, track, endHost);
}

ClickResult ClearClickTrack(Plugin& p) {
  if (!Stopped(p)) return kClickNotStopped;
  const int32_t track = p.view.clickTrack;
  if (!IsValidTrack(track)) return kClickNoTrack;
  RemoveAllEvents(p.store, track);
  TrackSettings& s = p.store.settings;
  s.outputPort[track] = 0;
  s.channel[track] = kNoChannel;
  s.bank[track] = kNoBank;
  s.program[track] = kNoProgram;
  s.name[track][0] = '\0';
  s.instrumentName[track][0] = '\0';
  p.view.clickTrack = -1;
  p.view.clickTrackLastTick = 0xFFFFFFFFu;
  Notify(p, &WindowNotices::redrawMultitrack);
  return kClickDone;
}

ClickResult SaveClickSettings(Plugin& p) {
  if (!Stopped(p)) return kClickNotStopped;
  const int32_t track = p.view.clickTrack;
  if (!IsValidTrack(track)) return kClickNoTrack;
  const EventArray& a = p.store.tracks[track];
  const SeqEvent* ons[2] = {nullptr, nullptr};
  uint32_t found = 0;
  for (uint32_t i = 0; i < a.count && found < 2; ++i)
    if (IsNoteOn(a.events[i])) ons[found++] = &a.events[i];
  if (found < 2) return kClickTooFewNotes;
  ClickDefaults& d = p.patches.click;
  const TrackSettings& s = p.store.settings;
  d.accentNote = ons[0]->data1;
  d.accentVelocity = ons[0]->data2;
  d.normalNote = ons[1]->data1;
  d.normalVelocity = ons[1]->data2;
  d.port = s.outputPort[track];
  d.channel = s.channel[track];
  const bool assigned = d.port >= 0 && d.port < static_cast<int32_t>(kSetupPortCount) && d.channel >= 0 &&
                        d.channel < static_cast<int32_t>(kSetupChannelCount);
  d.device = assigned ? p.patches.instrumentSetup[d.port][d.channel] : kNoPatchDevice;
  d.bank = s.bank[track];
  d.program = s.program[track];
  if (SavePatchDatabase(p) != 0) return kClickSaveFailed;
  Notify(p, &WindowNotices::showBriefNotice, kClickSettingsSavedText);
  return kClickDone;
}

void UpdateClickTrack(Plugin& p) {
  if (IsValidTrack(p.view.clickTrack) && Stopped(p)) BuildClickTrack(p, kClickKeepLength);
  Notify(p, &WindowNotices::updateClickTrack);
}

ClickMenuEnables ClickMenuState(int32_t clickTrack, int32_t rowTrack) {
  ClickMenuEnables e;
  const bool exists = IsValidTrack(clickTrack);
  const bool onRow = exists && rowTrack == clickTrack;
  e.create = !exists;
  e.extendShrink = onRow;
  e.clear = onRow;
  e.save = onRow;
  return e;
}
