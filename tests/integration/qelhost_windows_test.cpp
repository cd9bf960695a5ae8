// The reference host's window commands, end to end under Wine, on the host's
// own test window (test-window: 320 x 200 at 100,100, client area left half
// red, right half blue, a green square 20,20-30,30; it logs the input it
// gets as "test-input ..."). No plug-in is loaded: what is tested is that
// the input arrives where and as the script says.
#include <gtest/gtest.h>

#include <string>

#include "qelhost_harness.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Lines of the log from the first one equal to `first` on, `count` of them.
std::vector<std::string> LinesFrom(const QelhostRun& run, const std::string& first, size_t count) {
  const int at = FindLine(run, first);
  if (at < 0) return {};
  const auto begin = run.log.begin() + at;
  return std::vector<std::string>(begin, begin + static_cast<long>(std::min(count, run.log.size() - static_cast<size_t>(at))));
}

TEST(QelhostWindows, MouseInputArrivesAtClientCoordinatesWithItsModifiers) {
  const QelhostRun run = RunQelhost(R"(
    test-window
    click QelHostTestWindow 50 60
    click QelHostTestWindow 150 70 shift ctrl
    click QelHostTestWindow 200 80 middle hold=150
    click QelHostTestWindow 60 90 double
    drag QelHostTestWindow 10 10 50 30 steps=4 alt
    wheel QelHostTestWindow 40 40 -120 ctrl
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::vector<std::string> mouse = [&] {
    std::vector<std::string> lines;
    for (const std::string& l : LinesStartingWith(run, "test-input "))
      if (l.find(" key") == std::string::npos) lines.push_back(l);
    return lines;
  }();
  const std::vector<std::string> expected = {
      "test-input left-down 50 60 shift=0 ctrl=0 alt=0",
      "test-input left-up 50 60 shift=0 ctrl=0 alt=0",
      // Ctrl and Shift are down before the press and up after the release.
      "test-input left-down 150 70 shift=1 ctrl=1 alt=0",
      "test-input left-up 150 70 shift=1 ctrl=1 alt=0",
      "test-input middle-down 200 80 shift=0 ctrl=0 alt=0",
      "test-input middle-up 200 80 shift=0 ctrl=0 alt=0",
      // The class takes double clicks: the second press is one.
      "test-input left-down 60 90 shift=0 ctrl=0 alt=0",
      "test-input left-up 60 90 shift=0 ctrl=0 alt=0",
      "test-input left-double 60 90 shift=0 ctrl=0 alt=0",
      "test-input left-up 60 90 shift=0 ctrl=0 alt=0",
      // 10,10 to 50,30 in four moves of 10,5; Alt held throughout.
      "test-input left-down 10 10 shift=0 ctrl=0 alt=1",
      "test-input drag-move 20 15 shift=0 ctrl=0 alt=1",
      "test-input drag-move 30 20 shift=0 ctrl=0 alt=1",
      "test-input drag-move 40 25 shift=0 ctrl=0 alt=1",
      "test-input drag-move 50 30 shift=0 ctrl=0 alt=1",
      "test-input left-up 50 30 shift=0 ctrl=0 alt=1",
      "test-input wheel -120 shift=0 ctrl=1",
  };
  EXPECT_EQ(mouse, expected) << Describe(run);
}

TEST(QelhostWindows, KeysByNameWithModifiersAndFocus) {
  const QelhostRun run = RunQelhost(R"(
    test-window
    key A
    key F3 shift
    key LEFT ctrl
    key NUMPAD4
    key DELETE alt
    key 0x20 to=QelHostTestWindow
    key 7
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  std::vector<std::string> keys;
  for (const std::string& l : LinesStartingWith(run, "test-input key "))
    if (l.rfind("test-input key 16 ", 0) != 0 && l.rfind("test-input key 17 ", 0) != 0 &&
        l.rfind("test-input key 18 ", 0) != 0)
      keys.push_back(l);
  const std::vector<std::string> expected = {
      "test-input key 65 shift=0 ctrl=0 alt=0",   // A
      "test-input key 114 shift=1 ctrl=0 alt=0",  // F3 = 0x72
      "test-input key 37 shift=0 ctrl=1 alt=0",   // LEFT = 0x25
      "test-input key 100 shift=0 ctrl=0 alt=0",  // NUMPAD4 = 0x64
      "test-input key 46 shift=0 ctrl=0 alt=1",   // DELETE = 0x2E, as WM_SYSKEYDOWN
      "test-input key 32 shift=0 ctrl=0 alt=0",   // SPACE by number
      "test-input key 55 shift=0 ctrl=0 alt=0",   // the digit 7
  };
  EXPECT_EQ(keys, expected) << Describe(run);
  // Every key that went down came up (the modifiers last).
  EXPECT_GE(FindLine(run, "test-input keyup 18"), FindLine(run, "test-input keyup 46")) << Describe(run);
}

TEST(QelhostWindows, WindowsMenusAndGreyedItems) {
  const QelhostRun run = RunQelhost(R"(
    test-window
    window QelHostTestWindow
    window QelHostTestWindow "Test"
    window QelHostTestWindow "Other"
    window QelHostMainWindow
    menu-state 100
    menu-state 101
    menu-state 999
    on-window QelHostTestWindow "Modal" click 10 12
    on-window QelHostTestWindow "Modal" key ESCAPE
    menu 102
    menu 101
    menu 102
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::vector<std::string> windows = LinesStartingWith(run, "window ");
  ASSERT_EQ(windows.size(), 4u) << Describe(run);
  // 320 x 200 at 100,100; the client area is what the caption and the menu
  // bar leave, so only its presence is checked here.
  EXPECT_EQ(windows[0].rfind("window QelHostTestWindow visible=1 enabled=1 rect=100,100,420,300 client=", 0), 0u)
      << windows[0];
  EXPECT_EQ(windows[1].rfind("window QelHostTestWindow \"Test\" visible=1 enabled=1 rect=100,100,420,300", 0), 0u);
  EXPECT_EQ(windows[2], "window QelHostTestWindow \"Other\" none");
  // The host's own window is hidden unless --show.
  EXPECT_EQ(windows[3].rfind("window QelHostMainWindow visible=0 enabled=1 ", 0), 0u) << windows[3];

  EXPECT_TRUE(HasLine(run, "menu 100 checked=1 grayed=0 text=\"&Alpha\"")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "menu 101 checked=0 grayed=1 text=\"Beta\\tCtrl+B\"")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "menu 999 none")) << Describe(run);
  const int sent = FindLine(run, "menu-command 102");
  ASSERT_GE(sent, 0) << Describe(run);
  EXPECT_EQ(FindLine(run, "test-input command 102"), sent + 1);
  // Item 102 opens a modal window that only a click or a key closes: the
  // queued answers do, in order, from outside the modal loop.
  EXPECT_EQ(LinesStartingWith(run, "test-input modal closed by "),
            (std::vector<std::string>{"test-input modal closed by click 10", "test-input modal closed by key 27"}))
      << Describe(run);
  EXPECT_TRUE(HasLine(run, "on-window QelHostTestWindow \"Modal\" click 10 12"));
  // A greyed item cannot be chosen: nothing reaches the window.
  EXPECT_TRUE(HasLine(run, "menu-command 101 grayed"));
  EXPECT_FALSE(HasLine(run, "test-input command 101"));
}

TEST(QelhostWindows, PopupMenusAreAnsweredInOrder) {
  const QelhostRun run = RunQelhost(R"(
    test-window
    popup-pick "Four"
    popup-pick id=200
    popup-pick "Two"
    popup-cancel
    popup-pick "Three"
    popup-pick "Five"
    click QelHostTestWindow 100 100 right
    click QelHostTestWindow 100 100 right
    click QelHostTestWindow 100 100 right
    click QelHostTestWindow 100 100 right
    click QelHostTestWindow 100 100 right
    click QelHostTestWindow 100 100 right
    click QelHostTestWindow 100 100 right
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "test-input popup -> "),
            (std::vector<std::string>{"test-input popup -> 203", "test-input popup -> 200", "test-input popup -> 201",
                                      "test-input popup -> 0", "test-input popup -> 0", "test-input popup -> 0",
                                      "test-input popup -> 0"}))
      << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "popup-answer"),
            (std::vector<std::string>{"popup-answer 203 \"Four\"", "popup-answer 200 id=200",
                                      "popup-answer 201 \"Two\"", "popup-answer cancel",
                                      "popup-answer grayed \"Three\" -> cancel",
                                      "popup-answer missing \"Five\" -> cancel",
                                      // none queued: Escape
                                      "popup-answer cancel"}))
      << Describe(run);
  // The items as the menu holds them, separators left out.
  EXPECT_EQ(LinesFrom(run, "popup items=5", 5),
            (std::vector<std::string>{"popup items=5", "popup-item 200 checked=0 grayed=0 text=\"&One\"",
                                      "popup-item 201 checked=1 grayed=0 text=\"Two\\tCtrl+T\"",
                                      "popup-item 202 checked=0 grayed=1 text=\"Three\"",
                                      "popup-item 203 checked=0 grayed=0 text=\"Four\""}));
}

