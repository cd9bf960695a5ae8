// The controller view's matching rules, names, line heights, slider
// arithmetic and type menu ids.
#include <gtest/gtest.h>

#include "ui/controller_view_model.h"

namespace {

// Positions stay 0 because these cases turn on the status and data bytes alone.
SeqEvent Ev(uint8_t status, uint8_t data1, uint8_t data2) { return {kEventKind, 0, 0, status, data1, data2, 0}; }

TEST(ControllerViewMatching, FilterRules) {
  ControllerViewState off;
  ControllerViewState volume;
  volume.filterOn = true;
  // Filter types are status values in decimal with the channel bits clear: 176 is 0xB0, 144 is
  // 0x90 and 128 is 0x80.
  volume.filterType = 176;
  volume.filterController = 7;
  ControllerViewState allControllers = volume;
  // -1 accepts any controller number; with 7 only that controller passes.
  allControllers.filterController = -1;
  ControllerViewState noteOn = volume;
  noteOn.filterType = 144;
  noteOn.filterController = -1;
  ControllerViewState noteOff = noteOn;
  noteOff.filterType = 128;
  ControllerViewState tempo = noteOn;
  tempo.filterType = kTempoEntryType;
  // The filter is switched on but its type keeps the default, which has to behave like no filter
  // and not like one that matches nothing.
  ControllerViewState onWithoutType;
  onWithoutType.filterOn = true;

  struct Case {
    const char* name;
    // A reference, so the states above must be locals that outlive the table.
    const ControllerViewState& s;
    SeqEvent e;
    bool matches;
  };
  // The pitch bend row for the volume filter carries 7 in data1 on purpose: a match on the number
  // without the status would let it through.
  const Case cases[] = {
      {"filter off: controllers", off, Ev(0xB0, 10, 5), true},
      {"filter off: pitch bend", off, Ev(0xE0, 0, 64), true},
      {"filter off: no note-ons", off, Ev(0x90, 60, 100), false},
      {"filter off: no note-offs", off, Ev(0x80, 60, 64), false},
      {"volume: volume", volume, Ev(0xB0, 7, 100), true},
      {"volume: not pan", volume, Ev(0xB0, 10, 100), false},
      {"volume: not pitch bend", volume, Ev(0xE0, 7, 100), false},
      {"all controllers: pan", allControllers, Ev(0xB0, 10, 100), true},
      {"note-on filter: note-on", noteOn, Ev(0x90, 60, 100), true},
      {"note-on filter: not note-off", noteOn, Ev(0x80, 60, 64), false},
      {"note-off filter: note-off", noteOff, Ev(0x80, 60, 64), true},
      {"tempo filter: no events", tempo, Ev(0xB0, 7, 100), false},
      {"on without a type acts as off", onWithoutType, Ev(0xC0, 1, 0), true},
      {"on without a type: no notes", onWithoutType, Ev(0x90, 60, 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(EventMatchesView(c.s, c.e), c.matches) << c.name;

  // Tempo entries are not events, so they have their own test: they take part with no filter or
  // with the tempo filter, and any event filter such as volume leaves them out.
  EXPECT_TRUE(TempoEntriesTakePart(off));
  EXPECT_TRUE(TempoEntriesTakePart(tempo));
  EXPECT_FALSE(TempoEntriesTakePart(volume));
}

TEST(ControllerViewNames, ControllerTableAndTypeNames) {
  // The samples sit at the edges of the name ranges. From 32 to 63 the name refers to the
  // controller 32 lower, so 63 gives controller 31.
  const std::pair<int32_t, const char*> controllers[] = {
      {0, "Ctrl-0: Bank Select MSB"},   {3, "Ctrl-3: Controller 3"},      {7, "Ctrl-7: Main Volume"},
      {16, "Ctrl-16: General Purpose 1"}, {19, "Ctrl-19: General Purpose 4"}, {32, "Ctrl-32: Controller 0 LSB"},
      {63, "Ctrl-63: Controller 31 LSB"}, {64, "Ctrl-64: Sustain"},          {80, "Ctrl-80: General Purpose 5"},
      {83, "Ctrl-83: General Purpose 8"}, {92, "Ctrl-92: Tremelo Depth"},    {120, "Ctrl-120: Controller 120"},
      {127, "Ctrl-127: Poly Mode On"},
  };
  for (const auto& [n, name] : controllers) EXPECT_EQ(ControllerName(n), name) << n;
  // Every entry fits the table's 40 bytes with its terminator.
  for (int32_t n = 0; n < 128; ++n) EXPECT_LT(ControllerName(n).size(), 40u) << n;
  // One past the last controller gives an empty name, not a numbered fallback.
  EXPECT_EQ(ControllerName(128), "");

  // The readout adds the key's note name, while the menu names the type alone, since a menu item
  // covers every key.
  EXPECT_EQ(DataTypeReadoutName(160, 60), "Poly Key Pressure C-5");
  EXPECT_EQ(DataTypeMenuName(160, 60), "Poly Key Pressure");
  EXPECT_EQ(DataTypeReadoutName(kTempoEntryType, 0), "Tempo Entry");
  EXPECT_EQ(DataTypeMenuName(kTempoEntryType, 0), "Tempo / TimeSig");
  // For controllers data1 selects the name; for the types below it plays no part.
  EXPECT_EQ(DataTypeReadoutName(176, 10), "Ctrl-10: Pan");
  EXPECT_EQ(DataTypeReadoutName(224, 0), "Pitch Bend");
  EXPECT_EQ(DataTypeReadoutName(128, 0), "Note OFF Velocity");
  EXPECT_EQ(DataTypeReadoutName(144, 0), "Note ON Velocity");
  EXPECT_EQ(DataTypeReadoutName(192, 0), "Program Change");
  EXPECT_EQ(DataTypeReadoutName(208, 0), "Channel Pressure");
  // No type (-1) and a status outside the channel messages (240) share the same placeholder.
  EXPECT_EQ(DataTypeReadoutName(-1, 0), "- - - -");
  EXPECT_EQ(DataTypeReadoutName(240, 0), "- - - -");
}

TEST(ControllerViewValues, ShownValueAndSliderPosition) {
  struct Case {
    const char* name;
    // A data byte of -1 means the value is unknown.
    int32_t type, data1, data2;
    int32_t value;
    // Set for 14-bit values, which the slider shows in steps of 128.
    bool wide;
    int32_t slider;
  };
  // A bend is data1 + 128 x data2, so one unknown byte makes the whole value unknown. Without a
  // value the slider rests at its middle, 64, and value is -1; wide still follows the type. At the
  // maximum, 16383 / 128 = 127 after rounding down.
  const Case cases[] = {
      {"bend 0/64: 0 + 128 x 64 = 8192, slider 8192 / 128", 224, 0, 64, 8192, true, 64},
      {"bend maximum 127 + 128 x 127", 224, 127, 127, 16383, true, 127},
      {"bend with an unknown byte", 224, -1, 5, -1, true, 64},
      {"controller: data2", 176, 7, 100, 100, false, 100},
      {"program: data1", 192, 5, 0, 5, false, 5},
      {"tempo entries have no value", kTempoEntryType, 0, 0, -1, false, 64},
  };
  for (const Case& c : cases) {
    const ShownValue v = ShownValueOf(c.type, c.data1, c.data2);
    EXPECT_EQ(v.value, c.value) << c.name;
    EXPECT_EQ(v.wide, c.wide) << c.name;
    EXPECT_EQ(v.sliderPosition, c.slider) << c.name;
  }
}

TEST(ControllerViewLines, HeightsInARow) {
  // Height 64: h = 40, the top reference 64 - 16 = 48, 12800 / 40 = 320.
  EXPECT_EQ(ControllerLineTop(0, 64, 64, false), 28);    // 48 - 6400 / 320
  // 12700 / 320 is cut to 39 before the subtraction, so the line ends one pixel lower than
  // rounding would put it.
  EXPECT_EQ(ControllerLineTop(0, 64, 127, false), 9);    // 48 - 39 (39.7)
  EXPECT_EQ(ControllerLineTop(0, 64, 0, false), 48);
  // 8192 x 100 / 40960 = 20, so half of the wide range reaches the same height as 64 does in the
  // narrow one.
  EXPECT_EQ(ControllerLineTop(0, 64, 8192, true), 28);   // 1638400 / 40 = 40960
  // Height 60: h = 36, 12800 / 36 = 355, 12700 / 355 = 35; 44 - 35 = 9.
  EXPECT_EQ(ControllerLineTop(100, 60, 127, false), 109);
  // 20 - 24 leaves a negative h, so the result is the top reference alone, 20 - 16 = 4, without
  // dividing by h.
  EXPECT_EQ(ControllerLineTop(0, 20, 127, false), 4);    // no usable height
  // 100 + 60 - 6 = 154. A value of 0 has its top at 100 + 60 - 16 = 144, so even that line keeps a
  // visible length of ten.
  EXPECT_EQ(ControllerLineBaseline(100, 60), 154);
  // The outer parentheses are needed: the preprocessor would otherwise split the braced colour at
  // its commas into extra macro arguments.
  EXPECT_EQ(ControllerLineColour(0xB0, 7), (LineColour{240, 240, 0}));
  EXPECT_EQ(ControllerLineColour(0xB0, 64), (LineColour{0, 255, 255}));
  EXPECT_EQ(ControllerLineColour(0xB0, 1), (LineColour{255, 128, 192}));
  EXPECT_EQ(ControllerLineColour(0xE0, 0), (LineColour{202, 102, 255}));
  EXPECT_EQ(ControllerLineColour(0x90, 0), (LineColour{0, 255, 0}));
}

TEST(ControllerViewSlider, ReadoutsAndWrittenValues) {
  EXPECT_EQ(PercentageAt(0), 0);
  EXPECT_EQ(PercentageAt(64), 100);
  EXPECT_EQ(PercentageAt(96), 150);
  // 127 x 100 / 64 would give only 198, so the last position is pinned to 200 to make exact
  // doubling reachable.
  EXPECT_EQ(PercentageAt(127), 200);

  struct Case {
    const char* name;
    // 0 sets a value, 1 adds an offset, 2 scales by a percentage.
    int32_t mode, position;
    // tempo changes only the readout; the written value is computed without it.
    bool wide, tempo;
    const char* text;
    int32_t written;
  };
  // Readout and written value use different zero points. Scaling shows the percentage minus 100
  // but writes the percentage. An offset shows d = position - 64 times its step but writes the
  // position times the step, so 70 shows +12 and writes 140, with 128 meaning no change. At
  // position 0 the shown d stops at -63, giving -126, while the written value is still 0.
  const Case cases[] = {
      {"Ctrl to 96: +50 %, writes 150", 2, 96, false, false, "+50%", 150},
      {"scale at 0: -100 %", 2, 0, false, false, "-100%", 0},
      {"scale at 64: 0 %", 2, 64, false, false, "0%", 100},
      {"offset at 70: d 6, 6 x 2", 1, 70, false, false, "+12", 140},
      {"offset at 64 writes no change", 1, 64, false, false, "0", 128},
      {"offset at 0: d is at least -63", 1, 0, false, false, "-126", 0},
      {"wide offset at 70: 6 x 128", 1, 70, true, false, "+768", 8960},
      {"tempo offset at 72: 8 / 4", 1, 72, false, true, "+2", 144},
      {"set at 100", 0, 100, false, false, "100", 100},
      {"wide set at 64", 0, 64, true, false, "8192", 8192},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SliderReadout(c.mode, c.position, c.wide, c.tempo), c.text) << c.name;
    EXPECT_EQ(SliderWriteValue(c.mode, c.position, c.wide), c.written) << c.name;
  }

  // Either of the first two flags selects the offset mode, even when the third is set too; the
  // third alone selects scaling.
  EXPECT_EQ(SliderModeFor(true, false, true), 1);
  EXPECT_EQ(SliderModeFor(false, true, false), 1);
  EXPECT_EQ(SliderModeFor(false, false, true), 2);
  EXPECT_EQ(SliderModeFor(false, false, false), 0);
  // A step stops at the ends of 0..127 instead of wrapping.
  EXPECT_EQ(StepPosition(1, false), 0);
  EXPECT_EQ(StepPosition(0, false), 0);
  EXPECT_EQ(StepPosition(127, true), 127);
}

TEST(ControllerViewMenu, IdsAndChoices) {
  struct Case {
    int32_t id, type, controller;
  };
  // Controllers take 4000 plus their number, so 4127 is the last; the other types follow from
  // 4128, with -1 as controller because they have none. 4135 stands for no type.
  const Case cases[] = {{4000, 176, 0}, {4007, 176, 7}, {4127, 176, 127}, {4128, 160, -1}, {4129, 192, -1},
                        {4130, 208, -1}, {4131, 224, -1}, {4132, 144, -1}, {4133, 128, -1},
                        {4134, kTempoEntryType, -1}, {4135, -1, -1}};
  // Each id is turned into a type and back, so a change to one direction without the other fails
  // here.
  for (const Case& c : cases) {
    int32_t type = 0, controller = 0;
    ASSERT_TRUE(TypeForMenuId(c.id, type, controller)) << c.id;
    EXPECT_EQ(type, c.type) << c.id;
    EXPECT_EQ(controller, c.controller) << c.id;
    EXPECT_EQ(MenuIdForType(c.type, c.controller), c.id) << c.id;
  }
  int32_t type = 0, controller = 0;
  // 3999 and 4136 lie just outside the range at either end.
  EXPECT_FALSE(TypeForMenuId(3999, type, controller));
  EXPECT_FALSE(TypeForMenuId(4136, type, controller));
  EXPECT_EQ(MenuIdForType(176, -1), -1);  // all controllers has no item
}

// 0: CC7 @1000  1: note-on @1500  2: CC10 @2000  3: bend @3000  4: CC7 @4000;
// tempo entries start at 0, 2000 and 3500.
struct ControllerViewTrack : ::testing::Test {
  // The second field holds the position the searches use, in ascending order; the third stays 0,
  // so a search on that field would miss the expected results.
  const SeqEvent events[5] = {{kEventKind, 1000, 0, 0xB0, 7, 100, 0},
                              {kEventKind, 1500, 0, 0x90, 60, 100, 0},
                              {kEventKind, 2000, 0, 0xB0, 10, 64, 0},
                              {kEventKind, 3000, 0, 0xE0, 0, 64, 0},
                              {kEventKind, 4000, 0, 0xB0, 7, 90, 0}};
  const uint32_t tempo[3] = {0, 2000, 3500};
  ControllerViewState off;
  // Passing -1 as controller accepts any controller, or goes with types that have none.
  ControllerViewState Filter(int32_t type, int32_t controller) const {
    ControllerViewState s;
    s.viewOn = s.filterOn = true;
    s.filterType = type;
    s.filterController = controller;
    return s;
  }
  // The result is wider than a position, so -1 can mean no target without clashing with a valid
  // uint32_t. The counts 5 and 3 are written out and must follow the array sizes.
  int64_t Jump(const ControllerViewState& s, uint32_t now, bool back) const {
    return JumpTargetPosition(s, events, 5, tempo, 3, now, back);
  }
};

TEST_F(ControllerViewTrack, EventInEffectAtAPosition) {
  // The result is an index into events, not a position: index 2 is the CC10 at 2000.
  EXPECT_EQ(LastMatchingAtOrBefore(off, events, 5, 2500), 2);
  EXPECT_EQ(LastMatchingAtOrBefore(off, events, 5, 2000), 2);  // at the position
  EXPECT_EQ(LastMatchingAtOrBefore(off, events, 5, 1600), 0);  // the note-on does not count
  EXPECT_EQ(LastMatchingAtOrBefore(off, events, 5, 999), -1);
  // The CC7 at 4000 comes too late for 3500, and the CC10 and bend in between are filtered out, so
  // the first event is still in effect.
  EXPECT_EQ(LastMatchingAtOrBefore(Filter(176, 7), events, 5, 3500), 0);
  // An event and a tempo entry at the same position: the event.
  EXPECT_FALSE(ShowsTempoEntry(2, 2000, 1, 2000));
  // Otherwise the later one wins: 3500 is past 3000. An index of -1 means that side has nothing to
  // show, which decides the next two cases.
  EXPECT_TRUE(ShowsTempoEntry(3, 3000, 2, 3500));
  EXPECT_TRUE(ShowsTempoEntry(-1, 0, 0, 0));
  EXPECT_FALSE(ShowsTempoEntry(2, 2000, -1, 0));
}

TEST_F(ControllerViewTrack, JumpToTheNearerEventOrTempoEntry) {
  struct Case {
    const char* name;
    // Held by value, because Filter() returns temporaries that would be gone before the loop runs
    // if this were a reference.
    ControllerViewState s;
    uint32_t now;
    bool back;
    int64_t expected;
  };
  // The search is strict in both directions: whatever lies at now itself is passed over, or
  // repeated jumps would stay in place. Going forwards the smaller of the two candidates wins,
  // going backwards the larger. From 1000 backwards the CC7 at 1000 does not count, which leaves
  // the entry at 0; the volume filter removes that entry as well, hence -1.
  const Case cases[] = {
      {"forwards from 1000: CC10 and a tempo entry at 2000", off, 1000, false, 2000},
      {"forwards from 2000: the bend at 3000 before the entry at 3500", off, 2000, false, 3000},
      {"forwards from 3000: the entry at 3500 before CC7 at 4000", off, 3000, false, 3500},
      {"backwards from 3000", off, 3000, true, 2000},
      {"backwards from 1000: only the entry at 0", off, 1000, true, 0},
      {"volume skips every other event and every entry", Filter(176, 7), 1000, false, 4000},
      {"volume backwards from 1000: nothing", Filter(176, 7), 1000, true, -1},
      {"volume forwards from the last: nothing", Filter(176, 7), 4000, false, -1},
      {"tempo filter: only entries", Filter(kTempoEntryType, -1), 1000, false, 2000},
      {"tempo filter backwards from 3500", Filter(kTempoEntryType, -1), 3500, true, 2000},
  };
  for (const Case& c : cases) EXPECT_EQ(Jump(c.s, c.now, c.back), c.expected) << c.name;
}

}  // namespace
