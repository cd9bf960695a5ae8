// The fast forms of the rounding, the conversions and the pair repair give
// exactly what the rules as written give. Each rule is restated here in its
// plainest form (library rounding, step-by-step searches, per-event
// insertion) and compared over edge values and many random inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "host/store_edits.h"
#include "model/event_list.h"
#include "test_plugin.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"
#include "timebase_test_util.h"

namespace {

// ---------------------------------------------------------------------------
// The rules as written

// Nearest integer (ties to even), one less when it lies above x + 1e-9;
// NaN gives 0 and the result saturates at +-2^62.
int64_t RefFloorTolWide(double x) {
  if (std::isnan(x)) return 0;
  double n = std::nearbyint(x);
  if (n > x + 1e-9) n = n - 1.0;
  if (n >= 0x1p62) return int64_t{1} << 62;
  if (n <= -0x1p62) return -(int64_t{1} << 62);
  return static_cast<int64_t>(n);
}

int64_t RefRoundHalfUpWide(double x) {
  const int64_t f = RefFloorTolWide(x);
  return x - static_cast<double>(f) >= 0.5 ? f + 1 : f;
}

uint32_t Low32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

// The first offset from FloorTol(d * spt) on whose floored tick reaches d,
// at most ten steps on.
uint64_t RefSampleSearch(uint32_t d, double spt) {
  const int64_t k0 = RefFloorTolWide(static_cast<double>(d) * spt);
  for (int64_t i = 0; i < 10; ++i)
    if (RefFloorTolWide(static_cast<double>(k0 + i) / spt) >= static_cast<int64_t>(d)) return static_cast<uint64_t>(k0 + i);
  return static_cast<uint64_t>(k0 + 10);
}

double RefSamplesPerTick(double tempo, uint32_t rate, uint32_t ppq) {
  return 60 / tempo * static_cast<double>(rate) / static_cast<double>(ppq);
}

// The last row (linear scan from row 1) whose key is <= value.
template <uint32_t TempoEntry::*Key>
uint32_t RefRow(const TempoMap& map, uint32_t value) {
  uint32_t row = 0;
  for (uint32_t i = 1; i < kTempoMapRows && !IsEndRow(map.rows[i]) && map.rows[i].*Key <= value; ++i) row = i;
  return row;
}

uint32_t RefSampleToTick(const TimeState& t, uint32_t ppq, uint32_t sample) {
  const TempoEntry& e = t.map.rows[RefRow<&TempoEntry::startSample>(t.map, sample)];
  const double spt = RefSamplesPerTick(e.tempo, t.base.sampleRate, ppq);
  return e.startTick + Low32(RefRoundHalfUpWide(static_cast<double>(sample - e.startSample) / spt));
}

uint32_t RefTickToSample(const TimeState& t, uint32_t ppq, uint32_t tick) {
  const TempoEntry& e = t.map.rows[RefRow<&TempoEntry::startTick>(t.map, tick)];
  const double spt = RefSamplesPerTick(e.tempo, t.base.sampleRate, ppq);
  const uint64_t s = e.startSample + RefSampleSearch(tick - e.startTick, spt);
  return s > kMaxEditSample ? kMaxEditSample : static_cast<uint32_t>(s);
}

// ---------------------------------------------------------------------------
// Rounding

// Edge values: whole numbers and their 1e-9 neighbourhoods, halves, a few
// ulps either side of each, the 32-bit and 2^52 borders, the limits.
std::vector<double> EdgeValues() {
  std::vector<double> centres = {0.0, 1.0, 2.0, 3.0, 7.0, 255.0, 1000.0, 44100.0, 123456.0, 8388608.0,
                                 2147483647.0, 2147483648.0, 4294967295.0, 4294967296.0, 0x1p40, 0x1p51,
                                 0x1p52, 0x1p53, 0x1p62};
  std::vector<double> values = {-0.0, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                1e300, -1e300, 5e-324, 1e-9, 2e-9, 0x1p63, -0x1p62};
  for (double c : centres) {
    for (double sign : {1.0, -1.0}) {
      for (double base : {c, c - 1e-9, c + 0.5, c - 0.5, c + 1e-9, c - 0.5 - 1e-9}) {
        double x = sign * base;
        values.push_back(x);
        double up = x, down = x;
        for (int k = 0; k < 4; ++k) {
          up = std::nextafter(up, std::numeric_limits<double>::infinity());
          down = std::nextafter(down, -std::numeric_limits<double>::infinity());
          values.push_back(up);
          values.push_back(down);
        }
      }
    }
  }
  return values;
}

void ExpectRoundingMatches(double x) {
  ASSERT_EQ(FloorTolWide(x), RefFloorTolWide(x)) << "FloorTolWide(" << x << ")";
  ASSERT_EQ(FloorTol(x), Low32(RefFloorTolWide(x))) << "FloorTol(" << x << ")";
  ASSERT_EQ(RoundHalfUpWide(x), RefRoundHalfUpWide(x)) << "RoundHalfUpWide(" << x << ")";
  ASSERT_EQ(RoundHalfUp(x), Low32(RefRoundHalfUpWide(x))) << "RoundHalfUp(" << x << ")";
}

TEST(PerfEquivalence, RoundingMatchesTheRuleAtEdgeValues) {
  for (double x : EdgeValues()) ExpectRoundingMatches(x);
}

TEST(PerfEquivalence, RoundingMatchesTheRuleOnRandomValues) {
  std::mt19937_64 rng(20260101);
  std::uniform_real_distribution<double> small(-1000.0, 1000.0);
  std::uniform_real_distribution<double> wide(0.0, 0x1p33);
  std::uniform_real_distribution<double> exponent(-40.0, 64.0);
  std::uniform_int_distribution<int64_t> whole(-(int64_t{1} << 33), int64_t{1} << 33);
  for (int i = 0; i < 200000; ++i) {
    ExpectRoundingMatches(small(rng));
    ExpectRoundingMatches(wide(rng));
    ExpectRoundingMatches(std::exp2(exponent(rng)) * (rng() & 1 ? 1.0 : -1.0));
    // Whole numbers with offsets near the tolerance and near the half.
    const double k = static_cast<double>(whole(rng));
    const double tiny = std::ldexp(static_cast<double>(rng() % 4096), -42);  // 0 .. ~1e-9
    ExpectRoundingMatches(k - tiny);
    ExpectRoundingMatches(k + 0.5 - tiny);
    ExpectRoundingMatches(k - 0.5 + tiny);
    // Any bit pattern.
    const uint64_t bits = rng();
    double any;
    static_assert(sizeof any == sizeof bits);
    std::memcpy(&any, &bits, sizeof any);
    ExpectRoundingMatches(any);
  }
}

// ---------------------------------------------------------------------------
// The sample search

struct TimeBaseCase {
  uint32_t rate;
  uint32_t ppq;
};
constexpr TimeBaseCase kTimeBases[] = {{44100, 480}, {48000, 960}, {96000, 96}, {192000, 384}, {22050, 480}, {44100, 3840}};

TEST(PerfEquivalence, SampleSearchMatchesTheStepwiseSearch) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> milliBpm(20000, 350000);
  std::vector<double> spts;
  for (const TimeBaseCase& b : kTimeBases) {
    for (double tempo : {120.0, 60.0, 90.0, 100.0, 128.0, 140.0, 333.333, 20.0, 350.0, 97.5})
      spts.push_back(RefSamplesPerTick(tempo, b.rate, b.ppq));
    for (int i = 0; i < 60; ++i) spts.push_back(RefSamplesPerTick(milliBpm(rng) * 0.001, b.rate, b.ppq));
  }
  for (double odd : {0.37, 1.0, 0.999999, 2.0, 1e-3, 7.3e3, 1e-12})
    spts.push_back(odd);
  std::uniform_int_distribution<uint32_t> anyTick;
  std::uniform_int_distribution<uint32_t> nearTick(0, 2000000);
  for (double spt : spts) {
    for (uint32_t d = 0; d < 600; ++d) ASSERT_EQ(SampleSearch(d, spt), RefSampleSearch(d, spt)) << d << " " << spt;
    for (uint32_t g : {240u, 480u, 960u, 1920u, 3840u, 120u, 160u})  // grid lines
      for (uint32_t k = 1; k < 200; ++k) ASSERT_EQ(SampleSearch(g * k, spt), RefSampleSearch(g * k, spt)) << g * k << " " << spt;
    for (int i = 0; i < 2000; ++i) {
      const uint32_t d = i % 2 ? anyTick(rng) : nearTick(rng);
      ASSERT_EQ(SampleSearch(d, spt), RefSampleSearch(d, spt)) << d << " " << spt;
    }
  }
}

