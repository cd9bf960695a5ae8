// The reference host's window-command arguments: key names to virtual-key
// codes, quoted titles and item texts, modifiers and options, the drag path.
// Virtual-key values are the documented Windows codes.
#include <gtest/gtest.h>

#include "../../tools/qelhost/ui_args.h"

using namespace ui_args;

// Names are accepted in either case. A single digit means the key with that digit, so "7" gives
// 0x37 and not code 7, while "65" is read as a code and gives 0x41. A leading zero as in "07" or
// "F01" is refused.
TEST(QelhostUiArgs, KeyNamesGiveTheWindowsVirtualKeys) {
  const struct {
    const char* word;
    int vk;  // -1: not a key
  } cases[] = {
      {"SPACE", 0x20}, {"space", 0x20},   {"HOME", 0x24},     {"END", 0x23},      {"DELETE", 0x2E},
      {"INSERT", 0x2D}, {"LEFT", 0x25},   {"RIGHT", 0x27},    {"UP", 0x26},       {"DOWN", 0x28},
      {"PAGEUP", 0x21}, {"PAGEDOWN", 0x22}, {"ENTER", 0x0D},  {"ESCAPE", 0x1B},   {"TAB", 0x09},
      {"BACKSPACE", 0x08}, {"NUMPAD0", 0x60}, {"NUMPAD4", 0x64}, {"NUMPAD9", 0x69}, {"ADD", 0x6B},
      {"SUBTRACT", 0x6D}, {"MULTIPLY", 0x6A}, {"DIVIDE", 0x6F}, {"DECIMAL", 0x6E}, {"F1", 0x70},
      {"F3", 0x72},     {"F12", 0x7B},    {"F24", 0x87},      {"A", 0x41},        {"z", 0x5A},
      {"0", 0x30},      {"7", 0x37},      {"PLUS", 0xBB},     {"MINUS", 0xBD},    {"COMMA", 0xBC},
      {"PERIOD", 0xBE},
      // Numbers of two digits or more are virtual-key codes.
      {"65", 0x41},     {"0x72", 0x72},   {"254", 254},
      // Not keys: out of range, F0/F25, a bare F is the letter, junk.
      {"F", 0x46},      {"F0", -1},       {"F25", -1},        {"F01", -1},        {"255", -1},
      {"07", -1},       {"NUMPAD10", -1}, {"NUMPAD", -1},     {"SPACEBAR", -1},   {"", -1},
  };
  for (const auto& c : cases) {
    uint16_t vk = 0;
    const bool ok = ParseKey(c.word, vk);
    EXPECT_EQ(ok, c.vk >= 0) << c.word;
    // vk is compared only after a successful parse, so a wrongly accepted word gives one failure
    // and not two.
    if (ok && c.vk >= 0) {
      EXPECT_EQ(vk, c.vk) << c.word;
    }
  }
}

TEST(QelhostUiArgs, KeyCommandTakesModifiersInAnyOrderAndATarget) {
  KeyArgs a;
  // The parsers return an empty text on success and an error message otherwise, so the tests
  // compare with "" and leave the wording of the message open.
  ASSERT_EQ(ParseKeyCommand("F3 alt shift to=MIDI_TESSARIN_MULTITRACK", a), "");
  EXPECT_EQ(a.vk, 0x72);
  // The order of the fields is shift, ctrl, alt, so this is shift and alt without ctrl.
  EXPECT_EQ(a.mods, (Modifiers{true, false, true}));
  EXPECT_EQ(a.toClass, "MIDI_TESSARIN_MULTITRACK");

  KeyArgs b;
  // Refused in turn: no key, an unknown key, an unknown modifier and a target without a class
  // name.
  EXPECT_NE(ParseKeyCommand("", b), "");
  EXPECT_NE(ParseKeyCommand("SPACEBAR", b), "");
  EXPECT_NE(ParseKeyCommand("A meta", b), "");
  EXPECT_NE(ParseKeyCommand("A to=", b), "");
}

TEST(QelhostUiArgs, QuotedWordsKeepSpacesAndEscapes) {
  std::vector<Token> t;
  // Inside quotes a backslash makes the next quote or backslash literal, and runs of spaces
  // survive. Outside quotes, spaces separate the words.
  ASSERT_EQ(Tokenize(R"(MIDI_TESSARIN_MSG "About  box" 10 -3 "say \"hi\" \\")", t), "");
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].text, "MIDI_TESSARIN_MSG");
  // The quoted flag has to be kept, because later parsers use it to tell a title from a class name
  // or an option with the same letters.
  EXPECT_FALSE(t[0].quoted);
  EXPECT_EQ(t[1].text, "About  box");
  EXPECT_TRUE(t[1].quoted);
  EXPECT_EQ(t[3].text, "-3");
  EXPECT_EQ(t[4].text, R"(say "hi" \)");
  EXPECT_NE(Tokenize(R"(A "open)", t), "");
  // An empty quoted title is a title.
  WindowArgs w;
  ASSERT_EQ(ParseWindow(R"(MIDI_TESSARIN "")", w), "");
  // hasTitle separates an empty title from no title at all; the text alone could not show the
  // difference.
  EXPECT_TRUE(w.target.hasTitle);
  EXPECT_EQ(w.target.title, "");
  // The class must be unquoted and the title quoted, so a second bare word is an error and not a
  // title.
  EXPECT_NE(ParseWindow(R"("MIDI_TESSARIN")", w), "");
  EXPECT_NE(ParseWindow("MIDI_TESSARIN extra", w), "");
}

