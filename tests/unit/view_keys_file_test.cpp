// View-key files: the built-in layout, save and reopen, the screen-size
// fallback, the host's linked file, refused files keeping the table, and
// the clamps of read values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/preferences.h"
#include "files/view_keys.h"
#include "host/host_services.h"
#include "patches_test_files.h"

namespace {

// Fixes the screen at 1600 x 1200 and the laid-out heights at 150 and 400 before the test body
// runs. The expected clamps and default positions below are worked out from these numbers.
struct KeysPlugin : FolderPlugin {
  KeysPlugin() {
    ViewKeyLayout& l = p.prefs.viewKeyLayout;
    l.screenWidth = 1600;
    l.screenHeight = 1200;
    l.mainLaidOutHeight = 150;
    l.multiTrackLaidOutHeight = 400;
  }
  // The default file lives in the module folder, unlike the screen-size files, which the tests put
  // in the configuration folder. No separator is added, so the folder text must end with one.
  std::string DefaultPath() const { return folder.module + kDefaultViewKeyFileName; }
};

// Writes the low byte first whatever the machine's byte order: 10 becomes 0A 00 00 00. The four
// bytes must already exist in the image, as nothing is resized or checked.
void Put32(std::vector<uint8_t>& image, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Offset of a value in the file: 36 + (field x 14 + slot) x 4.
size_t ValueOffset(int field, int slot) { return 36 + static_cast<size_t>(field * 14 + slot) * 4; }

// A table whose every value differs and lies within the clamps of a
// 1600 x 1200 screen.
ViewKeyTable DistinctTable() {
  // Values must stay inside the clamps, because reading a file adjusts them and a round trip would
  // then no longer compare equal.
  ViewKeyTable t;
  for (int s = 0; s < 14; ++s) {
    t.values[kVkFocusWindow][s] = s % 3;
    // Only slot 4 is maximised, so a mix-up of slots or of fields shows in the byte checks.
    t.values[kVkMainMaximized][s] = s == 4 ? kViewKeyMaximized : 0;
    t.values[kVkMainX][s] = 10 + s;
    t.values[kVkMainY][s] = 20 + s;
    t.values[kVkMainWidth][s] = 900 + s;
    t.values[kVkMainHeight][s] = 500 + s;
    // The multitrack is shown in odd slots and the patch library, below, in even ones, so swapping
    // the two fields cannot go unnoticed.
    t.values[kVkMultiTrackShown][s] = s % 2 ? kViewKeyShown : 0;
    t.values[kVkMultiTrackX][s] = 30 + s;
    t.values[kVkMultiTrackY][s] = 40 + s;
    t.values[kVkMultiTrackWidth][s] = 800 + s;
    t.values[kVkMultiTrackHeight][s] = 600 + s;
    // Runs through 40, 60, 80, 100 and 120, starting exactly at the lowest height that reading
    // lets stand.
    t.values[kVkTrackRowHeight][s] = 40 + 20 * (s % 5);
    t.values[kVkPatchLibraryShown][s] = s % 2 ? 0 : kViewKeyShown;
    t.values[kVkPatchLibraryX][s] = 50 + s;
    t.values[kVkPatchLibraryY][s] = 60 + s;
    t.values[kVkPatchLibraryWidth][s] = 300 + s;
    t.values[kVkPatchLibraryHeight][s] = 250 + s;
  }
  return t;
}

// Uses the program's own encoder, so tests built on it cannot detect a wrong format by themselves.
// SavedDefaultReopensWithTheSameSlots guards that by checking bytes against literals.
std::vector<uint8_t> FileOf(const ViewKeyTable& t) {
  uint8_t image[kViewKeyFileSize];
  EncodeViewKeyImage(t, image);
  return std::vector<uint8_t>(image, image + sizeof image);
}

// Compares raw bytes, so one differing slot in any field is enough to fail.
bool SameTable(const ViewKeyTable& a, const ViewKeyTable& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ViewKeys, BuiltInLayout) {
  ViewKeyLayout l;
  l.mainLaidOutHeight = 150;
  l.multiTrackLaidOutHeight = 400;
  l.trackRowHeight = 60;
  ViewKeyTable t;
  BuildDefaultViewKeys(l, t);
  // Indexed by field number, in the order the file stores them: focus window, five main-window
  // values with the maximised flag first, six for the multitrack and its rows, five for the patch
  // library.
  const int32_t slot0[17] = {1,   0,   10, 130, 1000, 600,
                             0,   18,  280 /* 130 + 150 */, 984, 400, 60,
                             0,   16,  686 /* 400 + 280 + 6 */, 360 /* 260 + 100 */, 200};
  for (int f = 0; f < 17; ++f) {
    // Slots 0 to 12 are filled alike. Slot 13, the working layout, is checked apart because its
    // two shown fields differ.
    for (int s = 0; s < 13; ++s) EXPECT_EQ(t.values[f][s], slot0[f]) << "field " << f << " slot " << s;
    if (f != kVkMultiTrackShown && f != kVkPatchLibraryShown) {
      EXPECT_EQ(t.values[f][13], slot0[f]);
    }
  }
  EXPECT_EQ(t.values[kVkMultiTrackShown][13], 5);
  EXPECT_EQ(t.values[kVkPatchLibraryShown][13], 5);
}

TEST(ViewKeys, SavedDefaultReopensWithTheSameSlots) {
  KeysPlugin t;
  t.p.prefs.viewKeys = DistinctTable();
  // Passing true skips the question, which is why no message box may appear.
  ASSERT_EQ(SaveViewKeyDefault(t.p, true), 0);
  EXPECT_TRUE(t.host.boxes.empty());
  const std::vector<uint8_t> file = ReadFileBytes(t.DefaultPath());
  // The size is the 36-byte header plus 17 fields x 14 slots x 4 bytes = 36 + 952.
  ASSERT_EQ(file.size(), 988u);
  // The 32 bytes are 31 characters of text padded with spaces and one zero; the version number
  // follows directly at offset 32.
  EXPECT_EQ(std::memcmp(file.data(), "MIDI TESSARIN F-KEY STRUCT     \0", 32), 0);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 32, file.begin() + 36), (std::vector<uint8_t>{10, 0, 0, 0}));
  // Field-major: mainX of slot 3 (13) at 36 + (2 x 14 + 3) x 4 = 160.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 160, file.begin() + 164), (std::vector<uint8_t>{13, 0, 0, 0}));
  // mainMaximized of slot 4 (0x01000000) at 36 + (14 + 4) x 4 = 108.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 108, file.begin() + 112), (std::vector<uint8_t>{0, 0, 0, 1}));
  // patchLibraryHeight of slot 13 (263) is the last value, at 984.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 984, file.end()), (std::vector<uint8_t>{0x07, 0x01, 0, 0}));

