// The main window under Wine, over a fake host: start-up creates it hidden,
// host commands 6 and 7 show and hide it at the same rectangle, menu commands
// reach their operations and move the check marks, "Save Default" keeps them,
// a close message hides, the title strip is drawn from the skin, and
// teardown gives back every window and class so that a second load works.
#include "ui/win32/main_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "edit/range_ops.h"
#include "files/preferences.h"
#include "host/entry.h"
#include "host/plugin.h"
#include "platform/fake/fake_platform.h"

namespace {

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.find_last_of("\\/") + 1);
}

// A plug-in folder of its own holding the skin library, so that the files
// the plug-in writes beside itself stay out of the build folder.
std::string PluginFolder() {
  const std::string folder = ExeFolder() + "main-window-test\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  CopyFileA((ExeFolder() + "Studio_Midi_Tessarin_Graphics.dll").c_str(),
            (folder + "Studio_Midi_Tessarin_Graphics.dll").c_str(), FALSE);
  DeleteFileA((folder + kPreferencesFileName).c_str());
  return folder;
}

HWND MainWindow() { return FindWindowA("MIDI_TESSARIN", nullptr); }

void Pump() {
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

bool Checked(HWND main, int32_t id) {
  return (GetMenuState(GetMenu(main), static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
}

std::string MenuText(HWND main, int32_t id) {
  char text[128] = {};
  GetMenuStringA(GetMenu(main), static_cast<UINT>(id), text, sizeof text, MF_BYCOMMAND);
  return text;
}

// One load of the plug-in as the DLL makes it: the window layer installed,
// then FxInit's start-up; unloaded at the end.
struct LoadedPlugin {
  FakeHost host;
  std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>();
  Plugin& p = *plugin;
  WindowSet* windows = nullptr;
  bool unloaded = false;

  explicit LoadedPlugin(const std::string& folder) {
    host.moduleFolderText = folder;
    FxRecord& r = host.record();
    r.hostVersion = 31;
    r.hostSampleRate = 44100;
    r.hostTempoMilli = 120000;
    r.hostMeterNum = 4;
    r.hostMeterDen = 4;
    r.hostPpqTimes10 = 4800;
    p.platform = MakeFakePlatform(host);
    windows = InstallWindowLayer(p, GetModuleHandleA(nullptr));
    PluginInit(p, &host.record());
    Pump();
  }
  ~LoadedPlugin() { Unload(); }
  void Unload() {
    if (unloaded) return;
    unloaded = true;
    PluginMainHandler(p, kCmdUnload);
    RemoveWindowLayer(p, windows);
    windows = nullptr;
  }
  void Command(int32_t code) {
    PluginMainHandler(p, code);
    Pump();
  }
  void Menu(int32_t id) {
    SendMessageA(MainWindow(), WM_COMMAND, static_cast<WPARAM>(id), 0);
    Pump();
  }
};

TEST(MainWindowWine, ShowAndHideKeepTheRectangle) {
  LoadedPlugin l(PluginFolder());
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr) << "created at start-up";
  EXPECT_FALSE(IsWindowVisible(main)) << "slot 0 shows no window: hidden";
  EXPECT_TRUE(l.host.boxes.empty()) << "the skin loaded";

  l.Command(kCmdShow);
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_GE(l.host.CountCalls(400), 1);
  RECT shown{};
  GetWindowRect(main, &shown);

  l.Command(kCmdHide);
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(l.host.CountCalls(401), 1);
  l.Command(kCmdHide);
  EXPECT_EQ(l.host.CountCalls(401), 1) << "hiding a hidden plug-in does nothing";

  l.Command(kCmdShow);
  RECT again{};
  GetWindowRect(main, &again);
  EXPECT_TRUE(EqualRect(&shown, &again));
  EXPECT_EQ(MainWindow(), main) << "the same window: hidden, never destroyed";

  // A close message hides the plug-in; the window stays.
  SendMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(main));
  EXPECT_FALSE(IsWindowVisible(main));
  EXPECT_EQ(l.host.CountCalls(401), 2);
}

TEST(MainWindowWine, MenuCommandsMoveTheChecksAndSaveDefaultKeepsThem) {
  const std::string folder = PluginFolder();
  {
    LoadedPlugin l(folder);
    l.Command(kCmdShow);
    HWND main = MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(Checked(main, 40027));
    l.Menu(40033);  // "E Scale"
    EXPECT_TRUE(Checked(main, 40033));
    EXPECT_FALSE(Checked(main, 40027));
    l.Menu(40042);  // "Minor"
    EXPECT_TRUE(Checked(main, 40042));
    EXPECT_FALSE(Checked(main, 40041));
    // The link items are exclusive.
    l.Menu(40053);
    l.Menu(40054);
    EXPECT_FALSE(Checked(main, 40053));
    EXPECT_TRUE(Checked(main, 40054));
    EXPECT_EQ(MenuText(main, 40103), "Global Midi-In Chan Filter \tAll Chans ");

    // A range command without a marked range says so.
    l.host.boxes.clear();
    l.Menu(40047);
    ASSERT_EQ(l.host.boxes.size(), 1u);
    EXPECT_EQ(l.host.boxes[0].text, kNoMarkedRangeText);

    l.Menu(40016);  // "Preferences File" / "Save Default"
  }
  std::ifstream in(folder + kPreferencesFileName, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 5652u);
  const auto at = [&](size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return v;
  };
  EXPECT_EQ(at(5636), 6u) << "NoteColorMode";
  EXPECT_EQ(at(5640), 1u) << "ScaleType";
  EXPECT_EQ(at(5644), 0u) << "Link To Qel F-Keys";
  EXPECT_EQ(at(5648), 1u) << "Link To Qel Alt-F-Keys";

  // The next load reads them back and checks the same items.
  LoadedPlugin next(folder);
  next.Command(kCmdShow);
  EXPECT_TRUE(Checked(MainWindow(), 40033));
  EXPECT_TRUE(Checked(MainWindow(), 40042));
  EXPECT_TRUE(Checked(MainWindow(), 40054));
}

TEST(MainWindowWine, TheTitleStripComesFromTheSkin) {
  LoadedPlugin l(PluginFolder());
  l.Command(kCmdShow);
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);
  RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Skin& skin = l.windows->skin;
  HDC dc = GetDC(main);
  RECT client{};
  GetClientRect(main, &client);
  const int32_t sysLeft = client.right - skin.layout.mainTitleSysWidth;
  struct Probe {
    int32_t x, y;
    SkinBitmapId id;
    int32_t bx, by;
  };
  const Probe probes[] = {
      {3, 3, kSkinTitleBarMainBeg, 3, 3},
      {60, 10, kSkinTitleBarMainBeg, 60, 10},
      {sysLeft + 150, 9, kSkinTitleBarMainSys, 150, 9},  // the close face
      {sysLeft + 10, 15, kSkinTitleBarMainSys, 10, 15},
  };
  for (const Probe& probe : probes)
    EXPECT_EQ(GetPixel(dc, probe.x, probe.y), GetPixel(skin.bitmaps[static_cast<size_t>(probe.id)].dc, probe.bx, probe.by))
        << probe.x << "," << probe.y;
  ReleaseDC(main, dc);
}

