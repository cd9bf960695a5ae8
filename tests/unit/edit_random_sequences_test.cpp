// Random sequences of the editing, tempo, meter and measure commands on a
// six-segment tempo map, at 44.1 kHz / 480, 48 kHz / 960 and 96 kHz / 96
// ticks per quarter note. After every step the whole state is checked:
//   - every track ends with its end marker and is sorted by sample;
//   - per note number, note-ons and note-offs alternate and every note-on
//     has its later note-off (nothing is left sounding);
//   - every event's tick is the tick of its sample on the current map;
//   - the map's rows start at 0/0 and increase strictly by tick and sample,
//     and every meter change starts on a bar line;
//   - nothing is lost that the command should not remove (see Keeps).
// The seeds are fixed; a failure names the configuration, the seed, the
// step and the command with its arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "edit/edit_clock.h"
#include "edit/note_edits.h"
#include "edit/range_ops.h"
#include "host/edit_commands.h"
#include "host/host_services.h"
#include "model/event_list.h"
#include "test_plugin.h"
#include "timebase/bar_positions.h"
#include "timebase/meter_commands.h"
#include "timebase/tempo_commands.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

// splitmix64: the same numbers on every build and platform.
struct Rng {
  // The state is the generator's only memory, so the starting value fixes every later draw.
  // Adding, removing or reordering a single draw changes all the material and commands that follow
  // it for that seed.
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be 0, because the remainder would divide by it. Results run from 0 to n - 1, and
  // each call uses up exactly one draw.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // Both ends are included: Between(-3, 3) takes Below(7), which gives 0..6, and shifts it to
  // -3..3. hi must not be less than lo.
  int32_t Between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  bool Coin() { return (Next() & 1) != 0; }
};

struct Config {
  const char* name;
  uint32_t sampleRate;
  uint32_t ticksPerQuarter;
};

constexpr Config kConfigs[] = {{"44.1k/480", 44100, 480}, {"48k/960", 48000, 960}, {"96k/96", 96000, 96}};
// With 40 steps each and three configurations this makes 3 * 200 * 40 = 24000 commands, each
// followed by a full check of the state.
constexpr uint32_t kSequencesPerConfig = 200;
constexpr uint32_t kStepsPerSequence = 40;
constexpr int32_t kMaterialTracks = 3;  // tracks 0..2 on rows 0..2; the others start empty
constexpr int32_t kTargetRows = 4;      // pastes and marks go to rows 0..3
// Rows 0..3 and the rows a paste of four marked rows reaches from row 3,
// and one more for a note moved a row down from there.
constexpr int32_t kRowsUsed = 8;

// What a command must leave in place; checked against the state before it.
enum class Keeps {
  kTicks,             // every event keeps its tick, status and data (tempo and meter entries)
  kEvents,            // every track keeps the same events, moved in time (insert measures)
  kControllers,       // every track keeps its non-note events as they were (note edits)
  kControllerCount,   // as many non-note events over all tracks (range move)
  kControllersAdded,  // no track loses a non-note event (copy and paste)
  kOutsideSpan,       // non-note events outside the deleted span survive (deletes)
  kNothingChecked,    // replacing pastes and re-barring
};

// RunRandomCommand fills this in along with running the command, and CheckKept reads it to decide
// how strictly to compare the shots from before and after.
struct Step {
  std::string text;  // the command and its arguments, for the failure message
  // The default matters for a step that finds no note to edit: it leaves the field alone, so only
  // CheckState judges that step.
  Keeps keeps = Keeps::kNothingChecked;
  // kOutsideSpan: the deleted span and the tracks it applies to.
  bool spanInTicks = false;
  uint64_t spanFrom = 0, spanTo = 0;  // [from, to) in ticks, or [from, to] in samples
  // A track that is not listed here must keep all its non-note events, wherever they lie relative
  // to the span.
  std::vector<int32_t> spanTracks;
};

// One track's events reduced to what the Keeps checks compare.
struct TrackShot {
  // The tick sits in the upper 32 bits and the identity in the lower 24. The sample is left out on
  // purpose: a tempo change moves samples while the ticks have to stay.
  std::vector<uint64_t> all;         // tick, then status, data1, data2, in array order
  std::vector<uint64_t> cc;          // non-note events: sample, tick
  // Filled in step with cc, so the same index in both vectors means the same event.
  std::vector<uint32_t> ccIdentity;  // ... and their status, data1, data2
  // Without any time, so that events which moved can still be matched by their content.
  std::vector<uint32_t> identities;  // every event's status, data1, data2
};

// Packs the three bytes into one comparable number: status 0x90, note 60, velocity 100 becomes
// 0x903C64. Sample, tick and flags do not take part, so marking an event for selection does not
// count as changing it.
inline uint32_t Identity(const SeqEvent& e) {
  return static_cast<uint32_t>(e.status) << 16 | static_cast<uint32_t>(e.data1) << 8 | e.data2;
}

class Sequencer {
 public:
  // The host record takes ten times the resolution, so 480 ticks are passed as 4800. It has to be
  // in place before Start calls Init; Start then compares the resolution the plugin ended up with.
  explicit Sequencer(const Config& config) : config_(config), tp_(31, config.sampleRate) {
    tp_.record().hostPpqTimes10 = config.ticksPerQuarter * 10;
  }

  // To be called once before Run. It fails when Init reports an error or when the plugin did not
  // take over the configured rate and resolution, since every position computed here from Q()
  // would then be wrong.
  bool Start() {
    if (tp_.Init() != 0) return false;
    Plugin& p = tp_.p;
    // Row r shows track r. The commands take rows while the checks look at tracks, and this
    // identity lets the rest of the class use one number for both.
    for (int32_t r = 0; r < kTrackCount; ++r) p.store.rowOrder[r] = r;
    return p.time.base.ticksPerQuarter == config_.ticksPerQuarter && p.time.base.sampleRate == config_.sampleRate;
  }