  KeysPlugin fresh;
  // Points a second plug-in at the first one's module folder, which imitates a restart: the table
  // can only come from the saved file.
  fresh.host.moduleFolderText = t.folder.module;
  ASSERT_EQ(LoadViewKeys(fresh.p), 0);
  EXPECT_TRUE(SameTable(fresh.p.prefs.viewKeys, DistinctTable()));
}

TEST(ViewKeys, SaveDefaultAsksUnlessTold) {
  KeysPlugin t;
  // Queues one answer only. The first save is refused and must leave no file; the second finds the
  // queue empty and goes through.
  t.host.boxAnswers.push_back(kAnswerCancel);
  EXPECT_EQ(SaveViewKeyDefault(t.p, false), 1);
  EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{kSaveViewKeyDefaultQuestion});
  EXPECT_FALSE(PathExists(t.DefaultPath()));
  EXPECT_EQ(SaveViewKeyDefault(t.p, false), 0);
  EXPECT_TRUE(PathExists(t.DefaultPath()));
}

// The height decides: 2560 x 1024 still picks the 1280x1024 file, while 960 and 1080 match no
// listed height and end at 1024x768.
TEST(ViewKeys, ScreenSizeFileWhenThereIsNoDefault) {
  struct Case {
    int32_t width, height;
    const char* file;
  } cases[] = {
      {1280, 1024, "Studio_Midi_Tessarin_1280x1024.fky"},
      {1280, 960, "Studio_Midi_Tessarin_1024x768.fky"},
      {2560, 1024, "Studio_Midi_Tessarin_1280x1024.fky"},
      {1152, 864, "Studio_Midi_Tessarin_1152x864.fky"},
      {1400, 1050, "Studio_Midi_Tessarin_1400x1050.fky"},
      {1600, 1200, "Studio_Midi_Tessarin_1600x1200.fky"},
      {1920, 1080, "Studio_Midi_Tessarin_1024x768.fky"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ScreenSizeViewKeyFile(c.width, c.height), c.file);
    KeysPlugin t;
    t.p.prefs.viewKeyLayout.screenWidth = c.width;
    t.p.prefs.viewKeyLayout.screenHeight = c.height;
    ViewKeyTable marked;
    BuildDefaultViewKeys(t.p.prefs.viewKeyLayout, marked);
    // The built-in value is 10, so finding 77 proves the file was read. It also survives clamping:
    // 77 plus the width 1000 fits the narrowest screen here, 1152.
    marked.values[kVkMainX][7] = 77;
    WriteFileBytes(t.folder.config + c.file, FileOf(marked));
    ASSERT_EQ(LoadViewKeys(t.p), 0) << c.file;
    EXPECT_EQ(t.p.prefs.viewKeys.values[kVkMainX][7], 77) << c.file;
  }
}

