// The patch database in the plug-in: start-up load, update, save and export,
// with the old database kept whenever a step fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "host/patch_commands.h"
#include "patches/patch_database.h"
#include "patches_test_files.h"

namespace {

// The device name here must match the file that SynthPath points to.
const char* kMaster = "[GROUPS]\r\n0 \"Pianos\"\r\n1 \"Strings\"\r\n[ACTIVE DEVICES]\r\n\"synth.ini\"\r\n";
// In the exported line the opening quote stands at column 16, so 62 characters and two quotes end
// at column 80, where the expected text puts the group straight after the name with no tab.
const std::string kName62(62, 'n');

// Between them the three patches cover two groups, no group and one group, and a bank change from
// 0 to 2. There is no [OFFSET FORMAT] section, so the export has to add one, written as ZERO.
std::string SynthText() {
  return "; My synth\r\n"
         "[DEVICE NAME]\r\n"
         "\"Synth A\"\r\n"
         "[BANK FORMAT]\r\n"
         "\"MSB-LSB\"\r\n"
         "[PATCHES]\r\n"
         "0 0 \"ABCDEFGHIJKLMNOPQRST\" 0 1\r\n"
         "0 1 \"Short\"\r\n"
         "2 3 \"" + kName62 + "\" 1\r\n";
}

// Nothing is written on construction, so a test that skips WriteSources starts from an empty
// configuration folder.
struct PatchFolder : FolderPlugin {
  std::string MasterPath() const { return folder.config + kPatchMasterFileName; }
  std::string SynthPath() const { return folder.config + "synth.ini"; }
  std::string BinaryPath() const { return folder.config + kPatchBinaryFileName; }
  void WriteSources() {
    WriteFileText(MasterPath(), kMaster);
    WriteFileText(SynthPath(), SynthText());
  }
  // Reads the live table in the plug-in and goes by count, so the end record behind the last patch
  // is not listed.
  std::vector<std::string> PatchNames() const {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < p.store.patches.count; ++i) names.emplace_back(p.store.patches.items[i].name);
    return names;
  }
};

