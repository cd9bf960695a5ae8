// The main window's decisions: note colours, view-key store and recall, the
// host's F-key command, the title strip and message-window placement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_plugin.h"
#include "ui/main_model.h"

namespace {

constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kC{215, 0, 0};
constexpr Rgb kE{0, 221, 0};
constexpr Rgb kG{0, 0, 255};
constexpr Rgb kCSharp{255, 145, 145};

bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// In-scale notes of one octave as a 12-character string ('x' in the scale's
// colour, '.' yellow), C first.
std::string OctavePattern(const NoteBrushTable& t, int32_t octave, Rgb inColour) {
  std::string s;
  for (int32_t pc = 0; pc < 12 && octave * 12 + pc < 128; ++pc) {
    const Rgb c = t[static_cast<size_t>(octave * 12 + pc)];
    s += Same(c, inColour) ? 'x' : Same(c, kYellow) ? '.' : '?';
  }
  return s;
}

TEST(NoteBrushTable, SingleColourAndFullSpectrum) {
  const NoteBrushTable single = BuildNoteBrushTable(0, 0);
  for (const Rgb& c : single) EXPECT_TRUE(Same(c, Rgb{200, 200, 0}));
  const NoteBrushTable spectrum = BuildNoteBrushTable(1, 1);  // the scale type changes nothing here
  EXPECT_TRUE(Same(spectrum[0], kC));
  EXPECT_TRUE(Same(spectrum[61], kCSharp));
  EXPECT_TRUE(Same(spectrum[127], kG));  // 127 = 10 * 12 + 7
  EXPECT_TRUE(Same(spectrum[64], kE));
}

TEST(NoteBrushTable, ScalesByRootAndType) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t scale;
    Rgb root;
    const char* octave;  // C C# D D# E F F# G G# A A# B
  };
  const Case cases[] = {
      // E major: E F# G# A B C# D#.
      {"E major", 6, 0, kE, ".x.xx.x.xx.x"},
      // E minor: E F# G A B C D.
      {"E minor", 6, 1, kE, "x.x.x.xx.x.x"},
      // C major: the white keys.
      {"C major", 2, 0, kC, "x.x.xx.x.x.x"},
      // G minor: G A A# C D D# F.
      {"G minor", 9, 1, kG, "x.xx.x.x.xx."},
      // B major ("B Scale" is mode 13): B C# D# E F# G# A#.
      {"B major", 13, 0, Rgb{232, 0, 215}, ".x.xx.x.x.xx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NoteBrushTable t = BuildNoteBrushTable(c.mode, c.scale);
    for (int32_t octave = 0; octave < 10; ++octave) EXPECT_EQ(OctavePattern(t, octave, c.root), c.octave) << octave;
    // The top partial octave (120-127) follows the same pattern.
    EXPECT_EQ(OctavePattern(t, 10, c.root), std::string(c.octave).substr(0, 8));
  }
}

TEST(NoteBrushTable, IndicesFromFilesAreValidated) {
  EXPECT_EQ(ValidNoteColorMode(14), 0);
  EXPECT_EQ(ValidNoteColorMode(-1), 0);
  EXPECT_EQ(ValidNoteColorMode(13), 13);
  EXPECT_EQ(ValidScaleType(2), 0);
  EXPECT_EQ(ValidScaleType(-5), 0);
  const NoteBrushTable t = BuildNoteBrushTable(99, 7);
  EXPECT_TRUE(Same(t[64], Rgb{200, 200, 0}));
}

TEST(NoteBrushTable, ScaleTypeRecoloursOnlyScaleModes) {
  TestPlugin t;
  SetNoteColorMode(t.p, 6);  // E
  EXPECT_TRUE(Same(t.p.view.noteBrushes[67], kYellow));  // G outside E major
  SetScaleType(t.p, 1);
  EXPECT_TRUE(Same(t.p.view.noteBrushes[67], kE)) << "minor recolours at once";
  SetNoteColorMode(t.p, 1);
  const NoteBrushTable before = t.p.view.noteBrushes;
  SetScaleType(t.p, 0);
  EXPECT_EQ(t.p.prefs.scaleType, 0);
  for (size_t n = 0; n < 128; ++n) EXPECT_TRUE(Same(before[n], t.p.view.noteBrushes[n]));
}

