// The starter patch set shipped in data/patches: it compiles, holds the 128
// General MIDI programs in their families and the standard drum kit, and
// exports back to the very same text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "patches/patch_database.h"
#include "patches_test_files.h"

namespace {

std::filesystem::path StarterFolder() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "patches";
}

TEST(PatchStarter, GeneralMidiSetCompilesAndExportsUnchanged) {
  const std::filesystem::path source = StarterFolder();
  if (!std::filesystem::exists(source / kPatchMasterFileName)) GTEST_SKIP() << "no source tree at " << source;
  TempPluginFolder f;
  for (const char* name : {kPatchMasterFileName, "General_MIDI.ini"})
    std::filesystem::copy_file(source / name, f.config + name);
  PatchDatabase db;
  ASSERT_EQ(CompilePatchFolder(f.config, db), PatchError::kNone);
  ASSERT_EQ(db.deviceCount, 1u);
  EXPECT_STREQ(db.devices[0].name, "General MIDI");
  EXPECT_EQ(db.devices[0].offsetFormat, kOffsetPlusOne);
  ASSERT_EQ(db.groupCount, 17u);
  EXPECT_STREQ(db.groups[16], "Drums");
  ASSERT_EQ(db.patches.size(), 129u);
  for (uint32_t i = 0; i < 128; ++i) {
    EXPECT_EQ(db.patches[i].program, i);
    EXPECT_EQ(db.patches[i].groups[0], i / 8) << db.patches[i].name;  // eight programs per family
  }
  EXPECT_STREQ(db.patches[0].name, "Acoustic Grand Piano");
  EXPECT_STREQ(db.patches[40].name, "Violin");
  EXPECT_STREQ(db.patches[127].name, "Gunshot");
  EXPECT_EQ(db.patches[128].groups[0], 16);

  const std::string before = ReadFileText(f.config + "General_MIDI.ini");
  ASSERT_EQ(ExportPatchFolder(f.config, db), PatchError::kNone);
  EXPECT_EQ(ReadFileText(f.config + "General_MIDI.ini"), before);
}

}  // namespace