TEST(ViewKeys, NoFileAnywhereIsSilentWithTheBuiltInLayout) {
  KeysPlugin t;
  // A result of 1 means no file was loaded. That is not treated as an error: the table is filled
  // with the built-in layout and no box appears.
  EXPECT_EQ(LoadViewKeys(t.p), 1);
  EXPECT_TRUE(t.host.boxes.empty());
  ViewKeyTable builtIn;
  BuildDefaultViewKeys(t.p.prefs.viewKeyLayout, builtIn);
  EXPECT_TRUE(SameTable(t.p.prefs.viewKeys, builtIn));
  EXPECT_EQ(t.p.prefs.viewKeys.values[kVkMultiTrackShown][13], 5);
  EXPECT_EQ(t.p.prefs.viewKeys.values[kVkPatchLibraryShown][13], 5);
}

TEST(ViewKeys, HostLinkedFileIsLookedForByNameInTheViewKeyFolder) {
  KeysPlugin t;
  // Static, so that the lambda can use it without a capture and the address handed to the host
  // record stays valid during the load.
  static const char* linked = "C:\\Elsewhere\\Mine.fky";
  t.host.answerService = [](FakeHost& h, int32_t code, int32_t) {
    if (code == kSvcLinkedFKeyFile) h.record().svcAddr1 = h.Address(linked);
    return 0;
  };
  ViewKeyTable marked = DistinctTable();
  WriteFileBytes(t.folder.config + "Mine.fky", FileOf(marked));
  // The linked path names a folder that plays no part: only its last component, Mine.fky, is
  // looked for in the configuration folder.
  ASSERT_EQ(LoadViewKeys(t.p), 0);
  EXPECT_EQ(t.host.CountCalls(kSvcLinkedFKeyFile), 1);
  EXPECT_TRUE(SameTable(t.p.prefs.viewKeys, marked));
}

TEST(ViewKeys, OverlongHostNameFallsBackToTheDefaultFile) {
  KeysPlugin t;
  // 304 characters in all. The load must pass over such a name and still succeed with the default
  // file.
  static const std::string longName = std::string(300, 'k') + ".fky";
  t.host.answerService = [](FakeHost& h, int32_t code, int32_t) {
    if (code == kSvcLinkedFKeyFile) h.record().svcAddr1 = h.Address(longName.c_str());
    return 0;
  };
  WriteFileBytes(t.DefaultPath(), FileOf(DistinctTable()));
  ASSERT_EQ(LoadViewKeys(t.p), 0);
  EXPECT_TRUE(SameTable(t.p.prefs.viewKeys, DistinctTable()));
}

struct Refused {
  const char* name;
  // A plain function pointer, which lambdas without captures convert to, so each file is built
  // only when its test runs.
  std::vector<uint8_t> (*file)();
  const char* message;
};

class RefusedFile : public ::testing::TestWithParam<Refused> {};