TEST(DisplayPreferences, FKeyLinksAreExclusive) {
  TestPlugin t;
  ToggleFKeyLink(t.p, false);
  EXPECT_EQ(t.p.prefs.linkFKeys, 1);
  ToggleFKeyLink(t.p, true);  // the Alt link on turns the plain one off
  EXPECT_EQ(t.p.prefs.linkFKeys, 0);
  EXPECT_EQ(t.p.prefs.linkAltFKeys, 1);
  ToggleFKeyLink(t.p, true);  // choosing a checked link again turns it off
  EXPECT_EQ(t.p.prefs.linkAltFKeys, 0);
  EXPECT_EQ(t.p.prefs.linkFKeys, 0);

  // Both on from a file: the Alt link is cleared; bad indices fall back.
  t.p.prefs.linkFKeys = 1;
  t.p.prefs.linkAltFKeys = 1;
  t.p.prefs.noteColorMode = 40;
  t.p.prefs.scaleType = 3;
  ValidateDisplayPreferences(t.p);
  EXPECT_EQ(t.p.prefs.linkFKeys, 1);
  EXPECT_EQ(t.p.prefs.linkAltFKeys, 0);
  EXPECT_EQ(t.p.prefs.noteColorMode, 0);
  EXPECT_EQ(t.p.prefs.scaleType, 0);
}

// ---------------------------------------------------------------------------
// View keys.

ScreenMetrics Screen1280() {
  ScreenMetrics s;
  s.widthPx = 1280;
  s.heightPx = 1024;
  s.virtualScreen = Rect{0, 0, 1279, 1023};
  s.dialogFrameWidthPx = 4;
  s.dialogFrameHeightPx = 3;
  return s;
}

WindowLayout SomeLayout() {
  WindowLayout l;
  l.main = WindowBox{10, 20, 600, 90};
  l.multiTrackShown = true;
  l.multiTrack = WindowBox{18, 130, 984, 500};
  l.trackRowHeight = 80;
  l.patchLibraryShown = false;
  l.patchLibrary = WindowBox{16, 640, 360, 200};
  l.focusWindow = kWindowPatchLibrary;
  return l;
}

TEST(ViewKeys, StoreWritesEveryFieldWithItsOnValues) {
  ViewKeyTable table{};
  StoreViewKeySlot(table, 3, SomeLayout(), Screen1280());
  const auto v = [&](int32_t field) { return table.values[field][3]; };
  EXPECT_EQ(v(kVkFocusWindow), 2);
  EXPECT_EQ(v(kVkMainMaximized), 0);
  EXPECT_EQ(v(kVkMainX), 10);
  EXPECT_EQ(v(kVkMainHeight), 90);
  EXPECT_EQ(v(kVkMultiTrackShown), 5);
  EXPECT_EQ(v(kVkMultiTrackWidth), 984);
  EXPECT_EQ(v(kVkTrackRowHeight), 80);
  EXPECT_EQ(v(kVkPatchLibraryShown), 0);
  EXPECT_EQ(v(kVkPatchLibraryY), 640);
  for (int32_t slot : {0, 2, 4, 13}) EXPECT_EQ(table.values[kVkMainX][slot], 0) << slot;
}

TEST(ViewKeys, MaximisedMainWindowIsStoredAtTheOriginWithTheScreenSize) {
  ViewKeyTable table{};
  WindowLayout l = SomeLayout();
  l.mainMaximized = true;
  StoreViewKeySlot(table, 13, l, Screen1280());
  EXPECT_EQ(table.values[kVkMainMaximized][13], 16777216);
  EXPECT_EQ(table.values[kVkMainX][13], 0);
  EXPECT_EQ(table.values[kVkMainY][13], 0);
  EXPECT_EQ(table.values[kVkMainWidth][13], 1276);   // 1280 - 4
  EXPECT_EQ(table.values[kVkMainHeight][13], 1021);  // 1024 - 3
}

TEST(ViewKeys, SlotZeroOnlyThroughTheStartUpStoreAndOutOfRangeSlotsAreIgnored) {
  ViewKeyTable table{};
  StoreViewKeySlot(table, 0, SomeLayout(), Screen1280());
  EXPECT_EQ(table.values[kVkMainX][0], 0);
  StoreViewKeySlot(table, 0, SomeLayout(), Screen1280(), true);
  EXPECT_EQ(table.values[kVkMainX][0], 10);
  const ViewKeyTable before = table;
  StoreViewKeySlot(table, 14, SomeLayout(), Screen1280(), true);
  StoreViewKeySlot(table, -1, SomeLayout(), Screen1280(), true);
  EXPECT_EQ(std::memcmp(&before, &table, sizeof table), 0);
}

