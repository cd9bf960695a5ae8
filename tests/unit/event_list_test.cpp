// Sorting, note-pair repair and the range operations on one track.
// Tracks are written as short event lists; expected lists are worked out by
// hand from the rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/store_edits.h"
#include "model/event_list.h"
#include "test_plugin.h"
#include "timebase/tempo_map.h"
#include "timebase_test_util.h"

namespace {

// Short event lists go into a track of a started plug-in, one operation from the event list code
// runs on it, and the track is read back for comparison with a hand-written list. The fixture does
// the writing and reading, and each read also checks the end marker behind the last event.
// Note-pair repair and range deletion run as tables of cases through one test body each. The
// single tests around them cover what the tables leave out, such as ticks, array growth, track
// lookup and the shared tempo cursor.
struct Ev {
  uint32_t sample;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  uint8_t flags = 0;
  uint32_t tick = 0;
};
// Ticks take no part in equality, so expected lists can leave them at 0. A test that cares about a
// tick has to check that field on its own.
bool operator==(const Ev& a, const Ev& b) {
  return a.sample == b.sample && a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 && a.flags == b.flags;
}
// The bytes are cast to int because a stream would print a uint8_t as a character. The status is
// in hex, and std::dec switches back before the data bytes.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.sample << " " << std::hex << int(e.status) << std::dec << " " << int(e.data1) << " "
            << int(e.data2) << " f" << int(e.flags) << "}";
}

Ev On(uint32_t s, uint8_t note, uint8_t vel = 100, uint8_t flags = 0) { return {s, 0x90, note, vel, flags}; }
Ev Off(uint32_t s, uint8_t note, uint8_t vel = 64, uint8_t flags = 0) { return {s, 0x80, note, vel, flags}; }
Ev Cc(uint32_t s, uint8_t number, uint8_t value = 0) { return {s, 0xB0, number, value}; }

class Track : public ::testing::Test {
 protected:
  void SetUp() override { tp.Init(); }
  // Replaces the track's contents but not its array, so capacity gained by an earlier write stays.
  // The marker goes into slot 0 first, which leaves a valid empty track when the list is empty.
  // The events are appended as given, in any order, since unsorted input is what several tests
  // need.
  void Write(const std::vector<Ev>& events, int32_t track = 0) {
    EventArray& a = p.store.tracks[track];
    a.count = 0;
    a.events[0] = kEndMarker;
    for (const Ev& e : events) {
      ASSERT_EQ(AppendEvent(p.store, track, SeqEvent{kEventKind, e.sample, e.tick, e.status, e.data1, e.data2, e.flags}), 0);
    }
  }
  // The marker check is an EXPECT because ASSERT macros can't be used in a function that returns a
  // value. Ticks are copied too, for the tests that look at them.
  std::vector<Ev> Read(int32_t track = 0) {
    const EventArray& a = p.store.tracks[track];
    std::vector<Ev> out;
    for (uint32_t i = 0; i < a.count; ++i) {
      const SeqEvent& e = a.events[i];
      out.push_back({e.sample, e.status, e.data1, e.data2, e.flags, e.tick});
    }
    EXPECT_TRUE(IsEndMarker(a.events[a.count])) << "end marker after " << a.count << " events";
    return out;
  }
  TestPlugin tp;
  Plugin& p = tp.p;
};

// The rule as written: walk the events keeping the largest sample seen; an
// event below it is taken out and put in front of the first earlier event
// with a larger sample.
std::vector<SeqEvent> InsertionSorted(std::vector<SeqEvent> v) {
  // With samples 100, 50, 100 the 50 is below the largest, 100, and moves to the front; the second
  // 100 equals the largest and stays.
  uint32_t largest = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].sample >= largest) {
      largest = v[i].sample;
      continue;
    }
    const SeqEvent e = v[i];
    // The scan needs no bound: the event that set the largest sample lies before i and is above e,
    // so j stops short of i. Passing over equal samples puts e behind them, which keeps the order
    // stable.
    size_t j = 0;
    while (v[j].sample <= e.sample) ++j;
    // Since j is below i, the erase doesn't move position j. Slot i then holds an event already
    // visited, so the loop can go on to i + 1.
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(j), e);
  }
  return v;
}