TEST(QelhostUiArgs, ClickOptions) {
  ClickArgs a;
  // Coordinates may be negative, and the options follow them as bare words.
  ASSERT_EQ(ParseClick(R"(MIDI_TESSARIN_MSG "About" 12 -4 right ctrl hold=250 double)", a), "");
  EXPECT_EQ(a.target.windowClass, "MIDI_TESSARIN_MSG");
  EXPECT_EQ(a.target.title, "About");
  EXPECT_EQ(a.x, 12);
  EXPECT_EQ(a.y, -4);
  EXPECT_EQ(a.button, Button::kRight);
  EXPECT_EQ(a.mods, (Modifiers{false, true, false}));
  EXPECT_EQ(a.holdMs, 250);
  EXPECT_TRUE(a.doubleClick);

  ClickArgs d;
  ASSERT_EQ(ParseClick("MIDI_TESSARIN 0 0", d), "");
  EXPECT_EQ(d.button, Button::kLeft);
  EXPECT_EQ(d.holdMs, 0);
  EXPECT_FALSE(d.doubleClick);

  // Covers a missing and a non-numeric coordinate, hold times below and above the allowed range,
  // an unknown option, an empty command, and an option in quotes, which does not count as one.
  for (const char* bad : {"MIDI_TESSARIN 5", "MIDI_TESSARIN x 5", "MIDI_TESSARIN 1 2 hold=-1", "MIDI_TESSARIN 1 2 hold=60001",
                          "MIDI_TESSARIN 1 2 triple", "", "MIDI_TESSARIN 1 2 \"left\""}) {
    ClickArgs c;
    EXPECT_NE(ParseClick(bad, c), "") << bad;
  }
}

TEST(QelhostUiArgs, DragPathEndsExactlyAtTheEndPoint) {
  DragArgs a;
  // The path leaves out the start point and holds one point per step, so steps=4 gives four points
  // with the end point last.
  ASSERT_EQ(ParseDrag("MIDI_TESSARIN_MULTITRACK 10 10 50 30 steps=4 shift right", a), "");
  EXPECT_EQ(a.button, Button::kRight);
  EXPECT_TRUE(a.mods.shift);
  // (50-10)/4 = 10 and (30-10)/4 = 5 a step.
  EXPECT_EQ(DragPath(a), (std::vector<Point>{{20, 15}, {30, 20}, {40, 25}, {50, 30}}));

  // 0 -> 5 in 2 steps: 2.5 rounds away from zero to 3; backwards -2.5 to -3.
  DragArgs b;
  ASSERT_EQ(ParseDrag("W 0 0 5 -5 steps=2", b), "");
  EXPECT_EQ(DragPath(b), (std::vector<Point>{{3, -3}, {5, -5}}));

  DragArgs c;
  ASSERT_EQ(ParseDrag("W 1 2 3 4", c), "");
  // Without steps= the drag takes 8 steps. From 1 to 3 that is a quarter pixel each, yet the last
  // point must still be exactly the end point.
  EXPECT_EQ(c.steps, 8);
  EXPECT_EQ(DragPath(c).back(), (Point{3, 4}));
  EXPECT_NE(ParseDrag("W 1 2 3", c), "");
  EXPECT_NE(ParseDrag("W 1 2 3 4 steps=0", c), "");
  EXPECT_FALSE(c.rightClick);

  // A right click before the release (a drag that turns into a copy).
  DragArgs d;
  ASSERT_EQ(ParseDrag("W 1 2 3 4 shift right-click", d), "");
  // "right-click" is a separate flag and not a button choice: the drag itself stays on the left
  // button, unlike with "right".
  EXPECT_TRUE(d.rightClick);
  EXPECT_EQ(d.button, Button::kLeft);
  EXPECT_NE(ParseDrag("W 1 2 3 4 \"right-click\"", d), "");
}

TEST(QelhostUiArgs, WheelAndMove) {
  WheelArgs a;
  // The last argument says whether a delta is expected. With true it is required and may not be 0;
  // with false, for a move, a third number is an unknown word.
  ASSERT_EQ(ParseWheel("W 5 6 -120 ctrl", a, true), "");
  EXPECT_EQ(a.delta, -120);
  EXPECT_TRUE(a.mods.ctrl);
  EXPECT_NE(ParseWheel("W 5 6 0", a, true), "");
  EXPECT_NE(ParseWheel("W 5 6", a, true), "");
  WheelArgs m;
  ASSERT_EQ(ParseWheel("W 5 6 alt", m, false), "");
  EXPECT_TRUE(m.mods.alt);
  EXPECT_NE(ParseWheel("W 5 6 120", m, false), "");
}