// Products that land on or within a hair of a whole number, where the
// search must take its steps.
TEST(PerfEquivalence, SampleSearchMatchesNearWholeProducts) {
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<uint32_t> tick(1, 50000000);
  std::uniform_int_distribution<uint64_t> samples(1, uint64_t{1} << 34);
  for (int i = 0; i < 300000; ++i) {
    const uint32_t d = tick(rng);
    const double target = static_cast<double>(samples(rng));
    double spt = target / static_cast<double>(d);
    const int nudge = static_cast<int>(rng() % 9) - 4;
    for (int k = 0; k < (nudge < 0 ? -nudge : nudge); ++k)
      spt = std::nextafter(spt, nudge < 0 ? 0.0 : std::numeric_limits<double>::infinity());
    ASSERT_EQ(SampleSearch(d, spt), RefSampleSearch(d, spt)) << d << " " << spt;
    const double shifted = (target - 1e-9 * static_cast<double>(rng() % 3)) / static_cast<double>(d);
    ASSERT_EQ(SampleSearch(d, shifted), RefSampleSearch(d, shifted)) << d << " " << shifted;
  }
}

// ---------------------------------------------------------------------------
// Conversions on a map

// Six segments mixing tempos and meters.
void WriteMixedMap(TimeState& t) {
  WriteMap(t, {{120.0, 4, 4, 0},
               {97.123, 3, 4, 7680},
               {133.333, 6, 8, 15360},
               {60.0, 4, 4, 23040},
               {251.7, 5, 4, 30720},
               {88.888, 7, 8, 40000}});
}