// The controller numbers record the written order, so two events with equal samples that changed
// places would show up.
TEST_F(Track, SortIsStable) {
  Write({Cc(100, 1), Cc(50, 2), Cc(100, 3), Cc(50, 4), Cc(0, 5)});
  SortTrack(p, 0);
  EXPECT_EQ(Read(), (std::vector<Ev>{Cc(0, 5), Cc(50, 2), Cc(50, 4), Cc(100, 1), Cc(100, 3)}));
}

TEST_F(Track, SortMatchesTheInsertionRuleOnMixedInput) {
  std::mt19937 rng(7);
  // Each shape is a sorted run followed by random events. With no sorted run s stays 0, so the
  // 2000 shuffled events share the samples 0 to 9 and nearly all of them are ties.
  const struct {
    const char* name;
    int sorted, tail;
  } shapes[] = {{"appended tail", 3000, 400}, {"all shuffled", 0, 2000}, {"one late event", 2000, 1}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::vector<SeqEvent> v;
    uint32_t s = 0;
    for (int i = 0; i < shape.sorted; ++i) {
      s += rng() % 3;  // many equal samples
      v.push_back(SeqEvent{kEventKind, s, static_cast<uint32_t>(i), 0xB0, 1, 0, 0});
    }
    for (int i = 0; i < shape.tail; ++i) {
      // Ticks from 100000 up can't meet those of the sorted run, which end below 3000. Each event
      // is therefore unique, and the byte comparison below detects swapped ties.
      v.push_back(SeqEvent{kEventKind, static_cast<uint32_t>(rng() % (s + 10)), static_cast<uint32_t>(100000 + i), 0xB0, 1, 0, 0});
    }
    EventArray& a = p.store.tracks[3];
    a.count = 0;
    for (const SeqEvent& e : v) ASSERT_EQ(AppendEvent(p.store, 3, e), 0);
    SortTrack(p, 3);
    const std::vector<SeqEvent> want = InsertionSorted(v);
    ASSERT_EQ(a.count, want.size());
    bool same = true;
    // Gathered into one flag so that a wrong order gives one failure rather than thousands.
    for (size_t i = 0; i < want.size(); ++i) same = same && std::memcmp(&a.events[i], &want[i], sizeof(SeqEvent)) == 0;
    EXPECT_TRUE(same);
    EXPECT_TRUE(IsEndMarker(a.events[a.count]));
  }
}

TEST_F(Track, MinusOneMeansTheCurrentRowsTrack) {
  Write({Cc(9, 1), Cc(3, 2)}, 7);
  // Row and track numbers differ on purpose: taking the row number 2 for the track would leave
  // track 7 unsorted.
  p.store.rowOrder[2] = 7;
  p.store.currentRow = 2;
  SortTrack(p, kCurrentRowTrack);
  EXPECT_EQ(Read(7), (std::vector<Ev>{Cc(3, 2), Cc(9, 1)}));
  p.store.currentRow = kNoRow;
  Write({Cc(9, 1), Cc(3, 2)}, 7);
  SortTrack(p, kCurrentRowTrack);  // no current row: nothing
  EXPECT_EQ(Read(7), (std::vector<Ev>{Cc(9, 1), Cc(3, 2)}));
  EXPECT_EQ(ResolveTrack(p.store, 128), -1);
}

struct RepairCase {
  const char* name;
  std::vector<Ev> in;
  std::vector<Ev> out;
};

// Deriving from Track as well as the parameter interface gives the table cases the same Write and
// Read helpers.
class Repair : public Track, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(Repair, Pairs) {
  Write(GetParam().in);
  RepairNotePairs(p, 0);
  EXPECT_EQ(Read(), GetParam().out);
}