  // Runs one sequence; returns an empty string when every step kept the
  // invariants, else the failure.
  std::string Run(uint64_t seed) {
    // The resolution is added so that the same seed gives a different stream in each
    // configuration. Reset draws from this stream too, so the material and the start offset also
    // follow from the seed.
    Rng rng{seed * 0x100000001B3ull + config_.ticksPerQuarter};
    Reset(rng);
    std::string problem = CheckState();
    if (!problem.empty()) return "initial state: " + problem;
    // Taken only after CheckState has passed, because Shots looks at no track beyond the rows in
    // use and relies on the others being empty.
    std::vector<TrackShot> before = Shots();
    for (uint32_t step = 0; step < kStepsPerSequence; ++step) {
      const Step s = RunRandomCommand(rng);
      std::vector<TrackShot> after = Shots();
      problem = CheckState();
      // The comparison runs only on a state that is valid in itself, so a broken state is reported
      // as such and not as a lost event.
      if (problem.empty()) problem = CheckKept(s, before, after);
      if (!problem.empty()) {
        std::ostringstream os;
        os << config_.name << " seed " << seed << " (sequence start " << P().host.sequenceStartOffset << ") step "
           << step << " " << s.text << ": " << problem;
        return os.str();
      }
      // This step's result is the next step's starting point, which saves taking a second set of
      // shots.
      before = std::move(after);
    }
    return {};
  }

 private:
  Plugin& P() { return tp_.p; }
  uint32_t Q() const { return config_.ticksPerQuarter; }

  // The map: 120 BPM 4/4 at 0; 90 BPM 3/4 at measure 2; 140 BPM 6/8 at
  // measure 4; 75.5 BPM 2/2 at measure 6; 100 BPM 5/4 at measure 7;
  // 133.333 BPM 4/4 at measure 9 (tick 34 quarters).
  void Reset(Rng& rng) {
    Plugin& p = P();
    // The plugin is reused for all seeds, so whatever a former sequence may have left behind is
    // put back here: events, edit state, pending meter state, marks, defaults and the tempo map.
    ClearAllEvents(p.store);
    p.edit = EditState{};
    p.meterCommands = MeterCommandState{};
    p.host.transportMode = kModeStopped;
    p.host.nowPosition = 0;
    // A third of the sequences start the sequence later on the host's
    // timeline.
    p.host.sequenceStartOffset = rng.Below(3) == 0 ? 1000 + rng.Below(100000) : 0;
    p.host.undoSuppression = 0;
    for (int32_t k = 0; k < kTrackCount; ++k) p.store.settings.trackMarked[k] = 0;
    // These defaults have to be set before ResetTempoMapFromDefaults rebuilds the map, as they
    // supply the 120 BPM and 4/4 at tick 0.
    p.time.base.defaultTempo = 120.0;
    p.time.base.defaultNumerator = 4;
    p.time.base.defaultDenominator = 4;
    p.time.base.hostTempo = 120.0;
    ResetTempoMapFromDefaults(p.time);
    const uint32_t q = Q();
    // The ticks follow from the bar lengths in quarters: two bars of 4/4 end at 8, two of 3/4 at
    // 14, two of 6/8 at 20, one of 2/2 at 24 and two of 5/4 at 34. Each meter change thus falls on
    // a bar line, as CheckState demands.
    struct Row {
      uint32_t tick;
      double tempo;
      uint32_t num, den;
    } rows[] = {{8 * q, 90.0, 3, 4}, {14 * q, 140.0, 6, 8}, {20 * q, 75.5, 2, 2}, {24 * q, 100.0, 5, 4},
                {34 * q, 133.333, 4, 4}};
    for (const Row& r : rows) {
      // A local copy is loaded from segment 0 and then given the row's tempo and meter, so these
      // assignments do not touch the plugin's own cursor.
      TempoCursor c = p.time.cursor;
      LoadSegment(p.time, 0, c);
      c.tempo = r.tempo;
      c.numerator = r.num;
      c.denominator = r.den;
      SetTempoEntry(p.time, r.tick, false, c);
    }
    // The tracks are filled last because FillTrack turns ticks into samples with the finished map.
    // Filled earlier, the events would carry samples of a map that no longer holds.
    for (int32_t track = 0; track < kMaterialTracks; ++track) FillTrack(rng, track);
    tp_.host.calls.clear();
    tp_.host.undoLabels.clear();
    tp_.host.boxes.clear();
  }