// The mixed map at a time base, with a cursor loaded on its first row.
TimeState MixedMapAt(const TimeBaseCase& b, TempoCursor& cursor) {
  TimeState t;
  t.base.sampleRate = b.rate;
  t.base.ticksPerQuarter = b.ppq;
  t.cursor.ticksPerQuarter = b.ppq;
  WriteMixedMap(t);
  cursor = t.cursor;
  LoadSegment(t, 0, cursor);
  return t;
}

// Samples near every half-way point of the tick grid of every segment, and
// random ones.
std::vector<uint32_t> ProbeSamples(const TimeState& t, uint32_t ppq, std::mt19937& rng) {
  std::vector<uint32_t> out;
  const uint32_t n = TempoEntryCount(t.map);
  for (uint32_t i = 0; i < n; ++i) {
    const TempoEntry& e = t.map.rows[i];
    const double spt = RefSamplesPerTick(e.tempo, t.base.sampleRate, ppq);
    for (uint32_t k = 0; k < 3000; ++k) {
      const double half = (static_cast<double>(k) + 0.5) * spt;
      const int64_t s = static_cast<int64_t>(std::floor(half)) + e.startSample;
      for (int64_t j = s - 1; j <= s + 2; ++j) out.push_back(static_cast<uint32_t>(j));
    }
  }
  std::uniform_int_distribution<uint32_t> any(0, t.map.rows[n - 1].startSample + 50000000);
  for (int i = 0; i < 20000; ++i) out.push_back(any(rng));
  out.push_back(0xF0000000u);
  out.push_back(0xFFFFFFFEu);
  return out;
}