TEST(ViewKeys, RecallReadsOnlyTheTwoOnValues) {
  ViewKeyTable table{};
  StoreViewKeySlot(table, 1, SomeLayout(), Screen1280());
  table.values[kVkMainMaximized][1] = 5;      // the shown value is not the maximised one
  table.values[kVkPatchLibraryShown][1] = 1;  // any value but 5 is off
  RecallPlan plan = PlanViewKeyRecall(table, 1, Screen1280(), 20);
  EXPECT_FALSE(plan.layout.mainMaximized);
  EXPECT_TRUE(plan.layout.multiTrackShown);
  EXPECT_FALSE(plan.layout.patchLibraryShown);
  EXPECT_EQ(plan.focusWindow, kWindowPatchLibrary);
  table.values[kVkMainMaximized][1] = 16777216;
  table.values[kVkMultiTrackShown][1] = 16777216;
  plan = PlanViewKeyRecall(table, 1, Screen1280(), 20);
  EXPECT_TRUE(plan.layout.mainMaximized);
  EXPECT_FALSE(plan.layout.multiTrackShown);
  EXPECT_TRUE(plan.hideAll) << "neither window shown in an F-key slot";
  EXPECT_EQ(plan.focusWindow, kWindowPatchLibrary);
}

TEST(ViewKeys, RecallOfTheWorkingSlotNeverHidesEverything) {
  ViewKeyTable table{};
  WindowLayout l = SomeLayout();
  l.multiTrackShown = false;
  StoreViewKeySlot(table, 13, l, Screen1280());
  EXPECT_FALSE(PlanViewKeyRecall(table, 13, Screen1280(), 20).hideAll);
  StoreViewKeySlot(table, 12, l, Screen1280());
  EXPECT_TRUE(PlanViewKeyRecall(table, 12, Screen1280(), 20).hideAll);
  // A slot from outside the table reads as the working slot.
  EXPECT_FALSE(PlanViewKeyRecall(table, 99, Screen1280(), 20).hideAll);
}

TEST(ViewKeys, RecallClampsSizesAndKeepsTitleBarsOnTheScreen) {
  ViewKeyTable table{};
  WindowLayout l = SomeLayout();
  l.multiTrack = WindowBox{100, 50, 2000, 1500};  // larger than the screen
  l.main = WindowBox{5000, -400, 600, 90};        // off to the right and above
  l.patchLibrary = WindowBox{-900, 2000, 360, 200};
  StoreViewKeySlot(table, 5, l, Screen1280());
  const RecallPlan plan = PlanViewKeyRecall(table, 5, Screen1280(), 20);
  EXPECT_EQ(plan.layout.multiTrack.widthPx, 1260);  // screen width - 20
  EXPECT_EQ(plan.layout.multiTrack.heightPx, 1004);
  EXPECT_EQ(plan.layout.multiTrack.x, 100) << "a window on the screen stays where it is";
  // The main window's title strip is back on the screen: its top row inside,
  // and at least part of its width inside.
  EXPECT_GE(plan.layout.main.y, 0);
  EXPECT_LE(plan.layout.main.y + 19, 1023);
  EXPECT_LE(plan.layout.main.x, 1279 - 39);
  EXPECT_EQ(plan.layout.main.widthPx, 600);
  EXPECT_GE(plan.layout.patchLibrary.x + plan.layout.patchLibrary.widthPx - 1, 39);
  EXPECT_LE(plan.layout.patchLibrary.y + 19, 1023);
}

TEST(ViewKeys, FirstVisibleRowAfterTheRowCountChanges) {
  EXPECT_EQ(FirstRowAfterRowCountChange(7, 10, 10, 30), 7);
  EXPECT_EQ(FirstRowAfterRowCountChange(7, 10, 5, 30), 30);  // fewer rows: the current track
  EXPECT_EQ(FirstRowAfterRowCountChange(7, 5, 10, 8), 0);    // more rows than the track number
  EXPECT_EQ(FirstRowAfterRowCountChange(7, 5, 10, 30), 21);  // 30 - 10 + 1
}

TEST(ViewKeys, WindowsMoveWithTheMainWindowWhenTheirCornerLayInside) {
  const WindowBox main{100, 100, 400, 80};
  EXPECT_TRUE(MovesWithMainWindow(Point{100, 100}, main));
  EXPECT_TRUE(MovesWithMainWindow(Point{500, 180}, main)) << "edges included";
  EXPECT_FALSE(MovesWithMainWindow(Point{501, 150}, main));
  EXPECT_FALSE(MovesWithMainWindow(Point{200, 99}, main));
}

// ---------------------------------------------------------------------------
// The host's F-key command.