TEST(QelhostWindows, PixelsScreenshotsCursorAndRepaintTimes) {
  const QelhostRun run = RunQelhost(R"(
    test-window
    pixel QelHostTestWindow 5 5
    pixel QelHostTestWindow 25 25
    pixel QelHostTestWindow 300 100
    screenshot QelHostTestWindow shot.png
    move QelHostTestWindow 30 30
    cursor
    repaint-time QelHostTestWindow 20
    repaint-time QelHostTestWindow 20 frame rect=0,0,100,20
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(HasLine(run, "pixel QelHostTestWindow 5 5 255 0 0")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "pixel QelHostTestWindow 25 25 0 255 0")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "pixel QelHostTestWindow 300 100 0 0 255")) << Describe(run);
  EXPECT_TRUE(HasLine(run, "screenshot QelHostTestWindow \"shot.png\" 320x200")) << Describe(run);
  // The test window's class cursor is a system one.
  EXPECT_TRUE(HasLine(run, "cursor system")) << Describe(run);
  const std::vector<std::string> times = LinesStartingWith(run, "repaint-time QelHostTestWindow n=20 mean_us=");
  EXPECT_EQ(times.size(), 2u) << Describe(run);

  // The picture is the whole window: its client area (where the red pixel at
  // client 5,5 is) lies inside, below the caption and the menu bar.
  const std::string png = ReadWorkFile(run, "shot.png");
  int w = 0, h = 0, n = 0;
  unsigned char* rgb = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                             static_cast<int>(png.size()), &w, &h, &n, 3);
  ASSERT_NE(rgb, nullptr) << "shot.png is not a PNG";
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  int red = 0, blue = 0, green = 0;
  for (int i = 0; i < w * h; ++i) {
    const unsigned char* p = rgb + i * 3;
    red += p[0] == 255 && p[1] == 0 && p[2] == 0;
    green += p[0] == 0 && p[1] == 255 && p[2] == 0;
    blue += p[0] == 0 && p[1] == 0 && p[2] == 255;
  }
  stbi_image_free(rgb);
  EXPECT_EQ(green, 100);  // the 10 x 10 square
  EXPECT_GT(red, 157 * 100);
  EXPECT_GT(blue, 157 * 100);
}