TEST(PerfEquivalence, ConversionsMatchTheRuleOnAMixedMap) {
  std::mt19937 rng(3);
  for (const TimeBaseCase& b : kTimeBases) {
    TempoCursor mine;
    TimeState t = MixedMapAt(b, mine);
    TempoCursor walking = mine;
    std::vector<uint32_t> samples = ProbeSamples(t, b.ppq, rng);
    for (uint32_t s : samples) {
      const uint32_t want = RefSampleToTick(t, b.ppq, s);
      ASSERT_EQ(SampleToTick(t, s), want) << "sample " << s << " rate " << b.rate;
      ASSERT_EQ(SampleToTickOn(t, mine, s), want) << "sample " << s;
      const uint32_t tick = want;
      const uint32_t back = RefTickToSample(t, b.ppq, tick);
      ASSERT_EQ(TickToSample(t, tick), back) << "tick " << tick;
      ASSERT_EQ(TickToSampleOn(t, walking, tick), back) << "tick " << tick;
    }
    for (uint32_t tick = 0; tick < 60000; tick += 7) {
      ASSERT_EQ(TickToSample(t, tick), RefTickToSample(t, b.ppq, tick)) << "tick " << tick;
      ASSERT_EQ(TickToSampleOn(t, walking, tick), RefTickToSample(t, b.ppq, tick)) << "tick " << tick;
    }
  }
}

// Where SampleGivesBackTick says so, the sample of a tick converts back to
// that tick; the time bases include segments of fewer than 2.5 (and fewer
// than 2) samples per tick, where a tick's first sample can round to the
// next tick, and there it must not say so.
TEST(PerfEquivalence, SamplesSaidToGiveBackTheirTickDo) {
  constexpr TimeBaseCase kBases[] = {{44100, 480}, {44100, 3840}, {22050, 3840}, {8000, 3840}};
  uint32_t said = 0, notSaid = 0;
  for (const TimeBaseCase& b : kBases) {
    TempoCursor byTick;
    const TimeState t = MixedMapAt(b, byTick);
    for (uint32_t tick = 0; tick < 60000; ++tick) {
      const uint32_t sample = TickToSampleOn(t, byTick, tick);
      if (!SampleGivesBackTick(byTick, sample)) {
        ++notSaid;
        continue;
      }
      ++said;
      ASSERT_EQ(RefSampleToTick(t, b.ppq, sample), tick) << "tick " << tick << " rate " << b.rate << " ppq " << b.ppq;
    }
  }
  // Both answers occur: the ordinary segments give back every tick, the
  // fastest ones at 3840 ticks per quarter are left to the conversion.
  EXPECT_GT(said, 100000u);
  EXPECT_GT(notSaid, 10000u);
}

// Quotients on or within a few ulps of a half-way point, where an estimate
// of the quotient cannot decide the rounding: a cursor holding one segment
// over the whole range with a chosen samples-per-tick.
TEST(PerfEquivalence, SampleToTickMatchesNearHalfWayQuotients) {
  TimeState t;
  TempoCursor c = t.cursor;
  c.segStartTick = 0;
  c.segStartSample = 0;
  c.segEndSample = kEndRowValue;
  std::mt19937_64 rng(17);
  std::uniform_int_distribution<uint32_t> sample(1, 0xFFFFFFF0u);
  for (int i = 0; i < 300000; ++i) {
    const uint32_t s = sample(rng);
    // Mostly several samples per tick; every fourth case fewer than one,
    // with quotients beyond 32 bits.
    const uint64_t range = i % 4 == 3 ? uint64_t{s} * 4 : (s < 4 ? 4 : s / 2);
    const double ticks = static_cast<double>(rng() % range) + 0.5;
    double spt = static_cast<double>(s) / ticks;
    const int nudge = static_cast<int>(rng() % 7) - 3;
    for (int k = 0; k < (nudge < 0 ? -nudge : nudge); ++k)
      spt = std::nextafter(spt, nudge < 0 ? 0.0 : std::numeric_limits<double>::infinity());
    c.samplesPerTick = spt;
    const uint32_t want = Low32(RefRoundHalfUpWide(static_cast<double>(s) / spt));
    ASSERT_EQ(SampleToTickOn(t, c, s), want) << s << " / " << spt;
  }
}