  // Notes of eight numbers that never overlap on one number, and
  // controllers, over the first 44 quarter notes.
  void FillTrack(Rng& rng, int32_t track) {
    const uint32_t q = Q();
    // The material reaches ten quarters past the last map change at 34, so events can fall into
    // all six segments.
    const uint32_t span = 44 * q;
    std::vector<SeqEvent> events;
    // For each of the numbers 60 to 67, the first tick at which a new note may start.
    uint32_t freeFrom[8] = {};
    const uint32_t notes = 12 + rng.Below(16);
    for (uint32_t k = 0; k < notes; ++k) {
      const uint32_t n = rng.Below(8);
      // About half of the notes lie on sixteenths (every 120 ticks at 480 per quarter), the others
      // on any tick, so quantizing meets both aligned and loose notes.
      const uint32_t unit = rng.Coin() ? q / 4 : 1;
      const uint32_t start = rng.Below(span / unit) * unit;
      // At least one tick long, so a note-off never shares the tick of its own note-on.
      const uint32_t length = 1 + rng.Below(2 * q);
      // Starts come in random order and only the latest accepted end is remembered, so a note that
      // would fit into an earlier gap is dropped as well. The track can therefore hold fewer notes
      // than were drawn.
      if (start < freeFrom[n]) continue;
      // The extra tick keeps a note-off and the next note-on of the same number apart: a note at
      // 480 with length 240 ends at 720, and the number is free again from 721.
      freeFrom[n] = start + length + 1;
      const uint8_t note = static_cast<uint8_t>(60 + n);
      // The velocity starts at 1 because in MIDI a note-on with velocity 0 counts as a note-off,
      // which would break the pairing.
      events.push_back({kEventKind, 0, start, 0x90, note, static_cast<uint8_t>(1 + rng.Below(127)), 0});
      events.push_back({kEventKind, 0, start + length, 0x80, note, 64, 0});
    }
    const uint32_t controllers = 4 + rng.Below(8);
    for (uint32_t k = 0; k < controllers; ++k) {
      // These are the non-note events that most of the Keeps checks follow. The braces matter:
      // they evaluate their members from left to right, so the three draws happen in the same
      // order with every compiler.
      events.push_back({kEventKind, 0, rng.Below(span), 0xB0, static_cast<uint8_t>(rng.Coin() ? 7 : 10),
                        static_cast<uint8_t>(rng.Below(128)), 0});
    }
    // Note-ons and note-offs were added in pairs, so the list is not yet in time order, which
    // appending requires. The stable sort keeps events of one tick in the order they were made,
    // again the same on every platform.
    std::stable_sort(events.begin(), events.end(), [](const SeqEvent& a, const SeqEvent& b) { return a.tick < b.tick; });
    for (SeqEvent& e : events) {
      // The sample is derived from the tick, and CheckState later converts it back and expects the
      // same tick.
      e.sample = EventSampleFromTick(P(), e.tick);
      AppendEvent(P().store, track, e);
    }
  }

  // --- Random arguments -------------------------------------------------------

  uint32_t RandomSample(Rng& rng) {
    // Positions go up to 48 quarters, past the end of the original material, so commands also meet
    // empty time.
    const uint32_t tick = rng.Below(48 * Q());
    // The offset of 0 to 199 samples moves the position off the exact tick. At 44.1 kHz, 480 ticks
    // and 120 BPM a tick is about 46 samples, so it can cross several ticks; at 96 kHz and 96
    // ticks a tick is 500 samples, so it mostly lands inside one.
    return EventSampleFromTick(P(), tick) + rng.Below(200);
  }
  void RandomRange(Rng& rng, uint32_t& start, uint32_t& end) {
    start = RandomSample(rng);
    // The range is never empty: end is at least start + 1. Its greatest length is the sample
    // position of tick 12 quarters on the current map, so it varies with earlier tempo commands.
    end = start + 1 + rng.Below(EventSampleFromTick(P(), 12 * Q()));
  }
  // Steps of a thousandth from 40.000 to 239.999 BPM.
  double RandomTempo(Rng& rng) { return 40.0 + rng.Below(200000) * 0.001; }
  Meter RandomMeter(Rng& rng) {
    static constexpr uint32_t kDens[] = {2, 4, 8, 16};
    // Numerators 1 to 7 over 2, 4, 8 or 16. The braces fix the order of the two draws.
    return Meter{1 + rng.Below(7), kDens[rng.Below(4)]};
  }
  static std::string MeterText(Meter m) { return std::to_string(m.numerator) + "/" + std::to_string(m.denominator); }

  // Makes a random note of a random material track the active note; in
  // select mode a few more notes of the track are selected with it.
  bool PickNotes(Rng& rng, std::ostringstream& os) {
    Plugin& p = P();
    // Looks at every row in use and not only at the tracks filled by Reset, since pastes and moves
    // may have put notes further down.
    std::vector<int32_t> tracks;
    for (int32_t k = 0; k < kRowsUsed; ++k)
      if (p.store.tracks[k].count > 0) tracks.push_back(k);
    if (tracks.empty()) return false;
    const int32_t track = tracks[rng.Below(static_cast<uint32_t>(tracks.size()))];
    EventArray& a = p.store.tracks[track];
    std::vector<int32_t> ons;
    for (uint32_t i = 0; i < a.count; ++i)
      if (IsNoteOn(a.events[i])) ons.push_back(static_cast<int32_t>(i));
    // A track can hold controllers alone. Nothing has been marked at this point, so the caller can
    // leave without cleaning up.
    if (ons.empty()) return false;
    const bool select = rng.Coin();
    const int32_t on = ons[rng.Below(static_cast<uint32_t>(ons.size()))];
    os << " track " << track << " note@" << a.events[on].tick << (select ? " select" : "");
    // Flags the note-on and its note-off alike, so that both halves of the note carry the same
    // mark.
    auto mark = [&](int32_t i, uint8_t flag) {
      a.events[i].flags = flag;
      const int32_t off = FindNoteOff(a, i);
      if (off != kNoIndex) a.events[off].flags = flag;
    };
    if (select) {
      for (int32_t i : ons)
        if (rng.Below(3) == 0) mark(i, kFlagSelected);
    }
    // Has to come after the random selection: that loop may have flagged this very note as
    // selected, and the active mark must win.
    mark(on, kFlagActiveNote);
    // The active note holds copies of indices, samples and velocities, so it describes the track
    // only as long as the events do not change. That is why it is set up afresh for each command
    // and dropped afterwards.
    ActiveNote& n = p.edit.activeNote;
    const int32_t off = FindNoteOff(a, on);
    n.track = track;
    n.onIndex = on;
    n.onSample = static_cast<int32_t>(a.events[on].sample);
    n.onVelocity = a.events[on].data2;
    n.offIndex = off;
    n.offSample = off == kNoIndex ? 0 : static_cast<int32_t>(a.events[off].sample);
    n.offVelocity = off == kNoIndex ? 0 : a.events[off].data2;
    n.note = a.events[on].data1;
    p.edit.selectMode = select;
    p.edit.selectionRow = track;
    p.store.currentRow = track;
    return true;
  }

