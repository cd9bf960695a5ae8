// The preferences file: defaults, short files, the full round trip, the
// range checks, and save and clear.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/preferences.h"
#include "patches_test_files.h"

namespace {

// PrefsPath joins the two texts as they stand, so folder.module has to end in a separator for the
// tests to read and write the file that LoadPreferences and SavePreferences use.
struct PrefsPlugin : FolderPlugin {
  std::string PrefsPath() const { return folder.module + kPreferencesFileName; }
};

// Writes v lowest byte first whatever the byte order of the machine: 116 becomes 74 00 00 00 in
// hex. There is no bounds check, so offset + 3 must lie inside the image.
void Put32(std::vector<uint8_t>& image, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A missing file is a normal start: the load returns 1, against 0 for a file that was read, and
// shows no message box.
TEST(Preferences, WithoutAFileEverySettingTakesItsDefault) {
  PrefsPlugin t;
  EXPECT_EQ(LoadPreferences(t.p), 1);
  EXPECT_TRUE(t.host.boxes.empty());
  // The dialog folder is the one text whose default is not empty; it starts at the plug-in's own
  // folder.
  EXPECT_EQ(std::string(t.p.prefs.dialogFolder), t.folder.module);
  for (int k = 0; k < 24; ++k) {
    EXPECT_EQ(t.p.engine.outputs[k].outDevice, -1);
    EXPECT_STREQ(t.p.engine.outputs[k].outLabel, "");
    EXPECT_EQ(t.p.engine.outputs[k].shortMsgMode, 0);
    EXPECT_EQ(t.p.engine.inputs[k].inDevice, -1);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(t.p.patches.instrumentSetup[k][c], -1);
  }
  EXPECT_STREQ(t.p.prefs.skinPath, "");
  EXPECT_EQ(t.p.prefs.autoSolo, 0);
  EXPECT_EQ(t.p.prefs.input.midiMonitoring.load(), 0);
  EXPECT_EQ(t.p.prefs.input.monitoringInput.load(), 0);
  EXPECT_EQ(t.p.prefs.noteColorMode, 0);
  EXPECT_EQ(t.p.prefs.scaleType, 0);
  EXPECT_EQ(t.p.prefs.linkFKeys, 0);
  EXPECT_EQ(t.p.prefs.linkAltFKeys, 0);
  EXPECT_EQ(t.p.prefs.input.recordLatency.load(), 0);
  EXPECT_EQ(t.p.prefs.velocityRandomMin, -10);
  EXPECT_EQ(t.p.prefs.velocityRandomMax, 10);
  EXPECT_EQ(t.p.prefs.humanizeMin, -12);
  EXPECT_EQ(t.p.prefs.humanizeMax, 12);
  EXPECT_EQ(t.p.prefs.input.channelFilter.load(), -1);
}

TEST(Preferences, AHundredByteFileChangesOnlyTheFolderStart) {
  PrefsPlugin t;
  // 100 differs from the default of -1, so the check at the end can tell a kept setting from one
  // reset to its default.
  t.p.engine.outputs[0].outDevice = 100;  // a setting in place before the load stays
  // 32 header bytes, then 68 bytes of folder text without a terminator.
  std::vector<uint8_t> file(100, 'F');
  // The header has to be valid, otherwise the test would exercise a rejected file and not a short
  // one.
  std::memcpy(file.data(), kPreferencesMagic, 32);
  WriteFileBytes(t.PrefsPath(), file);
  ASSERT_EQ(LoadPreferences(t.p), 0);
  const std::string folder = t.p.prefs.dialogFolder;
  // The first 68 characters come from the file, the rest of the default
  // (the plug-in's folder) stays behind them.
  const std::string expected =
      std::string(68, 'F') + (t.folder.module.size() > 68 ? t.folder.module.substr(68) : std::string());
  EXPECT_EQ(folder, expected);
  // The output devices start at byte 560, far past the 100 bytes present, so the load leaves the
  // value held in memory and does not put -1 there.
  EXPECT_EQ(t.p.engine.outputs[0].outDevice, 100);
  EXPECT_EQ(t.p.engine.outputs[1].outDevice, -1);
  EXPECT_EQ(t.p.prefs.humanizeMax, 12);
}

// Each value has to pass the range checks of the load, otherwise it would come back as a default
// and the round trip would fail. Nearly all differ from the defaults, so that a field lost on the
// way shows up.
void SetEveryField(Plugin& p) {
  std::strcpy(p.prefs.dialogFolder, "C:\\Songs\\");
  for (int k = 0; k < 24; ++k) {
    // Covers both kinds of output device: ports 0 to 15 get the virtual ports 100 to 115, ports 16
    // to 23 get the Windows devices 0 to 7.
    p.engine.outputs[k].outDevice = k < 16 ? 100 + k : k - 16;
    std::snprintf(p.engine.outputs[k].outLabel, 64, "Out %d", k);
    p.engine.outputs[k].shortMsgMode = k % 2;
    // Mixes unassigned and assigned inputs: k = 0 gives -1, 1 gives 1, 2 gives 2, 3 gives -1
    // again.
    p.engine.inputs[k].inDevice = k % 3 == 0 ? -1 : k;
    std::snprintf(p.engine.inputs[k].inLabel, 64, "In %d", k);
    for (int c = 0; c < 16; ++c) p.patches.instrumentSetup[k][c] = (k + c) % 3 - 1;  // -1, 0, 1
  }
  std::strcpy(p.prefs.skinPath, "D:\\Skins\\Dark.dll");
  p.prefs.autoSolo = 1;
  p.prefs.input.midiMonitoring = 1;
  p.prefs.input.monitoringInput = 23;
  p.prefs.noteColorMode = 13;
  p.prefs.scaleType = 1;
  // Only one of the two links may be on. With both set, the load would keep linkFKeys and drop
  // linkAltFKeys.
  p.prefs.linkFKeys = 0;
  p.prefs.linkAltFKeys = 1;
  p.prefs.input.recordLatency = -441;
  // Each minimum must be below its maximum, and all four must fit a signed byte, because the file
  // stores a deviation in one byte.
  p.prefs.velocityRandomMin = -3;
  p.prefs.velocityRandomMax = 5;
  p.prefs.humanizeMin = -1;
  p.prefs.humanizeMax = 0;
  p.prefs.input.channelFilter = 15;
}

TEST(Preferences, FullRoundTrip) {
  PrefsPlugin t;
  // SetEveryField writes setup entries up to 1, and an entry is valid only below the device count,
  // so two devices are the least that keeps them.
  t.p.patches.deviceCount = 2;
  SetEveryField(t.p);
  ASSERT_EQ(SavePreferences(t.p), 0);
  // A successful save also reports itself, with exactly one box.
  ASSERT_EQ(t.BoxTexts(), std::vector<std::string>{kPreferencesSavedText});
  EXPECT_EQ(t.host.boxes[0].title, "INFORMATION");

  const std::vector<uint8_t> file = ReadFileBytes(t.PrefsPath());
  ASSERT_EQ(file.size(), 5760u);
  // The header is spelled out here and not taken from kPreferencesMagic, so a change to that
  // constant fails the test. It is 31 characters and a zero byte.
  EXPECT_EQ(std::memcmp(file.data(), "STUDIO TESSARIN PREF STRUCT    \0", 32), 0);
  // Output port 3 (index 2) on host virtual port 3: 102 = 0x66 at 560 + 2 x 4.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 568, file.begin() + 572), (std::vector<uint8_t>{0x66, 0, 0, 0}));
  // Output port 17 (index 16) on Windows device 0, at 560 + 64.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 624, file.begin() + 628), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Input port 1 (index 0) unassigned at 2192.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 2192, file.begin() + 2196),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  // Latency -441 = 0xFFFFFE47 at 5748; deviations -3, 5, -1, 0 at 5752;
  // channel filter 15 at 5756.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 5748, file.end()),
            (std::vector<uint8_t>{0x47, 0xFE, 0xFF, 0xFF, 0xFD, 0x05, 0xFF, 0x00, 0x0F, 0, 0, 0}));

  PrefsPlugin fresh;
  // Points the second plug-in at the first one's folder, so that its load finds the file just
  // saved.
  fresh.host.moduleFolderText = t.folder.module;
  // The count is not taken from the file. Left too low, the load would turn the setup entries of 1
  // into -1.
  fresh.p.patches.deviceCount = 2;
  ASSERT_EQ(LoadPreferences(fresh.p), 0);
  PreferenceValues a, b;
  // Comparing encoded images checks all encoded fields at once. It relies on EncodePreferences
  // setting every byte of the image, since ia and ib start uninitialized.
  CapturePreferences(t.p, a);
  CapturePreferences(fresh.p, b);
  uint8_t ia[kPreferencesImageSize], ib[kPreferencesImageSize];
  EncodePreferences(a, ia);
  EncodePreferences(b, ib);
  EXPECT_EQ(std::memcmp(ia, ib, sizeof ia), 0);
  // Equal images only show that both plug-ins agree; these checks tie the loaded values to what
  // SetEveryField wrote, such as 100 + 2 for output 2.
  EXPECT_EQ(fresh.p.engine.outputs[2].outDevice, 102);
  EXPECT_STREQ(fresh.p.engine.inputs[5].inLabel, "In 5");
  EXPECT_STREQ(fresh.p.prefs.skinPath, "D:\\Skins\\Dark.dll");
}

// One range check: damage spoils a valid file in place, and isDefault looks at the decoded result.
// The name becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
struct BadField {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  std::function<bool(const PreferenceValues&)> isDefault;
};

class OutOfRange : public ::testing::TestWithParam<BadField> {};

TEST_P(OutOfRange, TakesTheDefault) {
  // Default values give a file that is valid throughout, so the damaged field is the only thing
  // wrong with it.
  PreferenceValues good;
  uint8_t image[kPreferencesImageSize];
  EncodePreferences(good, image);
  std::vector<uint8_t> file(image, image + kPreferencesFileSize);
  GetParam().damage(file);
  PreferenceValues v;
  // The 3 is the device count, which makes 0 to 2 the valid setup entries and the 3 written by
  // SetupBeyondDevices the first bad one.
  DecodePreferences(file.data(), file.size(), 3, v);
  EXPECT_TRUE(GetParam().isDefault(v));
}

// The offsets follow from the field sizes. Output devices start at 560 and take 24 x 4 = 96 bytes,
// so the labels start at 656; 24 x 64 bytes of labels lead to the input devices at 2192. Setup
// entry [1][1] is number 1 x 16 + 1 = 17, hence 4088 + 4 x 17. In the crossed case 0xFB is -5 as a
// signed byte, so the minimum 5 lies above the maximum. A bad deviation resets both halves of its
// pair, and a text without a terminator is cut to leave room for one.
INSTANTIATE_TEST_SUITE_P(
    Prefs, OutOfRange,
    ::testing::Values(
        BadField{"OutputDevice116", [](auto& f) { Put32(f, 560, 116); }, [](auto& v) { return v.outDevice[0] == -1; }},
        BadField{"OutputDevice130", [](auto& f) { Put32(f, 564, 130); }, [](auto& v) { return v.outDevice[1] == -1; }},
        BadField{"OutputDeviceMinus2", [](auto& f) { Put32(f, 560, 0xFFFFFFFEu); },
                 [](auto& v) { return v.outDevice[0] == -1; }},
        BadField{"InputDevice100", [](auto& f) { Put32(f, 2192, 100); }, [](auto& v) { return v.inDevice[0] == -1; }},
        BadField{"SetupBeyondDevices", [](auto& f) { Put32(f, 4088 + 4 * 17, 3); },
                 [](auto& v) { return v.instrumentSetup[1][1] == -1; }},
        BadField{"MonitoringInput24", [](auto& f) { Put32(f, 5632, 24); }, [](auto& v) { return v.monitoringInput == 0; }},
        BadField{"NoteColorMode14", [](auto& f) { Put32(f, 5636, 14); }, [](auto& v) { return v.noteColorMode == 0; }},
        BadField{"ScaleType2", [](auto& f) { Put32(f, 5640, 2); }, [](auto& v) { return v.scaleType == 0; }},
        BadField{"ChannelFilter16", [](auto& f) { Put32(f, 5756, 16); }, [](auto& v) { return v.channelFilter == -1; }},
        BadField{"SwitchTwo", [](auto& f) { Put32(f, 4084, 2); }, [](auto& v) { return v.autoSolo == 0; }},
        BadField{"ShortMsgModeSeven", [](auto& f) { Put32(f, 5652 + 4 * 23, 7); },
                 [](auto& v) { return v.shortMsgMode[23] == 0; }},
        BadField{"BothLinks", [](auto& f) { Put32(f, 5644, 1); Put32(f, 5648, 1); },
                 [](auto& v) { return v.linkFKeys == 1 && v.linkAltFKeys == 0; }},
        BadField{"EqualRandomDeviations", [](auto& f) { f[5752] = 0; f[5753] = 0; },
                 [](auto& v) { return v.velocityRandomMin == -10 && v.velocityRandomMax == 10; }},
        BadField{"CrossedHumanizeDeviations", [](auto& f) { f[5754] = 5; f[5755] = 0xFB; },
                 [](auto& v) { return v.humanizeMin == -12 && v.humanizeMax == 12; }},
        BadField{"LabelWithoutTerminator", [](auto& f) { std::memset(f.data() + 656, 'L', 64); },
                 [](auto& v) { return std::string(v.outLabel[0]) == std::string(63, 'L'); }},
        BadField{"SkinPathWithoutTerminator", [](auto& f) { std::memset(f.data() + 3824, 'S', 260); },
                 [](auto& v) { return std::strlen(v.skinPath) == 259; }},
        BadField{"FolderWithoutTerminator", [](auto& f) { std::memset(f.data() + 32, 'D', 512); },
                 [](auto& v) { return std::strlen(v.dialogFolder) == 511; }}),
    [](const ::testing::TestParamInfo<BadField>& info) { return std::string(info.param.name); });

TEST(Preferences, ValidValuesAtTheLimitsStay) {
  PreferenceValues v;
  // The last valid value of each range; OutOfRange tests 116, one further. 99 is the highest
  // Windows device, and for inputs also the highest value at all, since 100 and up are virtual
  // ports for outputs only.
  v.outDevice[0] = 115;
  v.outDevice[1] = 99;
  v.outDevice[2] = 0;
  v.inDevice[0] = 99;
  // With the device count of 3 passed to the decoder, 2 is the last valid index.
  v.instrumentSetup[0][0] = 2;
  v.monitoringInput = 23;
  v.noteColorMode = 13;
  // 0 is a real filter value and must not be mistaken for the default of -1.
  v.channelFilter = 0;
  v.velocityRandomMin = -128;
  v.velocityRandomMax = 127;
  uint8_t image[kPreferencesImageSize];
  EncodePreferences(v, image);
  PreferenceValues back;
  DecodePreferences(image, kPreferencesFileSize, 3, back);
  EXPECT_EQ(back.outDevice[0], 115);
  EXPECT_EQ(back.outDevice[1], 99);
  EXPECT_EQ(back.outDevice[2], 0);
  EXPECT_EQ(back.inDevice[0], 99);
  EXPECT_EQ(back.instrumentSetup[0][0], 2);
  EXPECT_EQ(back.monitoringInput, 23);
  EXPECT_EQ(back.noteColorMode, 13);
  EXPECT_EQ(back.channelFilter, 0);
  EXPECT_EQ(back.velocityRandomMin, -128);
  EXPECT_EQ(back.velocityRandomMax, 127);
}

TEST(Preferences, SaveFailuresAreReportedAndKeepTheOldFile) {
  PrefsPlugin t;
  ASSERT_EQ(SavePreferences(t.p), 0);
  const std::vector<uint8_t> before = ReadFileBytes(t.PrefsPath());
  // Changes the settings after the first save, so a second save that got through would alter the
  // file and fail the byte comparison.
  t.p.prefs.autoSolo = 1;
  std::filesystem::create_directory(t.PrefsPath() + ".tmp");  // the temporary file cannot be created
  // Drops the box of the first, successful save; only the warning may remain.
  t.host.boxes.clear();
  EXPECT_EQ(SavePreferences(t.p), 1);
  ASSERT_EQ(t.BoxTexts(), std::vector<std::string>{kPreferencesCreateFailedText});
  EXPECT_EQ(t.host.boxes[0].title, "WARNING!");
  EXPECT_EQ(ReadFileBytes(t.PrefsPath()), before);
}

TEST(Preferences, ClearAsksThenDeletesAndKeepsTheSettings) {
  PrefsPlugin t;
  t.p.engine.outputs[0].outDevice = 100;
  ASSERT_EQ(SavePreferences(t.p), 0);
  t.host.boxes.clear();
  // Queues one answer, which the first ClearPreferences uses up and returns 1. The second call
  // finds the queue empty, and the test host then lets the deletion go ahead.
  t.host.boxAnswers.push_back(kAnswerCancel);
  EXPECT_EQ(ClearPreferences(t.p), 1);
  EXPECT_TRUE(PathExists(t.PrefsPath()));
  EXPECT_EQ(ClearPreferences(t.p), 0);
  EXPECT_EQ(t.BoxTexts(), (std::vector<std::string>{kClearPreferencesQuestion, kClearPreferencesQuestion}));
  EXPECT_EQ(t.host.boxes[0].title, "NOTICE!");
  EXPECT_FALSE(PathExists(t.PrefsPath()));
  // Clearing removes the file only; the settings in memory stay in force.
  EXPECT_EQ(t.p.engine.outputs[0].outDevice, 100);
}

// "v" plus 1 to 16 maps to 99 + n, so v16 gives 115, and is refused for inputs. "d" plus 0 to 99
// keeps its number. The eleven-digit case must be refused, not wrapped to 32 bits.
TEST(Preferences, PortDeviceTexts) {
  struct Case {
    const char* text;
    bool forOutput;
    bool ok;
    int32_t device;
  } cases[] = {
      {"none", true, true, -1}, {"v1", true, true, 100},  {"v16", true, true, 115}, {"v17", true, false, 0},
      {"v0", true, false, 0},   {"v1", false, false, 0},  {"d0", true, true, 0},    {"d99", false, true, 99},
      {"d100", true, false, 0}, {"x1", true, false, 0},   {"v", true, false, 0},    {"d-1", true, false, 0},
      {"d99999999999", true, false, 0},
  };
  for (const Case& c : cases) {
    // A value no valid text yields, so a parser that reports success without storing a device is
    // caught.
    int32_t device = 12345;
    EXPECT_EQ(ParsePortDeviceText(c.text, c.forOutput, device), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(device, c.device) << c.text;
    }
  }
}

TEST(Preferences, ConfigurationFolderKeepsTheModuleSeparator) {
  PrefsPlugin t;
  t.host.moduleFolderText = "C:\\Plugins\\";
  EXPECT_EQ(ConfigurationFolder(t.p.platform), "C:\\Plugins\\MidiTessarin_Configuration\\");
  EXPECT_EQ(PreferencesPath(t.p), "C:\\Plugins\\Studio_Midi_Tessarin.prf");
  // The second folder must take effect at once, so the path may not be remembered from the first
  // call. The appended folder ends in the separator that the module folder uses.
  t.host.moduleFolderText = "/opt/qel/";
  EXPECT_EQ(ConfigurationFolder(t.p.platform), "/opt/qel/MidiTessarin_Configuration/");
}

}  // namespace