TEST(MainWindowWine, TeardownGivesBackWindowsAndClassesAndASecondLoadWorks) {
  const std::string folder = PluginFolder();
  {
    LoadedPlugin first(folder);
    first.Command(kCmdShow);
    ASSERT_NE(MainWindow(), nullptr);
    first.Unload();
    EXPECT_EQ(MainWindow(), nullptr);
    WNDCLASSA wc{};
    for (const char* name : kWindowClassNames)
      EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), name, &wc)) << name << " still registered";
  }
  LoadedPlugin second(folder);
  second.Command(kCmdShow);
  ASSERT_NE(MainWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(MainWindow()));
}

TEST(MainWindowWine, WithoutTheSkinEverythingStillRuns) {
  const std::string folder = ExeFolder() + "main-window-test-no-skin\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  LoadedPlugin l(folder);
  ASSERT_FALSE(l.host.boxes.empty());
  EXPECT_EQ(l.host.boxes[0].text, "Midi Tessarin Graphics Initialization Error!");
  l.Command(kCmdShow);
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(IsWindowVisible(main));
  RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  l.Menu(40028);
  EXPECT_TRUE(Checked(main, 40028));
  // A right press anywhere asks the host to start (the transport is stopped).
  SendMessageA(main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(l.host.CountCalls(19), 1);
  l.Command(kCmdHide);
  EXPECT_FALSE(IsWindowVisible(main));
}

}  // namespace