  // The note marks go after a note edit; the range marks (the clipboard) stay.
  void DropNoteMarks() {
    Plugin& p = P();
    // After an edit the indices in the active note may point at other events, so a later step must
    // not find them.
    p.edit.selectMode = false;
    p.edit.activeNote = ActiveNote{};
    for (int32_t k = 0; k < kTrackCount; ++k) {
      EventArray& a = p.store.tracks[k];
      // Only these two flag values are reset. Clearing every flag would also wipe the range marks
      // that a later paste without a copy of its own depends on.
      for (uint32_t i = 0; i < a.count; ++i)
        if (a.events[i].flags == kFlagActiveNote || a.events[i].flags == kFlagSelected) a.events[i].flags = kFlagNone;
    }
  }

  // The span DeleteMeasures removes: the current measure's start and count
  // times its length, in ticks.
  void MeasureSpan(uint32_t count, uint64_t& from, uint64_t& to) {
    // Works on a copy of the cursor. It must run before the measures are deleted, since it reads
    // the very map that the deletion changes.
    TempoCursor c = P().time.cursor;
    uint32_t t = 0;
    CurrentMeasureStartTick(P(), t, c);
    SeekByTick(P().time, t, c);
    // The length comes from the meter at the measure's start. At 480 ticks, a 3/4 measure at tick
    // 3840 is 3 * 480 = 1440 long, so a count of 2 gives the span 3840 to 6720, with 6720 itself
    // outside.
    const uint32_t length = FloorTol(static_cast<double>(c.numerator) * c.ticksPerBeat);
    from = t;
    to = t + static_cast<uint64_t>(count) * length;
  }