// A cursor copied from another segment, or with its tempo changed and
// reloaded, converts as a freshly loaded one.
TEST(PerfEquivalence, CopiedAndReloadedCursorsConvertAsFreshOnes) {
  TimeState t;
  WriteMixedMap(t);
  TempoCursor a = t.cursor;
  LoadSegment(t, 2, a);
  (void)SampleToTickOn(t, a, t.map.rows[2].startSample + 1000);  // a keeps row 2's estimate
  TempoCursor b = a;
  LoadSegment(t, 4, b);
  const uint32_t s = t.map.rows[4].startSample + 123457;
  EXPECT_EQ(SampleToTickOn(t, b, s), RefSampleToTick(t, 480, s));
  t.map.rows[4].tempo = 97.123;  // the same row with another tempo
  LoadSegment(t, 4, b);
  const double spt = RefSamplesPerTick(97.123, 44100, 480);
  EXPECT_EQ(SampleToTickOn(t, b, s), t.map.rows[4].startTick +
                                         Low32(RefRoundHalfUpWide(static_cast<double>(s - t.map.rows[4].startSample) / spt)));
}

TEST(PerfEquivalence, EventRefreshesMatchTheRule) {
  TestPlugin tp;
  tp.Init();
  Plugin& p = tp.p;
  WriteMixedMap(p.time);
  std::mt19937 rng(11);
  std::uniform_int_distribution<uint32_t> tick(0, 80000);
  std::vector<uint32_t> ticks;
  for (int track = 0; track < 3; ++track) {
    for (int i = 0; i < 4000; ++i) {
      const uint32_t k = i % 3 == 0 ? static_cast<uint32_t>(i / 3) * 240 : tick(rng);
      ASSERT_EQ(AppendEvent(p.store, track, SeqEvent{kEventKind, 0, k, 0xB0, 1, 0, 0}), 0);
      ticks.push_back(k);
    }
  }
  RefreshEventSamples(p);
  size_t n = 0;
  for (int track = 0; track < 3; ++track) {
    const EventArray& a = p.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i, ++n)
      ASSERT_EQ(a.events[i].sample, RefTickToSample(p.time, 480, ticks[n])) << "tick " << ticks[n];
  }
  // Ticks back from samples moved off the lines.
  for (int track = 0; track < 3; ++track) {
    EventArray& a = p.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i) a.events[i].sample += i % 29;
  }
  RefreshEventTicks(p, -1);
  for (int track = 0; track < 3; ++track) {
    const EventArray& a = p.store.tracks[track];
    for (uint32_t i = 0; i < a.count; ++i)
      ASSERT_EQ(a.events[i].tick, RefSampleToTick(p.time, 480, a.events[i].sample)) << "sample " << a.events[i].sample;
  }
}

// ---------------------------------------------------------------------------
// Pair repair