namespace {

// The file the main job writes: output ports 1-16 on host virtual ports 1-16.
TEST(Preferences, VirtualPortRoutingReachesThePortTables) {
  PrefsPlugin t;
  PreferenceValues v;
  for (int k = 0; k < 16; ++k) {
    char text[8];
    std::snprintf(text, sizeof text, "v%d", k + 1);
    // Parses straight into the values to be saved, so v1 to v16 arrive as 100 to 115.
    ASSERT_TRUE(ParsePortDeviceText(text, true, v.outDevice[k]));
  }
  v.instrumentSetup[0][9] = 1;  // a setup entry naming device 1
  uint8_t image[kPreferencesImageSize];
  EncodePreferences(v, image);
  WriteFileBytes(t.PrefsPath(), std::vector<uint8_t>(image, image + kPreferencesFileSize));
  // With one device only index 0 is valid, so the setup entry of 1 loads as -1 while the port
  // routing beside it is kept.
  t.p.patches.deviceCount = 1;  // the database loaded before holds one device only
  ASSERT_EQ(LoadPreferences(t.p), 0);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(t.p.engine.outputs[k].outDevice, 100 + k) << k;
  for (int k = 16; k < 24; ++k) EXPECT_EQ(t.p.engine.outputs[k].outDevice, -1) << k;
  EXPECT_EQ(t.p.patches.instrumentSetup[0][9], -1);
}

}  // namespace