namespace {

TEST(MainWindowWine, AStandingMessageOutlivesATimedNotice) {
  LoadedPlugin l(PluginFolder());
  l.Command(kCmdShow);
  // The caption is cut to 127 characters.
  const std::string longCaption(300, 'c');
  Notify(l.p, &WindowNotices::showMessage, longCaption.c_str(), "Tap the tempo", -1, 0, 340, 150, -1, -1);
  HWND standing = l.windows->message;
  ASSERT_NE(standing, nullptr);
  EXPECT_TRUE(IsWindowVisible(standing));
  EXPECT_EQ(std::string(l.windows->messageCaption).size(), 127u);
  RECT r{};
  GetWindowRect(standing, &r);
  EXPECT_EQ(r.right - r.left, 340);
  EXPECT_EQ(r.bottom - r.top, 150);

  const DWORD start = GetTickCount();
  Notify(l.p, &WindowNotices::showBriefNotice, "Database Updated Succesfully");
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 700u) << "a timed notice blocks for its time";
  EXPECT_EQ(l.windows->briefMessage, nullptr) << "and is gone afterwards";
  EXPECT_TRUE(IsWindow(standing)) << "the standing window stays";

  Notify(l.p, &WindowNotices::closeMessage);
  EXPECT_FALSE(IsWindow(standing));
  EXPECT_EQ(l.windows->message, nullptr);
}

}  // namespace

namespace {

TEST(MainWindowWine, AboutPaintsItsGradientAndAKeyClosesIt) {
  LoadedPlugin l(PluginFolder());
  l.Command(kCmdShow);
  std::atomic<COLORREF> top{CLR_INVALID};
  std::atomic<COLORREF> bottom{CLR_INVALID};
  std::atomic<bool> found{false};
  std::thread user([&] {
    HWND about = nullptr;
    for (int i = 0; i < 200 && about == nullptr; ++i) {
      Sleep(10);
      about = FindWindowA("MIDI_TESSARIN_MSG", "About");
    }
    if (about == nullptr) return;
    found = true;
    Sleep(150);  // painted by then
    RECT client{};
    GetClientRect(about, &client);
    HDC dc = GetDC(about);
    top = GetPixel(dc, 2, 2);
    bottom = GetPixel(dc, 2, client.bottom - 2);
    ReleaseDC(about, dc);
    PostMessageA(about, WM_KEYDOWN, VK_SPACE, 0);
  });
  l.Menu(40025);  // "About...": returns once the window closed
  user.join();
  ASSERT_TRUE(found.load());
  EXPECT_EQ(top.load(), RGB(240, 240, 240));
  EXPECT_LT(GetRValue(bottom.load()), 240) << "darker towards the bottom";
  EXPECT_EQ(l.windows->about, nullptr);
  EXPECT_EQ(FindWindowA("MIDI_TESSARIN_MSG", "About"), nullptr);
}

}  // namespace

namespace {

TEST(MainWindowWine, AMaximisedMainWindowIsStoredAndRecalledMaximised) {
  LoadedPlugin l(PluginFolder());
  l.Command(kCmdShow);
  HWND main = MainWindow();
  ASSERT_NE(main, nullptr);
  ShowWindow(main, SW_MAXIMIZE);
  Pump();
  StoreViewKey(*l.windows, 5);
  const ViewKeyTable& t = l.p.prefs.viewKeys;
  EXPECT_EQ(t.values[kVkMainMaximized][5], kViewKeyMaximized);
  EXPECT_EQ(t.values[kVkMainX][5], 0);
  EXPECT_EQ(t.values[kVkMainY][5], 0);
  ShowWindow(main, SW_RESTORE);
  Pump();
  // Slot 5 set to show neither the multitrack nor the patch library:
  // recalling it hides the plug-in. The working slot always shows the main
  // window, maximised when stored so.
  l.p.prefs.viewKeys.values[kVkMultiTrackShown][5] = 0;
  l.p.prefs.viewKeys.values[kVkPatchLibraryShown][5] = 0;
  RecallViewKey(*l.windows, 5);
  Pump();
  EXPECT_FALSE(IsWindowVisible(main));
  l.p.prefs.viewKeys.values[kVkMainMaximized][kWorkingViewKeySlot] = kViewKeyMaximized;
  RecallViewKey(*l.windows, kWorkingViewKeySlot);
  Pump();
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(IsZoomed(main));
}

}  // namespace