TEST(HostFKey, Decisions) {
  struct Case {
    const char* name;
    FKeyRequest request;
    bool linkF;
    bool linkAlt;
    bool modal;
    FKeyAction expected;
  };
  const Case cases[] = {
      {"slot 0 store", {0, false, true, false}, false, false, false, FKeyAction::kStoreStartup},
      {"slot 0 recall does nothing", {0, false, false, false}, true, false, false, FKeyAction::kIgnore},
      {"no link: ignored", {3, false, false, false}, false, false, false, FKeyAction::kIgnore},
      {"no link: Alt ignored", {3, true, false, false}, false, false, false, FKeyAction::kIgnore},
      {"F-keys link: F3 recalls", {3, false, false, false}, true, false, false, FKeyAction::kRecall},
      {"F-keys link: Alt+F3 hides", {3, true, false, false}, true, false, false, FKeyAction::kHide},
      {"F-keys link: store", {3, false, true, false}, true, false, false, FKeyAction::kStore},
      {"Alt link: F3 hides", {3, false, false, false}, false, true, false, FKeyAction::kHide},
      {"Alt link: Alt+F3 recalls", {3, true, false, false}, false, true, false, FKeyAction::kRecall},
      {"both links read as the plain one", {3, true, false, false}, true, true, false, FKeyAction::kHide},
      {"force without link", {12, true, false, true}, false, false, false, FKeyAction::kRecall},
      {"force store", {1, false, true, true}, false, false, false, FKeyAction::kStore},
      {"modal dialog: nothing", {3, false, false, false}, true, false, true, FKeyAction::kIgnore},
      {"modal dialog: forced nothing", {3, false, true, true}, false, false, true, FKeyAction::kIgnore},
      {"slot 13 from the host is not a key", {13, false, false, true}, true, false, false, FKeyAction::kIgnore},
      {"huge slot", {0xFFFFFFFFu, false, true, true}, true, false, false, FKeyAction::kIgnore},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideHostFKey(c.request, c.linkF, c.linkAlt, c.modal), c.expected) << c.name;
}

// ---------------------------------------------------------------------------
// Title strip, message windows, About, bounded copies.

TEST(MainTitle, CloseFaceAndDragArea) {
  SkinLayout layout{};
  layout.mainTitleHeight = 20;
  layout.mainTitleSysWidth = 170;
  const int32_t width = 400;  // "TitleBar_Main_Sys" starts at 230
  EXPECT_EQ(HitMainTitle(Point{0, 0}, width, layout), MainTitleHit::kDrag);
  EXPECT_EQ(HitMainTitle(Point{229, 19}, width, layout), MainTitleHit::kDrag);
  EXPECT_EQ(HitMainTitle(Point{230, 5}, width, layout), MainTitleHit::kNone);
  EXPECT_EQ(HitMainTitle(Point{366, 1}, width, layout), MainTitleHit::kClose);
  EXPECT_EQ(HitMainTitle(Point{397, 18}, width, layout), MainTitleHit::kClose) << "edges included";
  EXPECT_EQ(HitMainTitle(Point{398, 10}, width, layout), MainTitleHit::kNone);
  EXPECT_EQ(HitMainTitle(Point{366, 0}, width, layout), MainTitleHit::kNone);
  EXPECT_EQ(HitMainTitle(Point{10, 20}, width, layout), MainTitleHit::kNone) << "below the strip";
}

TEST(MessageWindow, Placement) {
  ScreenMetrics s;
  s.widthPx = 1024;
  s.heightPx = 768;
  const Size size{200, 64};
  EXPECT_EQ(PlaceMessageWindow(-1, 0, size, Point{100, 100}, s), (Rect{104, 104, 303, 167}));
  // Crossing the right edge: shifted left by its width + 4.
  EXPECT_EQ(PlaceMessageWindow(-1, 0, size, Point{900, 100}, s), (Rect{700, 104, 899, 167}));
  // Crossing the bottom edge: shifted up by its height + 4.
  EXPECT_EQ(PlaceMessageWindow(-1, 0, size, Point{100, 740}, s), (Rect{104, 676, 303, 739}));
  EXPECT_EQ(PlaceMessageWindow(-1, 0, size, Point{1000, 760}, s), (Rect{800, 696, 999, 759}));
  // A given position is taken as it is.
  EXPECT_EQ(PlaceMessageWindow(300, 200, Size{340, 150}, Point{0, 0}, s), (Rect{300, 200, 639, 349}));
}

TEST(AboutWindow, GradientBands) {
  EXPECT_EQ(AboutBandHeight(170 - 30), 3);  // 140 / 64 + 1
  EXPECT_EQ(AboutBandHeight(0), 1);
  EXPECT_TRUE(Same(AboutBandColour(0), Rgb{240, 240, 240}));
  EXPECT_TRUE(Same(AboutBandColour(63), Rgb{51, 51, 51}));
}

TEST(BoundedText, AlwaysEndsWithANul) {
  char out[8];
  CopyBounded(out, sizeof out, "Studio Midi Tessarin");
  EXPECT_STREQ(out, "Studio ");
  CopyBounded(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
  CopyBounded(out, 1, "x");
  EXPECT_STREQ(out, "");
}

}  // namespace