// A file opened from the menu that fails keeps the layouts held before.
TEST_P(RefusedFile, KeepsThePreviousTable) {
  KeysPlugin t;
  ViewKeyTable held = DistinctTable();
  // The refused files that hold a full table encode DistinctTable, where this value is 10. Setting
  // 123 makes a table taken over by mistake visible.
  held.values[kVkMainX][0] = 123;
  t.p.prefs.viewKeys = held;
  const std::string path = t.folder.config + "chosen.fky";
  WriteFileBytes(path, GetParam().file());
  EXPECT_EQ(OpenChosenViewKeyFile(t.p, path), 1);
  EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{GetParam().message});
  EXPECT_TRUE(SameTable(t.p.prefs.viewKeys, held));
  // The chosen name is remembered even though the file was refused; only the table stays as it
  // was.
  EXPECT_EQ(t.p.prefs.viewKeyName, "chosen.fky");
}

INSTANTIATE_TEST_SUITE_P(
    Fky, RefusedFile,
    ::testing::Values(
        Refused{"Version9",
                [] {
                  auto f = FileOf(DistinctTable());
                  // Everything but the version is valid, so the refusal can come from nothing else
                  // than 9 in place of 10.
                  Put32(f, 32, 9);
                  return f;
                },
                kViewKeyOutdatedText},
        Refused{"NegativeVersion",
                [] {
                  auto f = FileOf(DistinctTable());
                  // As a signed number this is the lowest possible value, and it must count as
                  // outdated, not as a large newer version.
                  Put32(f, 32, 0x80000000u);
                  return f;
                },
                kViewKeyOutdatedText},
        Refused{"PreferencesFileChosenByMistake",
                [] {
                  std::vector<uint8_t> f(5760, 0);
                  // Bytes 32 to 35 stay zero, which would also be a wrong version. The format
                  // message is expected, so the header text has to be judged before the version.
                  std::memcpy(f.data(), kPreferencesMagic, 31);
                  return f;
                },
                "Midi Tessarin Incorrect File Format!"},
        Refused{"ShortFileWithOtherText",
                [] {
                  const char text[] = "MIDI TESSARIN X";
                  // Takes 15 bytes without the closing zero. The first 14 agree with the real
                  // header and only the X differs, so a file too short for a whole header is still
                  // compared as far as it goes.
                  return std::vector<uint8_t>(text, text + 15);
                },
                "Midi Tessarin Incorrect File Format!"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(ViewKeys, ShortFileReplacesOnlyWhatItHolds) {
  KeysPlugin t;
  t.p.prefs.viewKeys = DistinctTable();
  // The header in lower case and the first field's 14 values: slot s's
  // focusWindow becomes 2; everything after comes from the built-in layout.
  std::vector<uint8_t> file(36 + 56, 0);
  const char header[] = "midi tessarin f-key struct     ";
  // Copies the 31 characters and leaves the zero byte after them from the vector's fill. The lower
  // case shows that the header comparison ignores case.
  std::memcpy(file.data(), header, 31);
  Put32(file, 32, 10);
  for (int s = 0; s < 14; ++s) Put32(file, 36 + 4 * static_cast<size_t>(s), 2);
  const std::string path = t.folder.config + "short.fky";
  WriteFileBytes(path, file);
  ASSERT_EQ(OpenChosenViewKeyFile(t.p, path), 0);
  ViewKeyTable expected;
  // The expected table starts from the built-in layout, not from the DistinctTable held before: a
  // file that is accepted replaces the whole table, even where it ends early.
  BuildDefaultViewKeys(t.p.prefs.viewKeyLayout, expected);
  for (int s = 0; s < 14; ++s) expected.values[kVkFocusWindow][s] = 2;
  EXPECT_TRUE(SameTable(t.p.prefs.viewKeys, expected));
}

TEST(ViewKeys, HeaderOnlyFileGivesTheBuiltInLayout) {
  KeysPlugin t;
  t.p.prefs.viewKeys = DistinctTable();
  const std::string path = t.folder.config + "header.fky";
  // Twenty matching bytes with no version at all are accepted, in contrast to a version that is
  // present but wrong.
  WriteFileBytes(path, std::vector<uint8_t>(kViewKeyMagic, kViewKeyMagic + 20));
  ASSERT_EQ(OpenChosenViewKeyFile(t.p, path), 0);
  ViewKeyTable builtIn;
  BuildDefaultViewKeys(t.p.prefs.viewKeyLayout, builtIn);
  EXPECT_TRUE(SameTable(t.p.prefs.viewKeys, builtIn));
}

// Values out of range are corrected, not refused. Most go to the nearest limit, but a focus window
// outside 0 to 2 becomes 0. Positions are limited so that the window fits the screen, hence 1600 -
// 1000 = 600 for the main window.
TEST(ViewKeys, ReadValuesAreBroughtIntoUsableRanges) {
  struct Case {
    const char* name;
    int field;
    int32_t written;
    int32_t expected;
  } cases[] = {
      {"FocusOutsideThree", kVkFocusWindow, 7, 0},
      {"FocusNegative", kVkFocusWindow, -1, 0},
      {"RowHeightZero", kVkTrackRowHeight, 0, 40},          // the row bitmap's height
      {"RowHeightHuge", kVkTrackRowHeight, 100000, 570},    // min(570, 1200 - 300)
      {"LibraryWidthTiny", kVkPatchLibraryWidth, 5, 260},   // its minimum tracking width
      {"LibraryHeightNegative", kVkPatchLibraryHeight, -50, 200},
      {"MainWidthBeyondScreen", kVkMainWidth, 50000, 1600},
      {"MainFarLeft", kVkMainX, -3000, 0},
      {"MainFarRight", kVkMainX, 5000, 600},                // 1600 - width 1000
      {"MultiTrackFarDown", kVkMultiTrackY, 99999, 800},    // 1200 - height 400
  };
  for (const Case& c : cases) {
    KeysPlugin t;
    ViewKeyTable base;
    BuildDefaultViewKeys(t.p.prefs.viewKeyLayout, base);
    auto file = FileOf(base);
    // Changes one value in slot 6 and leaves its neighbours built-in, since position limits depend
    // on the window's size. For mainX, field 2, the offset is 36 + (2 x 14 + 6) x 4 = 172.
    Put32(file, ValueOffset(c.field, 6), static_cast<uint32_t>(c.written));
    const std::string path = t.folder.config + "values.fky";
    WriteFileBytes(path, file);
    ASSERT_EQ(OpenChosenViewKeyFile(t.p, path), 0) << c.name;
    EXPECT_EQ(t.p.prefs.viewKeys.values[c.field][6], c.expected) << c.name;
  }
}

TEST(ViewKeys, SmallScreenLowersTheRowHeightLimit) {
  ViewKeyLayout l;
  l.screenWidth = 1024;
  l.screenHeight = 768;
  ViewKeyTable t;
  BuildDefaultViewKeys(l, t);
  // 560 is below the fixed cap of 570, so only the limit taken from the screen height can lower
  // it.
  t.values[kVkTrackRowHeight][0] = 560;
  ClampViewKeys(l, t);
  EXPECT_EQ(t.values[kVkTrackRowHeight][0], 468);  // 768 - 300
}

TEST(ViewKeys, SaveAsRemembersTheFolderAndReportsFailures) {
  KeysPlugin t;
  const std::string path = t.folder.config + "mine.fky";
  ASSERT_EQ(SaveViewKeyFileAs(t.p, path), 0);
  EXPECT_EQ(t.p.prefs.viewKeyFolder, t.folder.config);
  EXPECT_EQ(t.p.prefs.viewKeyName, "mine.fky");
  EXPECT_EQ(ReadFileBytes(path).size(), 988u);
  // The last character of the folder text serves as the separator. The subfolder does not exist,
  // so creating the file fails, which gives 1 and the one box checked next.
  EXPECT_EQ(SaveViewKeyFileAs(t.p, t.folder.config + "no-such-folder" + t.folder.config.back() + "x.fky"), 1);
  EXPECT_EQ(t.BoxTexts(), std::vector<std::string>{
                              "Midi Tessarin Trouble Creating Or Opening File For Write Operation!\n"
                              "Make Sure There Is Enough Disk Space For The Operation."});
}

TEST(ViewKeys, ClearDefaultThenRestartGivesTheBuiltInLayout) {
  KeysPlugin t;
  t.p.prefs.viewKeys = DistinctTable();
  ASSERT_EQ(SaveViewKeyDefault(t.p, true), 0);
  // Only the first question is answered with cancel, and the file must survive it. The second call
  // asks again, meets an empty queue and deletes the file.
  t.host.boxAnswers.push_back(kAnswerCancel);
  EXPECT_EQ(ClearViewKeyDefault(t.p), 1);
  EXPECT_TRUE(PathExists(t.DefaultPath()));
  EXPECT_EQ(ClearViewKeyDefault(t.p), 0);
  EXPECT_EQ(t.BoxTexts(), (std::vector<std::string>{kClearViewKeyDefaultQuestion, kClearViewKeyDefaultQuestion}));
  EXPECT_FALSE(PathExists(t.DefaultPath()));
  KeysPlugin fresh;
  fresh.host.moduleFolderText = t.folder.module;
  // The result 1 shows that the restarted plug-in found no file to load, so its table is the
  // built-in one.
  EXPECT_EQ(LoadViewKeys(fresh.p), 1);
  EXPECT_EQ(fresh.p.prefs.viewKeys.values[kVkMultiTrackShown][13], 5);
  EXPECT_EQ(fresh.p.prefs.viewKeys.values[kVkPatchLibraryShown][13], 5);
}

}  // namespace

namespace {

// The dialog hooks are lambdas without captures, so the test exchanges data with them through
// these globals. An empty answer stands for a cancelled dialog.
std::string gDialogAnswer;
std::string gDialogStart;
std::vector<std::string> gSteps;

TEST(ViewKeys, MenuOpenAndSaveGoThroughTheDialogHooks) {
  KeysPlugin t;
  gSteps.clear();
  // The path goes both ways: on entry it holds where the dialog starts, and on a true result the
  // file chosen.
  t.p.ui.notices.askViewKeyPath = [](void*, Plugin&, bool forSave, std::string& path) {
    gSteps.push_back(forSave ? "save dialog" : "open dialog");
    gDialogStart = path;
    if (gDialogAnswer.empty()) return false;
    path = gDialogAnswer;
    return true;
  };
  t.p.ui.notices.storeWorkingViewKey = [](void*, Plugin& p) {
    gSteps.push_back("store 13");
    // Marks the working slot during the save, so the reopened file reveals whether the hook ran
    // before the table was written.
    p.prefs.viewKeys.values[kVkMainX][13] = 99;
  };
  t.p.ui.notices.focusMultitrack = [](void*, Plugin&) { gSteps.push_back("focus"); };

  // Cancelled: nothing written, nothing remembered.
  gDialogAnswer.clear();
  EXPECT_EQ(SaveViewKeyFile(t.p, false, false), 1);
  EXPECT_EQ(gDialogStart, t.folder.module);  // no folder remembered yet: the plug-in's
  EXPECT_EQ(OpenViewKeyFile(t.p, false), 1);
  EXPECT_EQ(gDialogStart, t.folder.config);  // the open dialog starts in the configuration folder

  gSteps.clear();
  gDialogAnswer = t.folder.config + "layout.fky";
  ASSERT_EQ(SaveViewKeyFile(t.p, false, false), 0);
  // The order matters: the working layout is stored only after the dialog is confirmed, and the
  // focus returns to the multitrack last.
  EXPECT_EQ(gSteps, (std::vector<std::string>{"save dialog", "store 13", "focus"}));
  EXPECT_EQ(t.p.prefs.viewKeyName, "layout.fky");
  EXPECT_EQ(t.p.prefs.viewKeyFolder, t.folder.config);

  // Overwrites the stored 99 in memory, so that finding 99 again after opening can only come from
  // the file.
  t.p.prefs.viewKeys.values[kVkMainX][13] = 5;
  ASSERT_EQ(OpenViewKeyFile(t.p, false), 0);
  // The remembered folder and name now form the starting path, in place of the bare configuration
  // folder used before anything was saved.
  EXPECT_EQ(gDialogStart, t.folder.config + "layout.fky");
  EXPECT_EQ(t.p.prefs.viewKeys.values[kVkMainX][13], 99);  // the stored working layout came back
  EXPECT_TRUE(t.host.boxes.empty());
}

}  // namespace