TEST(QelhostUiArgs, PopupPickByTextOrId) {
  PopupPick a;
  // An item text must be quoted and an id must not be, which keeps the two forms apart. Exactly
  // one of them is allowed, and 70000 fails because it does not fit in 16 bits.
  ASSERT_EQ(ParsePopupPick(R"("Port 01: Out A")", a), "");
  EXPECT_FALSE(a.byId);
  EXPECT_EQ(a.text, "Port 01: Out A");
  PopupPick b;
  ASSERT_EQ(ParsePopupPick("id=4016", b), "");
  EXPECT_TRUE(b.byId);
  EXPECT_EQ(b.id, 4016);
  PopupPick c;
  EXPECT_NE(ParsePopupPick("Chan", c), "");
  EXPECT_NE(ParsePopupPick("id=70000", c), "");
  EXPECT_NE(ParsePopupPick(R"("A" "B")", c), "");
}

TEST(QelhostUiArgs, MenuTextMatchesWithoutMarksAndShortcuts) {
  // The first argument is the menu's own text, the second the one asked for. An exact match
  // counts; otherwise the mark & is dropped, && stands for one &, and everything from the tab on
  // is ignored.
  EXPECT_TRUE(MenuTextMatches("&Close", "&Close"));
  EXPECT_TRUE(MenuTextMatches("&Close", "Close"));
  EXPECT_TRUE(MenuTextMatches("Quantize To Grid  [Entire Note]\t{Q}", "Quantize To Grid  [Entire Note]"));
  EXPECT_TRUE(MenuTextMatches("Salt && Pepper", "Salt & Pepper"));
  EXPECT_FALSE(MenuTextMatches("Chan 01", "Chan 1"));
  // Only the tab and what follows it are cut. The space before the tab belongs to the text, so the
  // request has to include it.
  EXPECT_FALSE(MenuTextMatches("Global Midi-In Chan Filter \tAll Chans ", "Global Midi-In Chan Filter"));
  EXPECT_TRUE(MenuTextMatches("Global Midi-In Chan Filter \tAll Chans ", "Global Midi-In Chan Filter "));
}

TEST(QelhostUiArgs, MenuIdsScreenshotsAndRepaints) {
  int32_t id = 0;
  ASSERT_EQ(ParseMenuId("40027", id), "");
  EXPECT_EQ(id, 40027);
  EXPECT_NE(ParseMenuId("70000", id), "");
  EXPECT_NE(ParseMenuId("40027 40028", id), "");

  ScreenshotArgs s;
  // The title is optional, and its quotes tell it from the file name, which may itself be quoted
  // to hold spaces. The .PNG ending is accepted in capitals, while .bmp is refused.
  ASSERT_EQ(ParseScreenshot(R"(MIDI_TESSARIN "Main" "docs/shots/main window.PNG")", s), "");
  EXPECT_EQ(s.target.title, "Main");
  EXPECT_EQ(s.file, "docs/shots/main window.PNG");
  EXPECT_FALSE(s.clientOnly);
  ScreenshotArgs c;
  ASSERT_EQ(ParseScreenshot("MIDI_TESSARIN strip.png client", c), "");
  EXPECT_TRUE(c.clientOnly);
  EXPECT_EQ(c.file, "strip.png");
  EXPECT_NE(ParseScreenshot("MIDI_TESSARIN strip.png frame", c), "");
  EXPECT_NE(ParseScreenshot("MIDI_TESSARIN shot.bmp", s), "");
  EXPECT_NE(ParseScreenshot("MIDI_TESSARIN", s), "");

  RepaintArgs r;
  // The four numbers are left, top, right and bottom, not a width and height: rect=10,0,10,20 is
  // refused below because left equals right and the area is empty.
  ASSERT_EQ(ParseRepaint("MIDI_TESSARIN 200 frame rect=0,0,640,20", r), "");
  EXPECT_EQ(r.count, 200);
  EXPECT_TRUE(r.frame);
  // Stops the test here if no rectangle was parsed, since rect has a meaning only when hasRect is
  // set.
  ASSERT_TRUE(r.hasRect);
  EXPECT_EQ(r.rect[2], 640);
  EXPECT_EQ(r.rect[3], 20);
  for (const char* bad : {"MIDI_TESSARIN 0", "MIDI_TESSARIN 5 rect=0,0,10", "MIDI_TESSARIN 5 rect=0,0,10,20,30",
                          "MIDI_TESSARIN 5 rect=10,0,10,20", "MIDI_TESSARIN 5 rect=0,,10,20"}) {
    RepaintArgs b;
    EXPECT_NE(ParseRepaint(bad, b), "") << bad;
  }
}