// A doubled or re-struck note-on leaves one note-off to be swallowed. In DoubledNoteOn the one at
// 2000 goes and 2500 closes the note; in ReStruckChordAfterAController both at 3000 go, so the
// struck-again notes stay open. In CloseAtTheReStrikeSample, one sample before 1001 would be note
// 60's own start at 1000, so it closes at 1001, while note 62 closes at 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Repair,
    ::testing::Values(
        // A re-struck note is closed one sample before the re-strike; the
        // first note-off is swallowed, the second closes the second note.
        RepairCase{"ReStrikeWithTwoNoteOffs",
                   {On(1000, 60), On(2000, 60), Off(3000, 60), Off(4000, 60)},
                   {On(1000, 60), Off(1999, 60), On(2000, 60), Off(4000, 60)}},
        // With one note-off only, that note-off is swallowed and the second
        // note stays open.
        RepairCase{"ReStrikeWithOneNoteOff",
                   {On(1000, 60), On(2000, 60), Off(3000, 60)},
                   {On(1000, 60), Off(1999, 60), On(2000, 60)}},
        RepairCase{"DoubledNoteOn",
                   {On(1000, 60), On(1000, 60), Off(2000, 60), Off(2500, 60)},
                   {On(1000, 60), Off(2500, 60)}},
        RepairCase{"NoteOffWithoutNoteOn", {Cc(10, 7), Off(500, 60), On(1000, 62), Off(1200, 62)}, {Cc(10, 7), On(1000, 62), Off(1200, 62)}},
        // The cut note-offs one sample early go in front of every event at
        // the re-strike's sample: the controller and the chord's other notes.
        RepairCase{"ReStruckChordAfterAController",
                   {On(1000, 60), On(1000, 64), Cc(2000, 7), On(2000, 60), On(2000, 64), Off(3000, 60), Off(3000, 64)},
                   {On(1000, 60), On(1000, 64), Off(1999, 60), Off(1999, 64), Cc(2000, 7), On(2000, 60), On(2000, 64)}},
        // A note one sample long is closed at the re-strike's own sample, in
        // front of the note-on; an earlier cut in the same run still goes
        // before it.
        RepairCase{"CloseAtTheReStrikeSample",
                   {On(500, 62), On(1000, 60), On(1001, 60), On(1001, 62), Off(1500, 60), Off(1500, 62)},
                   {On(500, 62), On(1000, 60), Off(1000, 62), Off(1001, 60), On(1001, 60), On(1001, 62)}},
        // Marks: the note-off takes the open note's flags; a doubled note-on
        // passes its mark on unless the note is the active one.
        RepairCase{"FlagsFollowTheNote",
                   {On(100, 60, 90, 0), On(100, 60, 90, 2), Off(200, 60), Off(250, 60), On(300, 61, 90, 1),
                    On(300, 61, 90, 2), Off(400, 61), Off(400, 61)},
                   {On(100, 60, 90, 0), Off(250, 60, 64, 2), On(300, 61, 90, 1), Off(400, 61, 64, 1)}}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

// The 46 controllers and two note-ons make 48 events, just under the capacity of 50. The inserted
// note-off makes 49, and the capacity expected afterwards is 400 more than that.
TEST_F(Track, RepairGivesInsertedNoteOffsTicksAndGrowsByTheRule) {
  std::vector<Ev> in;
  for (uint32_t i = 0; i < 46; ++i) in.push_back(Cc(i, 1));
  in.push_back(On(1000, 60));
  in.push_back(On(2000, 60));
  Write(in);
  ASSERT_EQ(p.store.tracks[0].capacity, 50u);
  // The offset is taken off the sample before the conversion to ticks. One tick is 45.9375 samples
  // at 120 BPM, 44100 Hz and 480 ticks a quarter.
  p.host.sequenceStartOffset = 100;
  RepairNotePairs(p, 0);
  const std::vector<Ev> out = Read();
  ASSERT_EQ(out.size(), 49u);
  EXPECT_EQ(out[47], Off(1999, 60));
  // (1999 - 100) / 45.9375 = 41.34
  EXPECT_EQ(out[47].tick, 41u);
  EXPECT_EQ(p.store.tracks[0].capacity, 449u);
}

TEST_F(Track, RepairTicksFollowTheMapAndLeaveTheSharedCursorOnTheLastOne) {
  WriteMap(p.time, {{120.0, 4, 4, 0}, {60.0, 4, 4, 1920}});  // 60 BPM from sample 88200
  Write({On(1000, 60), On(2000, 60), On(90000, 61), On(100000, 61)});
  // Starts the shared cursor on the first segment, so that index 1 at the end can only come from
  // the repair.
  LoadSegment(p.time, 0, p.time.cursor);
  RepairNotePairs(p, 0);
  const std::vector<Ev> out = Read();
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[1], Off(1999, 60));
  EXPECT_EQ(out[1].tick, 44u);  // 1999 / 45.9375 = 43.52
  EXPECT_EQ(out[4], Off(99999, 61));
  // The second segment starts at tick 1920, and at 60 BPM a tick lasts 91.875 samples. The tick is
  // the segment's start plus the rounded distance into it.
  EXPECT_EQ(out[4].tick, 1920u + 128u);  // (99999 - 88200) / 91.875 = 128.42
  EXPECT_EQ(p.time.cursor.index, 1u);
}