TEST(PatchDatabase, StartUpCompilesTextThenReadsTheBinary) {
  PatchFolder t;
  t.WriteSources();
  // No binary exists yet, so this load has to compile the text, and it leaves behind the binary
  // checked for below.
  ASSERT_EQ(LoadPatchDatabase(t.p), 0);
  EXPECT_TRUE(t.host.boxes.empty());
  EXPECT_EQ(t.p.patches.deviceCount, 1u);
  EXPECT_EQ(t.p.patches.groupCount, 2u);
  EXPECT_EQ(t.PatchNames(), (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRST", "Short", kName62}));
  EXPECT_TRUE(IsEndRecord(t.p.store.patches.items[3]));
  ASSERT_TRUE(PathExists(t.BinaryPath()));

  // With the binary file in place the text is no longer read.
  std::filesystem::remove(t.SynthPath());
  PatchFolder fresh;
  // Only the host's answer is redirected: fresh keeps its own folder and store, so the three
  // patches have to come from the first folder's binary. fresh.BinaryPath() would still name a
  // file in its own folder.
  fresh.host.moduleFolderText = t.folder.module;
  ASSERT_EQ(LoadPatchDatabase(fresh.p), 0);
  EXPECT_EQ(fresh.PatchNames().size(), 3u);
  EXPECT_TRUE(fresh.host.boxes.empty());
}

TEST(PatchDatabase, DamagedBinaryIsRebuiltSilently) {
  PatchFolder t;
  t.WriteSources();
  WriteFileText(t.BinaryPath(), "STUDIO MIDI TESSARIN - PCH FILE 1.0 but cut short");
  ASSERT_EQ(LoadPatchDatabase(t.p), 0);
  EXPECT_TRUE(t.host.boxes.empty());
  EXPECT_EQ(t.PatchNames().size(), 3u);
  PatchDatabase back;
  // Reading from disk shows that the rebuilt database replaced the damaged file and was not just
  // kept in memory.
  EXPECT_EQ(ReadPchFile(t.BinaryPath(), back), PatchError::kNone);
}

TEST(PatchDatabase, StartUpWithoutAnyFileIsSilentAndEmpty) {
  PatchFolder t;
  // A missing master file brings up a box in an update; at start-up it shows only in the result 1.
  EXPECT_EQ(LoadPatchDatabase(t.p), 1);
  EXPECT_TRUE(t.host.boxes.empty());
  EXPECT_EQ(t.p.patches.deviceCount, 0u);
  EXPECT_EQ(t.p.store.patches.count, 0u);
}

// Each failing update keeps the tables and the binary file byte for byte.
struct UpdateFailure {
  const char* name;
  // Runs after a good load and save, so only the update meets the changed sources. It is a plain
  // function pointer, so the lambdas below cannot capture.
  void (*prepare)(PatchFolder& t);
  const char* message;
};

class FailingUpdate : public ::testing::TestWithParam<UpdateFailure> {};

TEST_P(FailingUpdate, KeepsTheOldDatabase) {
  PatchFolder t;
  t.WriteSources();
  ASSERT_EQ(LoadPatchDatabase(t.p), 0);
  t.p.store.patches.items[0].groups[1] = 1;  // a group assigned in the library, not yet exported
  ASSERT_EQ(SavePatchDatabase(t.p), 0);
  const std::vector<uint8_t> binaryBefore = ReadFileBytes(t.BinaryPath());

  GetParam().prepare(t);
  // Boxes from earlier steps go first, so index 0 is the update's question and index 1 its error.
  // No answer is queued, and the update then goes ahead as if confirmed.
  t.host.boxes.clear();
  EXPECT_EQ(UpdatePatchDatabase(t.p), 1);
  ASSERT_EQ(t.BoxTexts().size(), 2u);
  EXPECT_EQ(t.BoxTexts()[0], kUpdateQuestionText);
  EXPECT_EQ(t.BoxTexts()[1], GetParam().message);
  EXPECT_EQ(t.host.boxes[1].title, "WARNING!");
  EXPECT_EQ(ReadFileBytes(t.BinaryPath()), binaryBefore);
  EXPECT_EQ(t.PatchNames().size(), 3u);
  EXPECT_EQ(t.p.store.patches.items[0].groups[1], 1);
  EXPECT_EQ(t.p.patches.groupCount, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Update, FailingUpdate,
    ::testing::Values(
        UpdateFailure{"MissingMaster", [](PatchFolder& t) { std::filesystem::remove(t.MasterPath()); },
                      kTroubleOpeningText},
        UpdateFailure{"MissingDeviceFile", [](PatchFolder& t) { std::filesystem::remove(t.SynthPath()); },
                      kMissingIniText},
        UpdateFailure{"DeviceFileLacksPatches",
                      [](PatchFolder& t) { WriteFileText(t.SynthPath(), "[DEVICE NAME]\n\"A\"\n[BANK FORMAT]\n"); },
                      kTroubleReadingText},
        UpdateFailure{"MasterLacksGroups",
                      [](PatchFolder& t) { WriteFileText(t.MasterPath(), "[ACTIVE DEVICES]\n\"synth.ini\"\n"); },
                      kTroubleReadingText},
        UpdateFailure{"PathAsDeviceName",
                      [](PatchFolder& t) {
                        // Each run of four backslashes in the literal puts two in the file. Of the
                        // six cases this one alone expects the incorrect-format message.
                        WriteFileText(t.MasterPath(), "[GROUPS]\n[ACTIVE DEVICES]\n\"..\\\\..\\\\x.doc\"\n");
                      },
                      kIncorrectFormatText},
        UpdateFailure{"NoActiveDevice",
                      [](PatchFolder& t) { WriteFileText(t.MasterPath(), "[GROUPS]\n[ACTIVE DEVICES]\n"); },
                      kTroubleReadingText}),
    [](const ::testing::TestParamInfo<UpdateFailure>& info) { return std::string(info.param.name); });

TEST(PatchDatabase, CancelledUpdateChangesNothing) {
  PatchFolder t;
  t.WriteSources();
  ASSERT_EQ(LoadPatchDatabase(t.p), 0);
  // This text is valid and holds one patch; the next test updates from the same text with success.
  // Had the cancel been ignored, the count below would be 1 instead of 3.
  WriteFileText(t.SynthPath(), "[DEVICE NAME]\n\"A\"\n[BANK FORMAT]\n\"\"\n[PATCHES]\n0 0 \"Only\"\n");
  t.host.boxAnswers.push_back(kAnswerCancel);
  EXPECT_EQ(UpdatePatchDatabase(t.p), 1);
  EXPECT_EQ(t.PatchNames().size(), 3u);
}

TEST(PatchDatabase, UpdateReplacesTablesAndBinary) {
  PatchFolder t;
  t.WriteSources();
  ASSERT_EQ(LoadPatchDatabase(t.p), 0);
  // Static because the callback's lambda captures nothing and can reach only objects with static
  // storage; cleared because it outlives a repeated run of the test.
  static std::vector<std::string> notices;
  notices.clear();
  t.p.ui.notices.showBriefNotice = [](void*, Plugin&, const char* text) { notices.emplace_back(text); };
  WriteFileText(t.SynthPath(), "[DEVICE NAME]\n\"A\"\n[BANK FORMAT]\n\"\"\n[PATCHES]\n0 0 \"Only\"\n");
  EXPECT_EQ(UpdatePatchDatabase(t.p), 0);
  EXPECT_EQ(t.PatchNames(), std::vector<std::string>{"Only"});
  EXPECT_STREQ(t.p.patches.devices[0].name, "A");
  EXPECT_EQ(notices, std::vector<std::string>{kDatabaseUpdatedText});
  PatchDatabase back;
  ASSERT_EQ(ReadPchFile(t.BinaryPath(), back), PatchError::kNone);
  ASSERT_EQ(back.patches.size(), 1u);
  EXPECT_STREQ(back.patches[0].name, "Only");
}

// The comparison is byte for byte, line ends and tabs included. The source's opening comment and
// device name stay and the rest is written anew, with programs padded to three digits and a ; line
// after each bank.
TEST(PatchDatabase, ExportWritesTheHandCheckedText) {
  PatchFolder t;
  t.WriteSources();
  ASSERT_EQ(LoadPatchDatabase(t.p), 0);
  ASSERT_EQ(ExportPatchDatabase(t.p), 0);
  const std::string expected =
      "; My synth\r\n"
      "[DEVICE NAME]\r\n"  // kept up to here
      "\"Synth A\"\r\n"
      ";\r\n"
      "[BANK FORMAT]\r\n"
      "\"MSB-LSB\"\r\n"
      ";\r\n"
      "[OFFSET FORMAT]\r\n"
      "\"ZERO\"\r\n"
      ";\r\n"
      "[PATCHES]\r\n"
      ";BANK\tPRG\tNAME\t\t\t\t\t\t\t\t\tGROUPS (Max 8)\r\n"
      ";----\t---\t----------------------------------------------------------------\t--------------\r\n"
      ";\r\n"
      // 20-character name: quote at column 16, closing quote at 37; 7 tabs
      // reach column 88; the space after the last group gives way.
      "0\t000\t\"ABCDEFGHIJKLMNOPQRST\"\t\t\t\t\t\t\t0 1\r\n"
      // 5 characters: e = 16, 9 tabs, the last one gives way to the line end.
      "0\t001\t\"Short\"\t\t\t\t\t\t\t\t\r\n"
      ";\r\n"  // the bank changes
      // 62 characters: e = 80, no tab.
      "2\t003\t\"" + kName62 + "\"1\r\n"
      ";\r\n";
  EXPECT_EQ(ReadFileText(t.SynthPath()), expected);
  EXPECT_EQ(ReadFileText(t.SynthPath() + ".bak"), SynthText());
  EXPECT_FALSE(PathExists(t.SynthPath() + ".tmp"));
}

TEST(PatchDatabase, ExportThenUpdateKeepsTheDatabase) {
  PatchFolder t;
  t.WriteSources();
  // Replaces the usual device text with harder input: a 63-character name, a repeated group, bank
  // 300, an empty name and bare line feeds.
  WriteFileText(t.SynthPath(),
                "[DEVICE NAME]\n\"Synth A\"\n[BANK FORMAT]\n\"MSB-ONLY\"\n[OFFSET FORMAT]\n\"PLUS-1\"\n[PATCHES]\n"
                "5 7 \"Pad\"\n0 0 \"" + std::string(63, 'L') + "\" 1 0 1\n300 127 \"\" 0\n");
  ASSERT_EQ(LoadPatchDatabase(t.p), 0);
  // A group assigned in the library reaches the text through the export.
  t.p.store.patches.items[0].groups[0] = 1;
  // Captured after the group edit and before the export, so the edit is part of what the text must
  // carry through.
  PatchDatabase before;
  CapturePatchDatabase(t.p, before);
  ASSERT_EQ(ExportPatchDatabase(t.p), 0);
  ASSERT_EQ(UpdatePatchDatabase(t.p), 0);
  PatchDatabase after;
  CapturePatchDatabase(t.p, after);
  EXPECT_EQ(BuildPchImage(after), BuildPchImage(before));
  EXPECT_EQ(after.patches[0].groups[0], 1);
}

TEST(PatchDatabase, ExportRefusesAMasterThatNoLongerMatches) {
  // A null master or device keeps what WriteSources wrote. The loaded database has one device,
  // Synth A; the cases list two files, name Synth B, or leave the name out.
  struct Case {
    const char* name;
    const char* master;
    const char* device;
  } cases[] = {
      {"MoreFilesThanDevices", "[GROUPS]\n[ACTIVE DEVICES]\n\"synth.ini\"\n\"other.ini\"\n", nullptr},
      {"OtherDisplayName", nullptr, "[DEVICE NAME]\n\"Synth B\"\n[BANK FORMAT]\n\"\"\n[PATCHES]\n"},
      {"NoDeviceNameSection", nullptr, "[BANK FORMAT]\n\"\"\n[PATCHES]\n"},
  };
  for (const Case& c : cases) {
    PatchFolder t;
    t.WriteSources();
    ASSERT_EQ(LoadPatchDatabase(t.p), 0);
    if (c.master) WriteFileText(t.MasterPath(), c.master);
    if (c.device) WriteFileText(t.SynthPath(), c.device);
    // Written for all cases, so the first one fails over two files against one device and not over
    // a missing file.
    WriteFileText(t.folder.config + "other.ini", SynthText());
    const std::string synthBefore = ReadFileText(t.SynthPath());
    t.host.boxes.clear();
    EXPECT_EQ(ExportPatchDatabase(t.p), 1) << c.name;
    ASSERT_EQ(t.BoxTexts().size(), 2u) << c.name;
    EXPECT_EQ(t.BoxTexts()[1], kTroubleCreatingText) << c.name;
    EXPECT_EQ(ReadFileText(t.SynthPath()), synthBefore) << c.name;
    EXPECT_FALSE(PathExists(t.SynthPath() + ".bak")) << c.name;
  }
}

TEST(PatchDatabase, SaveFailureIsReportedAndKeepsTheOldFile) {
  PatchFolder t;
  t.WriteSources();
  ASSERT_EQ(LoadPatchDatabase(t.p), 0);
  const std::vector<uint8_t> before = ReadFileBytes(t.BinaryPath());
  // A folder where the temporary file should go makes its creation fail.
  std::filesystem::create_directory(t.BinaryPath() + ".tmp");
  t.p.store.patches.items[0].groups[1] = 1;
  t.host.boxes.clear();
  EXPECT_EQ(SavePatchDatabase(t.p), 1);
  // One box only: a save asks no question first, unlike an update, whose error comes second.
  ASSERT_EQ(t.BoxTexts().size(), 1u);
  EXPECT_EQ(t.BoxTexts()[0], kTroubleCreatingText);
  EXPECT_EQ(ReadFileBytes(t.BinaryPath()), before);
}

}  // namespace
