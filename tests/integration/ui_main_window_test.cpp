// The plug-in's main window driven through qelhost.exe as a user and a host
// would: host commands 6 and 7 with services 400 and 401, the title-strip
// drag, the menu commands and their check marks, the preferences saved by
// "Save Default", the host's F-key command 405 and the view-key file it
// writes, the title strip's pixels against the skin's own bitmaps, a start
// without the skin library, and teardown with a second load in one process.
//
// Every run starts in a fresh folder: no preferences and no view-key file,
// so the built-in view-key defaults hold (the plug-in starts hidden, and
// slot 13 shows the main window at 10,130 sized 1000 x 600).
//
// DISABLED_ while the plug-in has no main window yet (it comes with the
// window layer being built beside these tests); enabled once it is merged.
#include <gtest/gtest.h>

#include <cstring>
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
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr const char* kMain = "MIDI_TESSARIN";

// Index of the first log line at or after `from` that starts with `prefix`, or -1.
int FindPrefix(const QelhostRun& run, const std::string& prefix, int from = 0) {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(run.log.size()); ++i)
    if (run.log[i].rfind(prefix, 0) == 0) return i;
  return -1;
}

int CountPrefix(const QelhostRun& run, const std::string& prefix) {
  return static_cast<int>(LinesStartingWith(run, prefix).size());
}

// Index of the `n`-th "window MIDI_TESSARIN" line.
int WindowLineIndex(const QelhostRun& run, int n) {
  int at = -1;
  for (int k = 0; k <= n; ++k) {
    at = FindPrefix(run, std::string("window ") + kMain + " ", at + 1);
    if (at < 0) return -1;
  }
  return at;
}

bool SameRect(const WindowLine& a, const WindowLine& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string RectText(const WindowLine& w) {
  return std::to_string(w.left) + "," + std::to_string(w.top) + "," + std::to_string(w.right) + "," +
         std::to_string(w.bottom);
}

// One value of the view-key file: field 1-17 of slot 0-13 (the table is
// field-major behind a 32-byte header and the version).
int32_t ViewKeyValue(const std::string& file, int field, int slot) {
  const size_t at = 36 + (static_cast<size_t>(field - 1) * 14 + static_cast<size_t>(slot)) * 4;
  int32_t v = 0;
  if (file.size() >= at + 4) std::memcpy(&v, file.data() + at, 4);
  return v;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool Loaded() const { return width > 0; }
  uint32_t At(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

Picture LoadPicture(const std::string& bytes) {
  Picture pic;
  int n = 0;
  unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), &pic.width, &pic.height, &n, 3);
  if (data == nullptr) return {};
  pic.rgb.assign(data, data + static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height) * 3);
  stbi_image_free(data);
  return pic;
}

std::string ReadFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::string bytes;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  return bytes;
}

// The skin generator's bitmap of that name, as built beside the plug-in.
Picture SkinBitmap(const std::string& name) {
  return LoadPicture(ReadFile(std::string(SMT_WIN32_BUILD) + "/skin_art/skin/" + name + ".bmp"));
}