TEST(QelhostWindows, CursorIsNamedByThePluginsCursorResources) {
  // The test window shows its own copy of one of the plug-in's cursors: the
  // cursor command knows it by its picture, not by the handle.
  const QelhostRun run = RunQelhost(R"(
    load
    test-window cursor=StepDrawCursor
    move QelHostTestWindow 30 30
    cursor
    move QelHostTestWindow 30 -10
    cursor
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "cursor "), (std::vector<std::string>{"cursor StepDrawCursor", "cursor system"}))
      << Describe(run);
}

TEST(QelhostWindows, BadWindowCommandsEndTheScriptWithTheirLine) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"click NoSuchWindow 1 1", "error line 1: no window NoSuchWindow"},
      {"test-window\nkey SPACEBAR", "error line 2: key: unknown key: SPACEBAR"},
      {"test-window\nclick QelHostTestWindow 1", "error line 2: click: expected client coordinates X Y"},
      {"test-window\npixel QelHostTestWindow 900 5",
       "error line 2: the point lies outside the client area"},
      {"menu 40000", "error line 1: no window has a menu item 40000"},
      {"popup-pick Four", "error line 1: popup-pick: the item text goes in double quotes"},
  };
  for (const auto& c : cases) {
    const QelhostRun run = RunQelhost(c.script);
    EXPECT_EQ(run.exitCode, 2) << c.script << "\n" << Describe(run);
    const std::vector<std::string> errors = LinesStartingWith(run, "error line ");
    ASSERT_EQ(errors.size(), 1u) << c.script << "\n" << Describe(run);
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
  }
}

}  // namespace