// A lone note-off is dropped by the repair, so empty tracks at both 0 and 127 show that the pass
// reaches the two ends of the track range.
TEST_F(Track, RepairAllTracks) {
  Write({Off(5, 60)}, 0);
  Write({Off(5, 61)}, 127);
  RepairAllNotePairs(p);
  EXPECT_TRUE(Read(0).empty());
  EXPECT_TRUE(Read(127).empty());
}

struct CutCase {
  const char* name;
  uint32_t start, end;
  std::vector<Ev> in;
  std::vector<Ev> out;
  // The value DeleteRange returns: 0 when it changed the track, 1 when there was nothing to do.
  int result;
};

class Cut : public Track, public ::testing::WithParamInterface<CutCase> {};

TEST_P(Cut, DeleteRange) {
  const CutCase& c = GetParam();
  Write(c.in);
  EXPECT_EQ(DeleteRange(p, 0, c.start, c.end), c.result);
  EXPECT_EQ(Read(), c.out);
}

// Deleting leaves a gap: later events keep their samples. A cut note ends at start - 1 and resumes
// at end + 1, and both new events carry the note-on's velocity, hence 90 rather than 64 at 999.
// With start 0 there is no sample before the range, so only the note-on at 1001 is written.
// EmptyRange returns 1 although an event sits at 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cut,
    ::testing::Values(
        CutCase{"NoteCrossingStart", 1000, 2000, {On(500, 60, 90), Off(1500, 60), Cc(3000, 7)}, {On(500, 60, 90), Off(999, 60, 90), Cc(3000, 7)}, 0},
        CutCase{"NoteCrossingEnd", 1000, 2000, {On(1500, 60, 90), Off(2500, 60)}, {On(2001, 60, 90), Off(2500, 60)}, 0},
        CutCase{"NoteCoveringTheRange", 1000, 2000, {On(500, 60, 90), Cc(1500, 7), Off(2500, 60)},
                {On(500, 60, 90), Off(999, 60, 90), On(2001, 60, 90), Off(2500, 60)}, 0},
        // Cut notes are placed in descending note order.
        CutCase{"ChordCoveringTheRange", 1000, 2000,
                {On(500, 60, 90), On(500, 64, 80), On(500, 67, 70), Cc(1500, 7), Off(2500, 60), Off(2500, 64), Off(2500, 67)},
                {On(500, 60, 90), On(500, 64, 80), On(500, 67, 70), Off(999, 67, 70), Off(999, 64, 80), Off(999, 60, 90),
                 On(2001, 67, 70), On(2001, 64, 80), On(2001, 60, 90), Off(2500, 60), Off(2500, 64), Off(2500, 67)},
                0},
        // Nothing inside: a note over the range is still split, its note-off
        // in front of the new note-on.
        CutCase{"NothingInsideNoteCovering", 1000, 2000, {On(500, 60, 90), Off(2500, 60)},
                {On(500, 60, 90), Off(999, 60, 90), On(2001, 60, 90), Off(2500, 60)}, 0},
        CutCase{"NothingInsideNothingSounding", 1000, 2000, {On(500, 60), Off(600, 60), Cc(2500, 7)},
                {On(500, 60), Off(600, 60), Cc(2500, 7)}, 1},
        // No event after the range: the note is closed at start - 1 only.
        CutCase{"NothingAfterTheRange", 1000, 2000, {On(500, 60, 90), Cc(1500, 7)}, {On(500, 60, 90), Off(999, 60, 90)}, 0},
        CutCase{"StartZero", 0, 1000, {On(0, 60, 90), Off(1500, 60)}, {On(1001, 60, 90), Off(1500, 60)}, 0},
        CutCase{"EmptyRange", 1000, 1000, {On(1000, 60), Off(1500, 60)}, {On(1000, 60), Off(1500, 60)}, 1}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST_F(Track, DeleteRangeGivesCutNotesTicksFromTheMap) {
  Write({On(500, 60, 90), Cc(1500, 7), Off(2500, 60)});
  ASSERT_EQ(DeleteRange(p, 0, 1000, 2000), 0);
  const std::vector<Ev> out = Read();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[1].tick, 22u);  // 999 / 45.9375 = 21.75
  EXPECT_EQ(out[2].tick, 44u);  // 2001 / 45.9375 = 43.56
  // An empty track counts as nothing to do.
  Write({});
  EXPECT_EQ(DeleteRange(p, 0, 1000, 2000), 1);
}