TEST(UiMainWindow, HostCommandsShowAndHideTheWindowsWithTheSameRectangles) {
  const QelhostRun run = RunQelhost(R"(
    load
    window MIDI_TESSARIN
    cmd 6
    window MIDI_TESSARIN
    drag MIDI_TESSARIN 30 10 70 40
    window MIDI_TESSARIN
    cmd 7
    window MIDI_TESSARIN
    cmd 6
    window MIDI_TESSARIN
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const WindowLine atStart = WindowLineOf(run, kMain, 0), shown = WindowLineOf(run, kMain, 1),
                   dragged = WindowLineOf(run, kMain, 2), hidden = WindowLineOf(run, kMain, 3),
                   again = WindowLineOf(run, kMain, 4);
  // Created hidden at start-up: slot 0 shows neither the multitrack window
  // nor the patch library.
  ASSERT_TRUE(atStart.found) << Describe(run);
  EXPECT_FALSE(atStart.visible);
  ASSERT_TRUE(shown.visible) << Describe(run);
  // The title strip drags the window by the pointer's way: 40 right, 30 down.
  EXPECT_EQ(dragged.left, shown.left + 40) << RectText(shown) << " -> " << RectText(dragged);
  EXPECT_EQ(dragged.top, shown.top + 30);
  EXPECT_EQ(dragged.right - dragged.left, shown.right - shown.left);
  EXPECT_EQ(dragged.bottom - dragged.top, shown.bottom - shown.top);
  EXPECT_FALSE(hidden.visible);
  // Shown again where it was hidden.
  EXPECT_TRUE(again.visible);
  EXPECT_TRUE(SameRect(again, dragged)) << RectText(dragged) << " then " << RectText(again);

  // Service 400 with each show (the recall of slot 13 sends it, and the
  // show once more after it), 401 with the hide; none elsewhere.
  auto between = [&](const std::string& prefix, int after, int before) {
    int n = 0;
    for (int i = after + 1; i < before; ++i) n += run.log[static_cast<size_t>(i)].rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  };
  const int w0 = WindowLineIndex(run, 0), w1 = WindowLineIndex(run, 1), w2 = WindowLineIndex(run, 2),
            w3 = WindowLineIndex(run, 3), w4 = WindowLineIndex(run, 4);
  EXPECT_GE(between("svc 400 ", w0, w1), 1) << Describe(run);
  EXPECT_EQ(between("svc 401 ", w0, w1), 0);
  EXPECT_EQ(between("svc 401 ", w2, w3), 1) << Describe(run);
  EXPECT_EQ(between("svc 400 ", w2, w3), 0);
  EXPECT_GE(between("svc 400 ", w3, w4), 1) << Describe(run);
  EXPECT_EQ(between("svc 401 ", w3, w4), 0);
  EXPECT_EQ(CountPrefix(run, "svc 401 "), 1);
}

TEST(UiMainWindow, MenuCommandsReachTheirOperationsAndSaveDefaultKeepsTheDisplayChoices) {
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    menu 40029
    menu 40042
    menu-state 40027
    menu-state 40028
    menu-state 40029
    menu-state 40038
    menu-state 40041
    menu-state 40042
    menu 40053
    menu-state 40053
    menu-state 40054
    menu 40054
    menu-state 40053
    menu-state 40054
    menu 40054
    menu-state 40053
    menu-state 40054
    menu-state 40050
    menu 40050
    menu 40016
    menu 40047
    unload
    load
    cmd 6
    menu-state 40027
    menu-state 40029
    menu-state 40041
    menu-state 40042
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  using State = std::pair<int, int>;  // checked, grayed
  // "C Scale" and "Minor": only they are checked in their groups.
  EXPECT_EQ(MenuStateOf(run, 40027, 0), State(0, 0)) << Describe(run);
  EXPECT_EQ(MenuStateOf(run, 40028, 0), State(0, 0));
  EXPECT_EQ(MenuStateOf(run, 40029, 0), State(1, 0));
  EXPECT_EQ(MenuStateOf(run, 40038, 0), State(0, 0));
  EXPECT_EQ(MenuStateOf(run, 40041, 0), State(0, 0));
  EXPECT_EQ(MenuStateOf(run, 40042, 0), State(1, 0));
  // The F-key links exclude each other, and a checked one toggles off.
  EXPECT_EQ(MenuStateOf(run, 40053, 0), State(1, 0));
  EXPECT_EQ(MenuStateOf(run, 40054, 0), State(0, 0));
  EXPECT_EQ(MenuStateOf(run, 40053, 1), State(0, 0));
  EXPECT_EQ(MenuStateOf(run, 40054, 1), State(1, 0));
  EXPECT_EQ(MenuStateOf(run, 40053, 2), State(0, 0));
  EXPECT_EQ(MenuStateOf(run, 40054, 2), State(0, 0));
  // "Quantize To Grid - Advanced" is greyed: a user cannot choose it.
  EXPECT_EQ(MenuStateOf(run, 40050, 0), State(0, 1));
  EXPECT_TRUE(HasLine(run, "menu-command 40050 grayed"));
  // "Save Default" wrote the preferences (5760 bytes), and the next load in
  // the same process read them back.
  EXPECT_EQ(ReadWorkFile(run, "bin/Studio_Midi_Tessarin.prf").size(), 5760u);
  EXPECT_EQ(MenuStateOf(run, 40027, 1), State(0, 0)) << Describe(run);
  EXPECT_EQ(MenuStateOf(run, 40029, 1), State(1, 0));
  EXPECT_EQ(MenuStateOf(run, 40041, 1), State(0, 0));
  EXPECT_EQ(MenuStateOf(run, 40042, 1), State(1, 0));
  // A range command with no marked range says so.
  const int quantize = FindLine(run, "menu-command 40047");
  ASSERT_GE(quantize, 0) << Describe(run);
  const int box = FindPrefix(run, "msgbox ", quantize);
  ASSERT_GE(box, 0) << Describe(run);
  EXPECT_NE(run.log[static_cast<size_t>(box)].find(Quoted("No Currently Marked Range!")), std::string::npos)
      << run.log[static_cast<size_t>(box)];
  EXPECT_EQ(LinesStartingWith(run, "crash").size(), 0u);
}

TEST(UiMainWindow, HostFKeyCommandStoresAndRecallsASlot) {
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    window MIDI_TESSARIN
    drag MIDI_TESSARIN 30 10 70 40
    window MIDI_TESSARIN
    cmd 405 v1=3 v2=0 v3=1 v4=1
    cmd 405 v1=0 v2=0 v3=1 v4=0
    drag MIDI_TESSARIN 30 10 130 110
    window MIDI_TESSARIN
    cmd 405 v1=5 v2=0 v3=0 v4=0
    window MIDI_TESSARIN
    cmd 405 v1=3 v2=0 v3=0 v4=1
    window MIDI_TESSARIN
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const WindowLine stored = WindowLineOf(run, kMain, 1), moved = WindowLineOf(run, kMain, 2),
                   ignored = WindowLineOf(run, kMain, 3), recalled = WindowLineOf(run, kMain, 4);
  ASSERT_TRUE(stored.visible) << Describe(run);
  // Slot 0 with store set writes the default view-key file without asking:
  // 988 bytes, version 10, slots 3 and 0 holding the window where it stood.
  EXPECT_FALSE(HasLine(run, "msgbox \"NOTICE!\" " + Quoted("Save Current View-Key Settings As The Default?")));
  const std::string fky = ReadWorkFile(run, "bin/Studio_Midi_Tessarin.fky");
  ASSERT_EQ(fky.size(), 988u) << Describe(run);
  EXPECT_EQ(fky.substr(0, 32), std::string("MIDI TESSARIN F-KEY STRUCT     ") + '\0');
  int32_t version = 0;
  std::memcpy(&version, fky.data() + 32, 4);
  EXPECT_EQ(version, 10);
  for (const int slot : {3, 0}) {
    EXPECT_EQ(ViewKeyValue(fky, 2, slot), 0) << "slot " << slot << " maximised";
    EXPECT_EQ(ViewKeyValue(fky, 3, slot), stored.left) << "slot " << slot;
    EXPECT_EQ(ViewKeyValue(fky, 4, slot), stored.top) << "slot " << slot;
    EXPECT_EQ(ViewKeyValue(fky, 5, slot), stored.right - stored.left) << "slot " << slot;
    EXPECT_EQ(ViewKeyValue(fky, 6, slot), stored.bottom - stored.top) << "slot " << slot;
  }
  // An F-key without force while neither link is on changes nothing.
  EXPECT_TRUE(ignored.visible);
  EXPECT_TRUE(SameRect(ignored, moved));
  // The forced recall of slot 3: a slot that shows neither the multitrack
  // window nor the patch library hides the plug-in; otherwise the main
  // window is back where slot 3 was stored.
  const bool slotShowsAWindow = ViewKeyValue(fky, 7, 3) == 5 || ViewKeyValue(fky, 13, 3) == 5;
  if (slotShowsAWindow) {
    EXPECT_TRUE(recalled.visible);
    EXPECT_TRUE(SameRect(recalled, stored)) << RectText(stored) << " recalled as " << RectText(recalled);
  } else {
    EXPECT_FALSE(recalled.visible) << Describe(run);
    EXPECT_GT(FindPrefix(run, "svc 401 ", WindowLineIndex(run, 3)), WindowLineIndex(run, 3)) << Describe(run);
  }
}

TEST(UiMainWindow, TitleStripPixelsComeFromTheSkin) {
  const Picture begin = SkinBitmap("TitleBar_Main_Beg"), tile = SkinBitmap("TitleBar_Main_Tile"),
                sys = SkinBitmap("TitleBar_Main_Sys");
  ASSERT_TRUE(begin.Loaded() && tile.Loaded() && sys.Loaded())
      << "the skin bitmaps are not in " << SMT_WIN32_BUILD << "/skin_art/skin/";
  ASSERT_EQ(begin.height, 20);
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    window MIDI_TESSARIN
    screenshot MIDI_TESSARIN strip.png client
    pixel MIDI_TESSARIN 5 5
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const Picture strip = LoadPicture(ReadWorkFile(run, "strip.png"));
  ASSERT_TRUE(strip.Loaded()) << Describe(run);
  ASSERT_GE(strip.height, begin.height);
  ASSERT_GE(strip.width, begin.width + sys.width) << "the client area is narrower than its minimum";
  // The pixel command and the picture agree.
  EXPECT_EQ(PixelOf(run, kMain, 5, 5), static_cast<int64_t>(strip.At(5, 5)));
  int wrong = 0;
  std::string first;
  auto check = [&](const Picture& art, int ax, int ay, int x, int y) {
    if (strip.At(x, y) == art.At(ax, ay)) return;
    if (wrong++ == 0) first = "client " + std::to_string(x) + "," + std::to_string(y);
  };
  const int sysLeft = strip.width - sys.width;
  for (int y = 0; y < begin.height; ++y) {
    for (int x = 0; x < begin.width; ++x) check(begin, x, y, x, y);
    for (int x = begin.width; x < sysLeft; ++x) check(tile, (x - begin.width) % tile.width, y, x, y);
    for (int x = sysLeft; x < strip.width; ++x) check(sys, x - sysLeft, y, x, y);
  }
  EXPECT_EQ(wrong, 0) << wrong << " title-strip pixels differ from the skin, the first at " << first;
}

TEST(UiMainWindow, WithoutTheSkinLibraryItWarnsAndStillRuns) {
  QelhostOptions options;
  options.removeFiles = {"bin/Studio_Midi_Tessarin_Graphics.dll"};
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    window MIDI_TESSARIN
    repaint-time MIDI_TESSARIN 3 frame
    pixel MIDI_TESSARIN 5 5
    click MIDI_TESSARIN 30 10
    click MIDI_TESSARIN 30 10 right
    menu 40028
    menu 40041
    menu 40053
    menu-state 40028
    menu 40047
    cmd 7
    window MIDI_TESSARIN
    unload
  )",
                                    options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(HasLine(run, "msgbox \"WARNING!\" " + Quoted("Midi Tessarin Graphics Initialization Error!")))
      << Describe(run);
  EXPECT_TRUE(WindowLineOf(run, kMain, 0).visible) << Describe(run);
  EXPECT_EQ(CountPrefix(run, "repaint-time MIDI_TESSARIN n=3 "), 1);
  EXPECT_EQ(CountPrefix(run, "pixel MIDI_TESSARIN 5 5 "), 1);
  EXPECT_EQ(MenuStateOf(run, 40028), (std::pair<int, int>(1, 0)));
  EXPECT_FALSE(WindowLineOf(run, kMain, 1).visible);
  EXPECT_TRUE(HasLine(run, "unload"));
}

TEST(UiMainWindow, TeardownClosesTheWindowsAndASecondLoadWorks) {
  const QelhostRun run = RunQelhost(R"(
    load
    cmd 6
    window MIDI_TESSARIN
    unload
    window MIDI_TESSARIN
    load
    cmd 6
    window MIDI_TESSARIN
    menu 40028
    menu-state 40028
    cmd 7
    cmd 6
    window MIDI_TESSARIN
    unload
  )");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(WindowLineOf(run, kMain, 0).visible) << Describe(run);
  EXPECT_TRUE(HasLine(run, "window MIDI_TESSARIN none")) << "the main window outlived teardown\n" << Describe(run);
  EXPECT_TRUE(WindowLineOf(run, kMain, 2).visible) << Describe(run);
  EXPECT_EQ(MenuStateOf(run, 40028), (std::pair<int, int>(1, 0)));
  EXPECT_TRUE(WindowLineOf(run, kMain, 3).visible);
  EXPECT_EQ(CountPrefix(run, "init 0 "), 2);
}

}  // namespace
