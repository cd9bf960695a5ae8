// The main menu as data (order, check marks, greyed and relabelled items)
// and the command table behind it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/range_ops.h"
#include "test_plugin.h"
#include "ui/commands.h"
#include "ui/key_map.h"
#include "ui/main_model.h"
#include "ui/menu_model.h"

namespace {

// An id that is not in the menu reads as unchecked, the same result as an item that is there
// without its mark.
bool Checked(const MenuList& m, int32_t id) {
  const MenuItem* item = FindMenuItem(m, id);
  return item != nullptr && HasFlag(*item, kMenuChecked);
}

// A missing item gives a marker text, so a comparison fails with a readable message instead of
// reading through a null pointer.
std::string Text(const MenuList& m, int32_t id) {
  const MenuItem* item = FindMenuItem(m, id);
  return item != nullptr ? item->text : "<missing>";
}

// The top-level titles, and the items of one submenu by title.
std::vector<std::string> TopLevel(const MenuList& m) {
  std::vector<std::string> titles;
  int depth = 0;
  for (const MenuItem& item : m) {
    // The post-increment tests the depth before this submenu opens, so a title is taken only at
    // depth 0. The increment runs for submenu items alone, because && stops early for the others.
    if (HasFlag(item, kMenuSubmenu) && depth++ == 0) titles.push_back(item.text);
    if (HasFlag(item, kMenuSubmenuEnd)) --depth;
  }
  return titles;
}

// Collects the ids that lie directly inside the submenu with this title. While depth is -1 the
// loop is still searching; 0 means inside the submenu and 1 or more inside a nested one, whose
// items are left out. An unknown title gives an empty list.
std::vector<int32_t> SubmenuIds(const MenuList& m, const std::string& title) {
  std::vector<int32_t> ids;
  int depth = -1;
  for (const MenuItem& item : m) {
    if (depth < 0) {
      if (HasFlag(item, kMenuSubmenu) && item.text == title) depth = 0;
      continue;
    }
    if (HasFlag(item, kMenuSubmenu)) ++depth;
    else if (HasFlag(item, kMenuSubmenuEnd)) {
      // An end mark at depth 0 closes the submenu that was searched for and ends the scan. At
      // depth 1 it closes a nested one and brings depth back to 0.
      if (depth-- == 0) break;
    } else if (depth == 0 && !HasFlag(item, kMenuSeparator)) ids.push_back(item.id);
  }
  return ids;
}

TEST(MainMenu, PopupsAndTheirOrder) {
  TestPlugin t;
  const MenuList m = BuildMainMenu(t.p);
  EXPECT_EQ(TopLevel(m), (std::vector<std::string>{"&File", "&Modify", "&View", "&Display", "&Options", "&Info"}));
  EXPECT_EQ(SubmenuIds(m, "F-Key File"), (std::vector<int32_t>{40010, 40011, 40014, 40015, 40053, 40054}));
  EXPECT_EQ(SubmenuIds(m, "&File"), (std::vector<int32_t>{40076, 40018, 40004, 40077, 40052, 40001}));
  // "B Scale" is last although its id lies between G#/Ab and A.
  EXPECT_EQ(SubmenuIds(m, "Note Color Mode"),
            (std::vector<int32_t>{40027, 40028, 40029, 40030, 40031, 40032, 40033, 40034, 40035, 40036, 40037,
                                  40039, 40040, 40038}));
  EXPECT_EQ(SubmenuIds(m, "&Info"), (std::vector<int32_t>{40023, 40024, 40025}));
  EXPECT_EQ(SubmenuIds(m, "&Modify"), (std::vector<int32_t>{40082, 40102, 40083}));
  // Every non-greyed item has a handler; greyed ones have none.
  for (const MenuItem& item : m) {
    if ((item.flags & (kMenuSeparator | kMenuSubmenu | kMenuSubmenuEnd)) != 0) continue;
    // The equality checks both directions: an enabled item without a handler fails, and so does a
    // greyed item that has one.
    EXPECT_EQ(IsCommand(item.id), !HasFlag(item, kMenuGrayed)) << item.id << " " << item.text;
  }
  for (int32_t id : {40050, 40099, 40101, 40065, 40100, 40058, 40081})
    EXPECT_TRUE(HasFlag(*FindMenuItem(m, id), kMenuGrayed)) << id;
}

TEST(MainMenu, CheckMarksFollowTheSettings) {
  TestPlugin t;
  MenuList m = BuildMainMenu(t.p);
  EXPECT_TRUE(Checked(m, 40027));
  EXPECT_TRUE(Checked(m, 40041));
  for (int32_t id : {40028, 40038, 40042, 40053, 40054, 40074, 40075, 40008, 40019}) EXPECT_FALSE(Checked(m, id)) << id;

  SetNoteColorMode(t.p, 13);  // B
  SetScaleType(t.p, 1);
  t.p.prefs.linkAltFKeys = 1;
  t.p.prefs.autoSolo = 1;
  t.p.view.multiTrackVisible = true;
  t.p.engine.outputs[4].shortMsgMode = 1;
  // The list is a snapshot of the settings at build time, so it is built again after each group of
  // changes.
  m = BuildMainMenu(t.p);
  // Exactly one of the 14 colour items may carry the mark. Mode 13 belongs to id 40038, not to the
  // last id 40040, so the mark does not follow id order at the end.
  for (int32_t id = 40027; id <= 40040; ++id) EXPECT_EQ(Checked(m, id), id == 40038) << id;
  EXPECT_FALSE(Checked(m, 40041));
  EXPECT_TRUE(Checked(m, 40042));
  EXPECT_FALSE(Checked(m, 40053));
  EXPECT_TRUE(Checked(m, 40054));
  EXPECT_TRUE(Checked(m, 40075));
  // Output 4 alone has its short message mode set, which is enough to check this item.
  EXPECT_TRUE(Checked(m, 40074));
  EXPECT_TRUE(Checked(m, 40008));
  EXPECT_FALSE(Checked(m, 40019));

  // Both links on (from a file) show only the plain one.
  t.p.prefs.linkFKeys = 1;
  m = BuildMainMenu(t.p);
  EXPECT_TRUE(Checked(m, 40053));
  EXPECT_FALSE(Checked(m, 40054));
}

TEST(MainMenu, RelabelledItemsCarryTheirValues) {
  TestPlugin t;
  MenuList m = BuildMainMenu(t.p);
  EXPECT_EQ(Text(m, 40084), "Midi Record Latency Adjust \t0 Samples");
  EXPECT_EQ(Text(m, 40103), "Global Midi-In Chan Filter \tAll Chans ");
  EXPECT_EQ(Text(m, 40096), "Humanize Min Deviation \t-12 Ticks");
  EXPECT_EQ(Text(m, 40097), "Humanize Max Deviation \t12 Ticks");
  EXPECT_EQ(Text(m, 40091), "Note Velocity - Randomize Min Deviation \t-10");
  EXPECT_EQ(Text(m, 40092), "Note Velocity - Randomize Max Deviation \t10");
  t.p.prefs.input.recordLatency = -8192;
  t.p.prefs.input.channelFilter = 2;
  m = BuildMainMenu(t.p);
  EXPECT_EQ(Text(m, 40084), "Midi Record Latency Adjust \t-8192 Samples");
  // The stored filter counts channels from 0, so the value 2 is shown as channel 03.
  EXPECT_EQ(Text(m, 40103), "Global Midi-In Chan Filter \tChan 03");
}

// ---------------------------------------------------------------------------
// Commands.

struct WindowLog {
  std::vector<std::string> calls;
  std::vector<int32_t> popupAnswers;  // consumed in order; then dismissed
  size_t popups = 0;
};

// The hooks are lambdas without captures and reach the log through the context pointer, so the log
// must outlive the returned object. The popup hook counts its openings in popups and adds nothing
// to calls.
CommandWindows FakeWindows(WindowLog& log) {
  CommandWindows w;
  w.context = &log;
  w.hidePlugin = [](void* c, Plugin&, bool store) {
    static_cast<WindowLog*>(c)->calls.push_back(store ? "hide+store" : "hide");
  };
  w.showWindow = [](void* c, Plugin&, int32_t code) {
    static_cast<WindowLog*>(c)->calls.push_back("show " + std::to_string(code));
  };
  w.recallViewKey = [](void* c, Plugin&, int32_t slot) {
    static_cast<WindowLog*>(c)->calls.push_back("recall " + std::to_string(slot));
  };
  w.popupMenu = [](void* c, Plugin&, const MenuList&) {
    auto* log = static_cast<WindowLog*>(c);
    const size_t k = log->popups++;
    // Once the scripted answers run out, each further popup counts as dismissed. This is what ends
    // a command that reopens its menu after every choice.
    return k < log->popupAnswers.size() ? log->popupAnswers[k] : kNoMenuChoice;
  };
  w.syncMenu = [](void* c, Plugin&) { static_cast<WindowLog*>(c)->calls.push_back("sync"); };
  w.redrawNotes = [](void* c, Plugin&) { static_cast<WindowLog*>(c)->calls.push_back("redraw"); };
  w.showAbout = [](void* c, Plugin&) { static_cast<WindowLog*>(c)->calls.push_back("about"); };
  return w;
}

// The log must be declared before windows: members are initialised in declaration order, and
// FakeWindows stores the address of the log.
struct CommandRig {
  TestPlugin t;
  WindowLog log;
  CommandWindows windows = FakeWindows(log);
  CommandPlace place;
  CommandRig() {
    t.Init();
    // Drops any message boxes left from Init, so that the tests count their own from zero.
    t.host.boxes.clear();
  }
  bool Run(int32_t id) { return RunCommand(t.p, id, place, windows); }
};

TEST(Commands, ColourModeAndScaleSetThePreferencesAndRedraw) {
  CommandRig r;
  EXPECT_TRUE(r.Run(40033));  // "E Scale"
  EXPECT_EQ(r.t.p.prefs.noteColorMode, 6);
  EXPECT_TRUE(r.Run(40038));  // "B Scale"
  EXPECT_EQ(r.t.p.prefs.noteColorMode, 13);
  EXPECT_TRUE(r.Run(40042));
  EXPECT_EQ(r.t.p.prefs.scaleType, 1);
  // Each of the three commands updates the menu first and then redraws the notes.
  EXPECT_EQ(r.log.calls, (std::vector<std::string>{"sync", "redraw", "sync", "redraw", "sync", "redraw"}));
}

TEST(Commands, RangeCommandsWithoutAMarkedRangeWarnOnce) {
  CommandRig r;
  for (int32_t id : {40047, 40094, 40059, 40066, 40090, 40055, 40056, 40078, 40080}) {
    r.t.host.boxes.clear();
    EXPECT_TRUE(r.Run(id));
    ASSERT_EQ(r.t.host.boxes.size(), 1u) << id;
    EXPECT_EQ(r.t.host.boxes[0].text, kNoMarkedRangeText) << id;
  }
  EXPECT_EQ(r.log.popups, 0u) << "no value menu opens without a range";
}

TEST(Commands, LinksHideAboutAndAutoSolo) {
  CommandRig r;
  r.Run(40053);
  // Turning the Alt link on clears the plain link that the command before it had set.
  r.Run(40054);
  EXPECT_EQ(r.t.p.prefs.linkFKeys, 0);
  EXPECT_EQ(r.t.p.prefs.linkAltFKeys, 1);
  r.Run(40075);
  EXPECT_EQ(r.t.p.prefs.autoSolo, 1);
  r.Run(40001);
  r.Run(40025);
  r.Run(40008);
  // The first three syncs come from the two links and auto solo. The hide command also asks for a
  // store, and the last command shows its window before it syncs the menu.
  EXPECT_EQ(r.log.calls, (std::vector<std::string>{"sync", "sync", "sync", "hide+store", "about", "show 1", "sync"}));
  EXPECT_FALSE(r.Run(40050)) << "greyed: no handler";
  EXPECT_FALSE(r.Run(12345));
}

TEST(Commands, PortAndChannelPopups) {
  CommandRig r;
  r.t.p.engine.outputs[2].outDevice = 0;
  // The port menu comes back after each choice until dismissed.
  r.log.popupAnswers = {2, 2, 2};
  r.Run(40074);
  // Three answers and the final dismissal make four openings.
  EXPECT_EQ(r.log.popups, 4u);
  // The mode goes 0, 1, 0, 1, so an odd number of toggles leaves it on.
  EXPECT_EQ(r.t.p.engine.outputs[2].shortMsgMode, 1);  // toggled three times
  // The channel menu: index 4 is "Chan 03" (after "All Chans" and the separator).
  r.log.popups = 0;
  r.log.popupAnswers = {4};
  r.Run(40103);
  EXPECT_EQ(r.t.p.prefs.input.channelFilter.load(), 2);
  // Dismissed: nothing changes.
  r.log.popups = 0;
  r.log.popupAnswers = {};
  r.Run(40103);
  EXPECT_EQ(r.t.p.prefs.input.channelFilter.load(), 2);
}

TEST(Commands, WithoutWindowsNothingCrashes) {
  CommandRig r;
  // No hook is assigned here, so a command has to cope with a window function that was not
  // supplied and still report that it was handled.
  const CommandWindows none;
  for (int32_t id : {40001, 40002, 40003, 40008, 40019, 40023, 40024, 40025, 40074, 40103, 40027, 40041})
    EXPECT_TRUE(RunCommand(r.t.p, id, r.place, none)) << id;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys.

namespace {

TEST(KeyMap, TheShortcutsTheMenuTextsShow) {
  TestPlugin t;
  const MenuList m = BuildMainMenu(t.p);
  struct Case {
    KeyChord chord;
    const char* shownAs;
  };
  const Case cases[] = {
      {{'Q', false, false, false}, "\t{Q}"},
      {{'Q', true, false, false}, "\t{Shift-Q}"},
      {{'Q', false, true, false}, "\t{Ctrl-Q}"},
  };
  for (const Case& c : cases) {
    const int32_t id = CommandForKey(c.chord);
    ASSERT_NE(id, 0) << c.shownAs;
    const std::string text = Text(m, id);
    // Compares the tail of the menu text with the shortcut, which ties the key table to what the
    // user reads in the menu.
    EXPECT_EQ(text.substr(text.size() - std::strlen(c.shownAs)), c.shownAs);
  }
  // Shift and Ctrl together match no entry, and neither does the last modifier flag alone; 0 means
  // no command.
  EXPECT_EQ(CommandForKey({'Q', true, true, false}), 0);
  EXPECT_EQ(CommandForKey({'Q', false, false, true}), 0);
  EXPECT_EQ(CommandForKey({'W', false, false, false}), 0);
}

}  // namespace

namespace {

TEST(Commands, MouseConfinementIsReleasedBeforeAMessageBox) {
  CommandRig r;
  // The counter is static because the hook takes a lambda without captures. It is set to 0 again
  // below, since a static keeps its value when the test is repeated in one process.
  static int releases = 0;
  releases = 0;
  r.t.p.ui.notices.beforeModalUi = [](void*, Plugin&) { ++releases; };
  const size_t boxesBefore = r.t.host.boxes.size();
  r.Run(40094);  // humanize without a marked range: the warning box
  ASSERT_EQ(r.t.host.boxes.size(), boxesBefore + 1);
  EXPECT_EQ(releases, 1);
}

}  // namespace