// Both ends belong to the range: the controller at 2000 goes and the one at 2001 stays. Notes
// survive even when status and controller both match any value.
TEST_F(Track, DeleteDataRangeFilters) {
  const std::vector<Ev> in = {On(900, 60), Cc(1000, 7), Cc(1100, 10), {1200, 0xE0, 0, 64}, {1300, 0xC0, 5, 0},
                              Off(1400, 60), Cc(2000, 7), Cc(2001, 7)};
  Write(in);
  EXPECT_EQ(DeleteDataRange(p, 0, 1000, 2000, 0xB0, 7), 0);
  EXPECT_EQ(Read(), (std::vector<Ev>{On(900, 60), Cc(1100, 10), {1200, 0xE0, 0, 64}, {1300, 0xC0, 5, 0}, Off(1400, 60), Cc(2001, 7)}));
  Write(in);
  EXPECT_EQ(DeleteDataRange(p, 0, 1000, 2000, 0xE0, 7), 0);  // the controller filter is for controllers only
  EXPECT_EQ(Read().size(), in.size() - 1);
  Write(in);
  EXPECT_EQ(DeleteDataRange(p, 0, 1000, 2000, kAnyValue, kAnyValue), 0);
  EXPECT_EQ(Read(), (std::vector<Ev>{On(900, 60), Off(1400, 60), Cc(2001, 7)}));
  Write(in);
  EXPECT_EQ(DeleteDataRange(p, 0, 1000, 2000, kAnyValue, 10), 0);  // any status, controller 10
  // The three removed are controller 10, the pitch bend and the program change; controller 7 at
  // 1000 and 2000 stays.
  EXPECT_EQ(Read().size(), in.size() - 3);
  Write(in);
  EXPECT_EQ(DeleteDataRange(p, 0, 1000, 2000, 0xD0, kAnyValue), 1);
  EXPECT_EQ(DeleteDataRange(p, 0, 1000, 1000, kAnyValue, kAnyValue), 1);
  // The track isn't rewritten between the two calls above, so this one size check shows that
  // neither removed anything.
  EXPECT_EQ(Read().size(), in.size());
}

TEST_F(Track, ShiftRangeClamps) {
  Write({Cc(1000, 1), Cc(3000, 2), Cc(0xEFFFFF00u, 3)});
  p.store.tracks[0].events[1].tick = 77;
  // The last argument true shifts towards zero. 3000 - 5000 would fall below zero, so the event
  // stops at sample 0, while its tick stays as it was.
  ShiftRange(p, 0, 2000, 4000, 5000, true);
  EXPECT_EQ(Read(), (std::vector<Ev>{Cc(1000, 1), Cc(0, 2), Cc(0xEFFFFF00u, 3)}));  // not re-sorted
  EXPECT_EQ(p.store.tracks[0].events[1].tick, 77u);
  Write({Cc(1000, 1), Cc(3000, 2), Cc(0xEFFFFF00u, 3)});
  // The event exactly at the start, 3000, moves too. The last one would reach 0xF0000F00 and is
  // held at kMaxEditSample.
  ShiftRange(p, 0, 3000, 0xF0000000u, 0x1000, false);
  EXPECT_EQ(Read(), (std::vector<Ev>{Cc(1000, 1), Cc(3000 + 0x1000, 2), Cc(kMaxEditSample, 3)}));
  ShiftRange(p, 0, 0, 2000, 400, true);
  EXPECT_EQ(Read()[0], Cc(600, 1));
}

}  // namespace