// The repair event by event on a growing output list: a note-on of an open
// note at the same sample is swallowed with one later note-off; at a later
// sample it gets a note-off in front (one sample early when there is room,
// then in front of every event at its sample); a note-off takes its
// note-on's flags and goes when nothing is open.
std::vector<SeqEvent> RefRepair(Plugin& p, const std::vector<SeqEvent>& in) {
  std::vector<SeqEvent> out;
  uint32_t openStart[128];
  uint8_t openFlags[128] = {};
  uint32_t swallow[128] = {};
  std::fill(openStart, openStart + 128, 0xFFFFFFFFu);
  for (SeqEvent e : in) {
    const uint8_t note = e.data1 & 0x7F;
    if (IsNoteOn(e)) {
      if (openStart[note] == 0xFFFFFFFFu) {
        openStart[note] = e.sample;
        openFlags[note] = e.flags;
        out.push_back(e);
      } else if (openStart[note] == e.sample) {
        if (e.flags != 0 && openFlags[note] != kFlagActiveNote) openFlags[note] = e.flags;
        ++swallow[note];
      } else {
        const uint32_t s = e.sample;
        const bool before = static_cast<uint64_t>(openStart[note]) + 1 < s;
        const uint32_t offSample = before ? s - 1 : s;
        const SeqEvent off{kEventKind, offSample, EventTickFromSample(p, offSample), 0x80, note, 64, openFlags[note]};
        size_t at = out.size();
        if (before)
          while (at > 0 && out[at - 1].sample == s) --at;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), off);
        ++swallow[note];
        openStart[note] = s;
        openFlags[note] = e.flags;
        out.push_back(e);
      }
    } else if (IsNoteOff(e)) {
      if (swallow[note] > 0) {
        --swallow[note];
      } else {
        e.flags = openFlags[note];
        openFlags[note] = 0;
        if (openStart[note] != 0xFFFFFFFFu) {
          openStart[note] = 0xFFFFFFFFu;
          out.push_back(e);
        }
      }
    } else {
      out.push_back(e);
    }
  }
  return out;
}

bool SameEvent(const SeqEvent& a, const SeqEvent& b) {
  return a.kind == b.kind && a.sample == b.sample && a.tick == b.tick && a.status == b.status && a.data1 == b.data1 &&
         a.data2 == b.data2 && a.flags == b.flags;
}

// Tracks that are well paired for a stretch and then need a repair at a
// random place (or never), with chords and controllers sharing samples.
std::vector<SeqEvent> RandomTrack(std::mt19937& rng, int length, int cleanPrefix) {
  std::vector<SeqEvent> v;
  uint32_t s = 0;
  bool open[4] = {};
  for (int i = 0; i < length; ++i) {
    if (rng() % 3 == 0) s += 1 + rng() % 3;
    const uint8_t note = static_cast<uint8_t>(60 + rng() % 4);
    const uint8_t flags = static_cast<uint8_t>(rng() % 4);
    const int kind = static_cast<int>(rng() % 5);
    const bool clean = i < cleanPrefix;
    if (kind == 0) {
      v.push_back(SeqEvent{kEventKind, s, s, 0xB0, 7, 1, flags});
    } else if (kind <= 2) {
      if (clean && open[note - 60]) continue;
      v.push_back(SeqEvent{kEventKind, s, s, 0x90, note, 100, flags});
      open[note - 60] = true;
    } else {
      if (clean && !open[note - 60]) continue;
      v.push_back(SeqEvent{kEventKind, s, s, 0x80, note, 64, flags});
      open[note - 60] = false;
    }
  }
  return v;
}

TEST(PerfEquivalence, RepairMatchesTheEventByEventRule) {
  TestPlugin tp;
  tp.Init();
  Plugin& p = tp.p;
  WriteMixedMap(p.time);
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    const int length = 1 + static_cast<int>(rng() % 60);
    const int cleanPrefix = round % 4 == 0 ? length : static_cast<int>(rng() % (length + 1));
    const std::vector<SeqEvent> in = RandomTrack(rng, length, cleanPrefix);
    EventArray& a = p.store.tracks[0];
    a.count = 0;
    a.events[0] = kEndMarker;
    for (const SeqEvent& e : in) ASSERT_EQ(AppendEvent(p.store, 0, e), 0);
    const std::vector<SeqEvent> want = RefRepair(p, in);
    RepairNotePairs(p, 0);
    ASSERT_EQ(a.count, want.size()) << "round " << round;
    for (uint32_t i = 0; i < a.count; ++i)
      ASSERT_TRUE(SameEvent(a.events[i], want[i])) << "round " << round << " event " << i;
    ASSERT_TRUE(IsEndMarker(a.events[a.count]));
  }
}

}  // namespace