  // Position, range, row and marks are drawn for every step, even when the chosen command does not
  // use them. The command is then run, and the returned step says what it had to preserve.
  Step RunRandomCommand(Rng& rng) {
    Plugin& p = P();
    Step s;
    std::ostringstream os;
    p.host.nowPosition = RandomSample(rng);
    os << "now " << p.host.nowPosition << " ";
    uint32_t start = 0, end = 0;
    RandomRange(rng, start, end);
    const int32_t row = static_cast<int32_t>(rng.Below(kMaterialTracks));
    // Now and then some tracks are marked for multi-track operations.
    bool anyMarked = false;
    // Marks last for one step only; without this reset, marks from an earlier step would widen
    // later commands.
    for (int32_t k = 0; k < kTrackCount; ++k) p.store.settings.trackMarked[k] = 0;
    // Each of the four rows is marked by a coin toss, so one time in sixteen none is. anyMarked
    // records the real outcome, as the expected span of DeleteMeasures depends on it.
    if (rng.Below(6) == 0) {
      for (int32_t k = 0; k < kTargetRows; ++k) {
        p.store.settings.trackMarked[k] = rng.Coin() ? 1 : 0;
        anyMarked = anyMarked || p.store.settings.trackMarked[k] != 0;
      }
      if (anyMarked) {
        os << "marked";
        for (int32_t k = 0; k < kTargetRows; ++k)
          if (p.store.settings.trackMarked[k] != 0) os << " " << k;
        os << " ";
      }
    }
    auto markedTracks = [&] {
      std::vector<int32_t> tracks;
      for (int32_t k = 0; k < kTrackCount; ++k)
        if (p.store.settings.trackMarked[k] != 0) tracks.push_back(k);
      return tracks;
    };
    // Kinds 0 to 34 have their own cases and 35 falls to the default. A new command needs this
    // bound raised, which also changes what every seed does.
    const uint32_t kind = rng.Below(36);
    switch (kind) {
      case 0: {
        const double tempo = RandomTempo(rng);
        os << "SetTempoAtNearestBeat " << tempo;
        SetTempoAtNearestBeat(p, tempo);
        s.keeps = Keeps::kTicks;
        break;
      }
      case 1: {
        const double tempo = RandomTempo(rng);
        os << "AdjustSectionTempo " << tempo;
        AdjustSectionTempo(p, tempo);
        s.keeps = Keeps::kTicks;
        break;
      }
      case 2: {
        const double tempo = RandomTempo(rng);
        os << "SetTempoWithinRange " << start << ".." << end << " " << tempo;
        SetTempoWithinRange(p, start, end, tempo);
        s.keeps = Keeps::kTicks;
        break;
      }
      case 3: {
        const double tempo = RandomTempo(rng);
        os << "SweepTempoWithinRange " << start << ".." << end << " " << tempo;
        SweepTempoWithinRange(p, start, end, tempo);
        s.keeps = Keeps::kTicks;
        break;
      }
      case 4:
        os << "ClearTempoEntriesInRange " << start << ".." << end;
        ClearTempoEntriesInRange(p, start, end, true);
        s.keeps = Keeps::kTicks;
        break;
      case 5: {
        const double tempo = RandomTempo(rng);
        os << "AdjustTempoEntriesInRange " << start << ".." << end << " " << tempo;
        AdjustTempoEntriesInRange(p, start, end, tempo);
        s.keeps = Keeps::kTicks;
        break;
      }
      case 6:
        os << "AverageTempoEntriesInRange " << start << ".." << end;
        AverageTempoEntriesInRange(p, start, end);
        s.keeps = Keeps::kTicks;
        break;
      case 7: {
        const double tempo = RandomTempo(rng);
        os << "SetDefaultTempo " << tempo;
        SetDefaultTempo(p, tempo);
        s.keeps = Keeps::kTicks;
        break;
      }
      case 8: {
        const int32_t delta = rng.Between(-16, 15);
        os << "NudgeTempo " << delta;
        NudgeTempo(p, delta, 0);
        s.keeps = Keeps::kTicks;
        break;
      }
      case 9: {
        const Meter m = RandomMeter(rng);
        os << "SetDefaultMeter " << MeterText(m);
        SetDefaultMeter(p, m);
        s.keeps = Keeps::kTicks;
        break;
      }
      case 10:
      case 11: {
        const Meter m = RandomMeter(rng);
        os << "SetMeterAtCurrentMeasure " << MeterText(m);
        SetMeterAtCurrentMeasure(p, m);
        s.keeps = Keeps::kTicks;
        break;
      }
      case 12:
        os << "ClearMeterEntriesInRange " << start << ".." << end;
        ClearMeterEntriesInRange(p, start, end);
        s.keeps = Keeps::kTicks;
        break;
      case 13:
        os << "RemoveTempoMeterEntriesInRange " << start << ".." << end;
        RemoveTempoMeterEntriesInRange(p, start, end, true);
        s.keeps = Keeps::kTicks;
        break;
      case 14: {
        // The re-barring of 4/4 to 3/4 deletes the removed beats' material.
        const Meter m = RandomMeter(rng);
        os << "SetMeterWithinRange " << start << ".." << end << " " << MeterText(m);
        SetMeterWithinRange(p, start, end, m);
        s.keeps = Keeps::kNothingChecked;
        break;
      }
      case 15:
      case 16: {
        const uint32_t count = 1 + rng.Below(3);
        const bool after = kind == 16;
        os << (after ? "InsertMeasuresAfter " : "InsertMeasuresBefore ") << count;
        if (after)
          InsertMeasuresAfter(p, count);
        else
          InsertMeasuresBefore(p, count);
        s.keeps = Keeps::kEvents;
        break;
      }
      case 17: {
        const uint32_t count = 1 + rng.Below(2);
        os << "DeleteMeasures " << count;
        s.keeps = Keeps::kOutsideSpan;
        s.spanInTicks = true;
        // Measured ahead of the call, for afterwards the current measure and its meter may be
        // different ones.
        MeasureSpan(count, s.spanFrom, s.spanTo);
        // Any marked track limits the expected deletion to the marked ones; with no marks, all
        // tracks are expected to lose the span.
        if (anyMarked) {
          s.spanTracks = markedTracks();
        } else {
          for (int32_t k = 0; k < kTrackCount; ++k) s.spanTracks.push_back(k);
        }
        DeleteMeasures(p, count);
        break;
      }
      case 18:
      case 19:
      case 20:
      case 21:
      case 22:
      case 23:
      case 24: {
        // Leaving here keeps the step at kNothingChecked and skips DropNoteMarks, which is fine
        // because PickNotes sets no marks before it returns false.
        if (!PickNotes(rng, os)) {
          os << " (no notes)";
          break;
        }
        s.keeps = Keeps::kControllers;
        switch (kind) {
          case 18: {
            const uint32_t amount = rng.Below(EventSampleFromTick(p, 2 * Q()));
            const bool earlier = rng.Coin();
            const int32_t pitch = rng.Between(-3, 3);
            int32_t rowDelta = rng.Between(-1, 1);
            // Keeps the active note inside rows 0 to 7: from track 7 a delta of 1 would reach 8,
            // so it becomes 0. CheckState reports events on any track beyond the rows in use.
            if (p.edit.activeNote.track + rowDelta < 0 || p.edit.activeNote.track + rowDelta >= kRowsUsed) rowDelta = 0;
            const bool copy = rng.Coin();
            os << " MoveNotes " << amount << (earlier ? " earlier" : " later") << " pitch " << pitch << " row "
               << rowDelta << (copy ? " copy" : "");
            MoveNotes(p, amount, earlier, pitch, rowDelta, copy);
            break;
          }
          case 19: {
            const int32_t delta = rng.Between(-4, 4);
            os << " TransposeNotes " << delta;
            TransposeNotes(p, delta);
            break;
          }
          case 20: {
            const bool ticks = rng.Coin();
            // The unit decides the bound, so that both kinds of shift stay below about two
            // quarters: a tick count in one case, the sample position of that tick in the other.
            const uint32_t amount = ticks ? rng.Below(2 * Q()) : rng.Below(EventSampleFromTick(p, 2 * Q()));
            const bool earlier = rng.Coin();
            const bool ends = rng.Coin();
            os << (ends ? " ShiftNoteEnds " : " ShiftNoteStarts ") << amount << (ticks ? " ticks" : " samples")
               << (earlier ? " earlier/shorter" : " later/longer");
            const TimeUnit unit = ticks ? TimeUnit::kTicks : TimeUnit::kSamples;
            if (ends)
              ShiftNoteEnds(p, amount, earlier, unit);
            else
              ShiftNoteStarts(p, amount, earlier, unit);
            break;
          }
          case 21: {
            static constexpr int32_t kLeans[] = {50, 70, 30};
            const int32_t lean = kLeans[rng.Below(3)];
            const bool entire = rng.Coin();
            p.edit.gridNote = 1 + static_cast<int32_t>(rng.Below(21));
            os << " QuantizeNotes grid " << p.edit.gridNote << " lean " << lean << (entire ? " entire" : " start");
            QuantizeNotes(p, lean, entire, SnapToGridTicks);
            break;
          }
          case 22: {
            p.edit.gridNote = 1 + static_cast<int32_t>(rng.Below(21));
            const int32_t percent = static_cast<int32_t>(rng.Below(201));
            if (rng.Coin()) {
              os << " DurationToGrid " << p.edit.gridNote;
              DurationToGrid(p);
            } else {
              os << " ScaleDurations " << percent;
              ScaleDurations(p, percent);
            }
            break;
          }
          case 23: {
            const ActiveNote& n = p.edit.activeNote;
            // Setting a single start or end needs one active note with a known note-off. With a
            // selection, or when the note-off is missing, the step deletes instead.
            if (p.edit.selectMode || n.offIndex == kNoIndex) {
              os << " DeleteNotes";
              DeleteNotes(p);
              break;
            }
            const uint32_t on = static_cast<uint32_t>(n.onSample), off = static_cast<uint32_t>(n.offSample);
            if (rng.Coin()) {
              // From half the note's start up to and including its end: with on 1000 and off 1500
              // this gives 500 to 1500, so the note can grow to the left or shrink to no length.
              const uint32_t at = on / 2 + rng.Below(off - on / 2 + 1);
              os << " SetNoteStart " << at;
              SetNoteStart(p, std::min(at, off));
            } else {
              // From the note-on itself to 49999 samples past the old end, so the request can
              // collapse the note or run into a following note of the same number.
              const uint32_t at = on + rng.Below(off - on + 50000);
              os << " SetNoteEnd " << at;
              SetNoteEnd(p, at);
            }
            break;
          }
          case 24: {
            const bool noteOff = rng.Coin();
            const int32_t mode = static_cast<int32_t>(rng.Below(3));
            // Reaches well outside the MIDI range of 0 to 127 on both sides, so the command also
            // has to cope with results that do not fit a velocity.
            const int32_t value = rng.Between(-130, 200);
            os << " ChangeVelocity " << (noteOff ? "off " : "on ") << mode << " " << value;
            ChangeVelocity(p, noteOff, value, mode);
            break;
          }
        }
        // Done after each of the note edits, before the state is checked, so that no stale active
        // note or selection reaches the next step.
        DropNoteMarks();
        break;
      }
      case 25: {
        static constexpr int32_t kLeans[] = {50, 70, 30};
        const int32_t lean = kLeans[rng.Below(3)];
        const bool entire = rng.Coin();
        p.edit.gridNote = 1 + static_cast<int32_t>(rng.Below(21));
        os << "QuantizeRange row " << row << " " << start << ".." << end << " grid " << p.edit.gridNote << " lean "
           << lean << (entire ? " entire" : " start");
        QuantizeRange(p, row, start, end, lean, entire, SnapToGridTicks);
        s.keeps = Keeps::kControllers;
        break;
      }
      case 26: {
        const bool entire = rng.Coin();
        // The host counter is set from the seeded generator, so it does not depend on the clock
        // and a failing step can be run again with the same value.
        tp_.host.counterValue = rng.Next();
        os << "HumanizeRange row " << row << " " << start << ".." << end << " counter " << tp_.host.counterValue
           << (entire ? " entire" : " start");
        HumanizeRange(p, row, start, end, entire);
        s.keeps = Keeps::kControllers;
        break;
      }
      case 27: {
        p.edit.gridNote = 1 + static_cast<int32_t>(rng.Below(21));
        const int32_t mode = static_cast<int32_t>(rng.Below(2));
        const int32_t percent = static_cast<int32_t>(rng.Below(201));
        os << "DurationRange row " << row << " " << start << ".." << end << " mode " << mode << " grid "
           << p.edit.gridNote << " percent " << percent;
        DurationRange(p, row, start, end, mode, percent);
        s.keeps = Keeps::kControllers;
        break;
      }
      case 28: {
        const int32_t semitones = rng.Between(-5, 5);
        os << "TransposeRange row " << row << " " << start << ".." << end << " " << semitones;
        TransposeRange(p, row, start, end, semitones);
        s.keeps = Keeps::kControllers;
        break;
      }
      case 29: {
        const bool noteOff = rng.Coin();
        if (rng.Coin()) {
          tp_.host.counterValue = rng.Next();
          os << "RandomizeVelocityRange row " << row << " " << start << ".." << end;
          RandomizeVelocityRange(p, row, start, end, noteOff);
        } else {
          const int32_t mode = static_cast<int32_t>(rng.Below(3));
          const int32_t value = rng.Between(-130, 200);
          os << "VelocityRange row " << row << " " << start << ".." << end << " " << mode << " " << value;
          VelocityRange(p, row, start, end, noteOff, value, mode);
        }
        s.keeps = Keeps::kControllers;
        break;
      }
      case 30:
      case 31:
      case 32: {
        const int32_t target = static_cast<int32_t>(rng.Below(kTargetRows));
        const uint32_t at = RandomSample(rng);
        const bool replace = rng.Below(3) == 0;
        // Kind 30 copies a fresh range and then pastes it. Kind 31 only pastes, using whatever
        // range marks earlier steps have left, possibly none.
        if (kind == 30) {
          os << "CopyRange row " << row << " " << start << ".." << end << " ";
          CopyRange(p, row, start, end);
        }
        if (kind == 32) {
          os << "MoveRange row " << row << " " << start << ".." << end << " to row " << target << " at " << at
             << (replace ? " replace" : "");
          MoveRange(p, row, start, end, target, at, false, replace);
          // A move may carry controllers to another track, so only the total over all tracks can
          // be compared. With replace, events at the target may go too, and no count is expected.
          s.keeps = replace ? Keeps::kNothingChecked : Keeps::kControllerCount;
        } else {
          os << "PasteRange to row " << target << " at " << at << (replace ? " replace" : "");
          PasteRange(p, target, at, {.copy = true, .moveRange = rng.Coin(), .replace = replace});
          s.keeps = replace ? Keeps::kNothingChecked : Keeps::kControllersAdded;
        }
        break;
      }
      case 33:
      case 34: {
        const bool allRows = rng.Coin();
        // These two commands get their row and range from the current row and the view, not from
        // arguments, so both must be set before the call.
        p.store.currentRow = row;
        p.view.range.start = start;
        p.view.range.end = end;
        s.keeps = Keeps::kOutsideSpan;
        s.spanFrom = start;
        s.spanTo = end;
        // The order of the tests is the expected rule: all rows first, then the marked tracks if
        // this row is one of them, else this row alone. Unlike for DeleteMeasures, marks on other
        // rows alone have no effect.
        if (allRows) {
          for (int32_t k = 0; k < kTrackCount; ++k) s.spanTracks.push_back(k);
        } else if (p.store.settings.trackMarked[row] != 0) {
          s.spanTracks = markedTracks();
        } else {
          s.spanTracks.push_back(row);
        }
        if (kind == 33) {
          const bool closeGap = rng.Coin();
          os << "DeleteMarkedRange row " << row << " " << start << ".." << end << (allRows ? " all" : "")
             << (closeGap ? " close" : "");
          DeleteMarkedRange(p, {.allRows = allRows, .closeGap = closeGap});
        } else {
          os << "DeleteControllerRange row " << row << " " << start << ".." << end << (allRows ? " all" : "");
          DeleteControllerRange(p, allRows);
        }
        break;
      }
      // Two commands in one step: the measure is deleted right after its meter changed, and the
      // state is checked only once both are done.
      default: {
        const Meter m = RandomMeter(rng);
        os << "SetMeterAtCurrentMeasure " << MeterText(m) << " then DeleteMeasures 1";
        SetMeterAtCurrentMeasure(p, m);
        DeleteMeasures(p, 1);
        s.keeps = Keeps::kNothingChecked;
        break;
      }
    }
    s.text = os.str();
    // The test host's recordings are not examined here, so they are emptied and do not pile up
    // over the steps.
    tp_.host.calls.clear();
    tp_.host.undoLabels.clear();
    tp_.host.boxes.clear();
    return s;
  }

  // --- Checks -----------------------------------------------------------------

  // Only the tracks of the rows in use ever hold events (CheckState
  // makes sure of it).
  std::vector<TrackShot> Shots() {
    std::vector<TrackShot> shots(kRowsUsed);
    for (int32_t k = 0; k < kRowsUsed; ++k) {
      const EventArray& a = P().store.tracks[k];
      TrackShot& shot = shots[static_cast<size_t>(k)];
      shot.all.reserve(a.count);
      shot.identities.reserve(a.count);
      for (uint32_t i = 0; i < a.count; ++i) {
        const SeqEvent& e = a.events[i];
        shot.all.push_back(static_cast<uint64_t>(e.tick) << 32 | Identity(e));
        shot.identities.push_back(Identity(e));
        // Notes stay out of the controller lists, because note edits may change them freely while
        // everything else must stay put.
        if (IsNoteOn(e) || IsNoteOff(e)) continue;
        shot.cc.push_back(static_cast<uint64_t>(e.sample) << 32 | e.tick);
        shot.ccIdentity.push_back(Identity(e));
      }
    }
    return shots;
  }

  // Returns the first problem found, or an empty string. The map is checked before the tracks,
  // since the tick check of the events relies on it.
  std::string CheckState() {
    Plugin& p = P();
    std::ostringstream os;
    if (p.host.undoSuppression != 0) return "undo suppression left on";
    const TempoMap& map = p.time.map;
    if (map.rows[0].startTick != 0 || map.rows[0].startSample != 0) return "row 0 does not start at 0";
    for (uint32_t i = 1; i < kTempoMapRows && !IsEndRow(map.rows[i]); ++i) {
      const TempoEntry& e = map.rows[i];
      const TempoEntry& before = map.rows[i - 1];
      // Equal positions fail as well: two rows on one tick or one sample would leave a segment
      // without length.
      if (e.startTick <= before.startTick || e.startSample <= before.startSample) {
        os << "row " << i << " (tick " << e.startTick << ", sample " << e.startSample << ") not after row " << i - 1
           << " (tick " << before.startTick << ", sample " << before.startSample << ")";
        return os.str();
      }
      // A row that only changes the tempo may stand anywhere, even inside a beat. Only a change of
      // numerator or denominator has to start a bar.
      const bool meterChange = e.numerator != before.numerator || e.denominator != before.denominator;
      if (meterChange && (e.beat != 0 || e.tickInBeat != 0)) {
        os << "meter change " << e.numerator << "/" << e.denominator << " at row " << i << " tick " << e.startTick
           << " inside measure " << e.measure << " (beat " << e.beat << ", tick " << e.tickInBeat << ")";
        return os.str();
      }
    }
    for (int32_t k = 0; k < kTrackCount; ++k) {
      const EventArray& a = p.store.tracks[k];
      // Skips tracks without an event array and empty ones that begin with the end marker. An
      // empty track whose first entry is something else goes on to the checks below.
      if (a.events == nullptr || (a.count == 0 && IsEndMarker(a.events[0]))) continue;
      if (k >= kRowsUsed) return "track " + std::to_string(k) + " outside the rows in use holds events";
      // The marker lies one past the counted events, so the array must have room for count + 1
      // entries.
      if (!IsEndMarker(a.events[a.count])) return "track " + std::to_string(k) + " has no end marker after its events";
      // For each note number, the index of the note-on still sounding, or -1. The index is kept
      // instead of a flag so that the message can name where the note began.
      int32_t open[128];
      std::fill(open, open + 128, -1);
      for (uint32_t i = 0; i < a.count; ++i) {
        const SeqEvent& e = a.events[i];
        if (IsEndMarker(e)) return "track " + std::to_string(k) + " has an end marker inside";
        // Several events may share a sample; only a step backwards is an error.
        if (i > 0 && e.sample < a.events[i - 1].sample) {
          os << "track " << k << " unsorted at " << i << ": sample " << e.sample << " after " << a.events[i - 1].sample;
          return os.str();
        }
        // Converted anew on the current map. A command that changes the map but leaves an event's
        // sample or tick as it was is caught here, even if the track is still sorted.
        const uint32_t tick = EventTickFromSample(p, e.sample);
        if (tick != e.tick) {
          os << "track " << k << " event " << i << " (status " << std::hex << int(e.status) << std::dec << " note "
             << int(e.data1) << ") at sample " << e.sample << " carries tick " << e.tick << ", the sample's is "
             << tick;
          return os.str();
        }
        const int n = e.data1 & 0x7F;
        if (IsNoteOn(e)) {
          if (open[n] >= 0) {
            os << "track " << k << " note " << n << " struck again at " << e.sample << " while the note-on at "
               << a.events[open[n]].sample << " has no note-off";
            return os.str();
          }
          open[n] = static_cast<int32_t>(i);
        } else if (IsNoteOff(e)) {
          if (open[n] < 0) {
            os << "track " << k << " note-off " << n << " at " << e.sample << " without a note-on";
            return os.str();
          }
          open[n] = -1;
        }
      }
      // Whatever is still open after the last event would sound on without end.
      for (int n = 0; n < 128; ++n) {
        if (open[n] >= 0) {
          os << "track " << k << " note " << n << " at sample " << a.events[open[n]].sample << " has no note-off";
          return os.str();
        }
      }
    }
    return {};
  }

  std::string CheckKept(const Step& s, const std::vector<TrackShot>& before, const std::vector<TrackShot>& after) {
    std::ostringstream os;
    // Totals of the non-note events after (a) and before (b) the command, summed over the tracks
    // for the check below the loop.
    size_t a = 0, b = 0;
    for (int32_t k = 0; k < kRowsUsed; ++k) {
      const TrackShot& x = before[static_cast<size_t>(k)];
      const TrackShot& y = after[static_cast<size_t>(k)];
      const std::string track = "track " + std::to_string(k);
      a += y.cc.size();
      b += x.cc.size();
      switch (s.keeps) {
        case Keeps::kTicks:
          // Compared in array order, so even two events of the same tick that changed places count
          // as a difference.
          if (y.all != x.all) return track + " changed its events or their ticks";
          break;
        case Keeps::kEvents: {
          // Sorted copies compare the content regardless of order: the events may move in time,
          // but none may vanish, appear twice or change its bytes.
          std::vector<uint32_t> was = x.identities, is = y.identities;
          std::sort(was.begin(), was.end());
          std::sort(is.begin(), is.end());
          if (is != was) return track + " lost or gained events";
          break;
        }
        case Keeps::kControllers:
          // Sample, tick, content and order must all be the same, so a note edit that merely
          // shifts a controller fails too.
          if (y.cc != x.cc || y.ccIdentity != x.ccIdentity) return track + " changed its non-note events";
          break;
        case Keeps::kControllerCount:
          break;
        case Keeps::kControllersAdded:
          if (y.cc.size() < x.cc.size()) return track + " lost non-note events";
          break;
        case Keeps::kOutsideSpan: {
          const bool inSpan = std::find(s.spanTracks.begin(), s.spanTracks.end(), k) != s.spanTracks.end();
          size_t kept = 0;
          for (uint64_t c : x.cc) {
            // Unpacks the value built in Shots: the tick is the lower half, the sample the upper
            // half.
            const uint64_t at = s.spanInTicks ? (c & 0xFFFFFFFFu) : (c >> 32);
            // The end differs by unit. For ticks 3840 to 6720 an event at 6720 must survive, while
            // for samples 1000 to 2000 an event at 2000 must be gone.
            const bool inside = s.spanInTicks ? (at >= s.spanFrom && at < s.spanTo) : (at >= s.spanFrom && at <= s.spanTo);
            if (!(inSpan && inside)) ++kept;
          }
          // The count has to match exactly, so events left inside the span fail just as events
          // lost outside it. Positions are not compared, because closing the gap moves the later
          // ones.
          if (y.cc.size() != kept) {
            os << track << " kept " << y.cc.size() << " non-note events, " << kept << " lie outside the span";
            return os.str();
          }
          break;
        }
        case Keeps::kNothingChecked:
          break;
      }
    }
    // Can only be judged after the loop, when every track has been added to both totals.
    if (s.keeps == Keeps::kControllerCount && a != b) {
      os << b << " non-note events before the move, " << a << " after";
      return os.str();
    }
    return {};
  }

  Config config_;
  TestPlugin tp_;
};

// GoogleTest finds this by its name and uses it to print the parameter, so a failure shows the
// configuration's name.
void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

class RandomEditSequences : public ::testing::TestWithParam<Config> {};

TEST_P(RandomEditSequences, KeepEveryInvariantAfterEveryStep) {
  // One plugin serves all seeds of a configuration; Run resets it at the start of each sequence.
  Sequencer sequencer(GetParam());
  ASSERT_TRUE(sequencer.Start());
  uint32_t failed = 0;
  for (uint64_t seed = 1; seed <= kSequencesPerConfig; ++seed) {
    const std::string problem = sequencer.Run(seed);
    if (problem.empty()) continue;
    // Every failing sequence is counted, but only the first five are written out, so one fault
    // that hits many seeds does not flood the log.
    if (++failed <= 5) ADD_FAILURE() << problem;
  }
  EXPECT_EQ(failed, 0u) << "of " << kSequencesPerConfig << " sequences";
}

// GoogleTest allows no dots or slashes in these names, so "44.1k/480" becomes "44_1k_480". The
// results must stay distinct, as duplicate names are rejected.
INSTANTIATE_TEST_SUITE_P(Configs, RandomEditSequences, ::testing::ValuesIn(kConfigs), [](const auto& info) {
  std::string name = info.param.name;
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '.' || c == '/'; }, '_');
  return name;
});

}  // namespace
