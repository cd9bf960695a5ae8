// The ".ini" compiler: master and device text into a database and its
// ".pch" image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "patches/patch_database.h"
#include "patches_test_files.h"

namespace {

// Two groups, two devices; comments, blank lines and CR LF line ends.
const char* kMaster =
    "; starter master file\r\n"
    "[groups]\r\n"
    "0 \"Pianos\"\r\n"
    "; a comment between groups\r\n"
    "1 \"Strings\"\r\n"
    "\r\n"
    "[ACTIVE DEVICES]\r\n"
    "\"synth_a.ini\"\r\n"
    "\"drums.ini\"\r\n";

// MSB-ONLY written in lower case, PLUS-1. The second patch has no blank
// before its name's opening quote, and names groups 3 and 7 that do not
// exist (only 0 and 1 do).
const char* kSynthA =
    "[DEVICE NAME]\n"
    "\"Synth A\"\n"
    "[BANK FORMAT]\n"
    "\"msb-only\"\n"
    "[OFFSET FORMAT]\n"
    "\"PLUS-1\"\n"
    "[PATCHES]\n"
    ";BANK PRG NAME\n"
    "0\t000\t\"Grand\"\t\t\t0\n"
    "128 5\"Pad\" 1 3 7\n";

// An empty display name keeps the file name; ZERO in mixed case; no
// [OFFSET FORMAT]; a 70-character name.
const std::string kLongName = "ABCDEFGHIJ"
                              "ABCDEFGHIJ"
                              "ABCDEFGHIJ"
                              "ABCDEFGHIJ"
                              "ABCDEFGHIJ"
                              "ABCDEFGHIJ"
                              "ABCDEFGHIJ";
// The patch line ends with a line feed because the compiler does not read a last line without one.
// Its groups are given as 1 then 0, and that order is kept in the record.
std::string DrumsText() {
  return "[DEVICE NAME]\n\"\"\n[BANK FORMAT]\n\"Zero\"\n[PATCHES]\n1 2 \"" + kLongName + "\" 1 0\n";
}

// Overwrites bytes in place and never grows the image, so the range must already exist.
void Put(std::vector<uint8_t>& image, size_t offset, std::initializer_list<uint8_t> bytes) {
  size_t i = offset;
  for (uint8_t b : bytes) image[i++] = b;
}
// Copies no terminator; the zero bytes that end each text come from the zero-filled image.
void PutText(std::vector<uint8_t>& image, size_t offset, const std::string& text) {
  std::memcpy(image.data() + offset, text.data(), text.size());
}

// Runs the whole path from text files to bytes. The master's device order decides the device
// numbers, so synth_a.ini is 0 and drums.ini is 1, and the patches follow in the same order.
TEST(PatchCompile, SmallFolderGivesTheHandCheckedImage) {
  TempPluginFolder f;
  WriteFileText(f.config + kPatchMasterFileName, kMaster);
  WriteFileText(f.config + "synth_a.ini", kSynthA);
  WriteFileText(f.config + "drums.ini", DrumsText());
  PatchDatabase db;
  ASSERT_EQ(CompilePatchFolder(f.config, db), PatchError::kNone);
  const std::vector<uint8_t> image = BuildPchImage(db);

  // 256 header + 16 tag + 2 x 72 devices + 16 tag + 2 x 64 groups + 16 tag
  // + (3 patches + end record) x 88 = 928 bytes.
  std::vector<uint8_t> expected(928, 0);
  PutText(expected, 0, "STUDIO MIDI TESSARIN - PCH FILE 1.0");  // 35 characters, NUL-padded to 128
  Put(expected, 128, {2, 0, 0, 0});     // devices
  Put(expected, 132, {2, 0, 0, 0});     // groups
  Put(expected, 136, {0x40, 0, 0, 0});  // name size 64
  Put(expected, 140, {4, 0, 0, 0});     // 3 patches + 1
  Put(expected, 144, {0x58, 0, 0, 0});  // record size 88
  Put(expected, 148, {0x78, 0, 0, 0});  // click accent velocity 120
  Put(expected, 152, {0x64, 0, 0, 0});  // normal velocity 100
  Put(expected, 156, {0x40, 0, 0, 0});  // accent note 64
  // The sources say nothing about the click, so these values are the defaults of a new
  // PatchDatabase.
  Put(expected, 160, {0x3F, 0, 0, 0});  // normal note 63; device, bank, program, port, channel 0
  PutText(expected, 256, "PATCH DEVICES  ");
  PutText(expected, 272, "Synth A");
  Put(expected, 336, {1, 0, 0, 0});  // MSB-ONLY
  Put(expected, 340, {1, 0, 0, 0});  // PLUS-1
  // The second device starts 72 bytes after the first: 64 for the name and 4 for each of the two
  // formats. The text is the file name because the display name is empty.
  PutText(expected, 344, "drums.ini");
  Put(expected, 408, {2, 0, 0, 0});  // ZERO; offset ZERO stays 0
  PutText(expected, 416, "PATCH GROUPS   ");
  PutText(expected, 432, "Pianos");
  PutText(expected, 496, "Strings");
  PutText(expected, 560, "PATCH DATA     ");
  // 576: kind 3, device 0, bank 0, program 0, groups {0}, "Grand"
  Put(expected, 576, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  PutText(expected, 600, "Grand");
  // 664: kind 3, device 0, bank 128, program 5, groups {1}, "Pad"
  Put(expected, 664, {3, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 5, 0, 0, 0,
                      0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  PutText(expected, 688, "Pad");
  // 752: kind 3, device 1, bank 1, program 2, groups {1, 0}, the first 63 characters
  Put(expected, 752, {3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,
                      0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  PutText(expected, 776, kLongName.substr(0, 63));
  // Starts at 576 + 3 x 88 = 840 and fills the image up to 928.
  std::memset(expected.data() + 840, 0xFF, 88);  // end record

  // Equal sizes must be certain before the loop indexes both images; the loop then stops at the
  // first differing byte and prints its offset.
  ASSERT_EQ(image.size(), expected.size());
  for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(image[i], expected[i]) << "byte " << i;
}

// The smallest database the system describes: one device, two groups, one patch.
TEST(PatchCompile, OneDeviceOnePatch) {
  const std::string master = "[GROUPS]\n0 \"Pianos\"\n1 \"Strings\"\n[ACTIVE DEVICES]\n\"a.ini\"\n";
  const std::string device =
      "[DEVICE NAME]\n\"Synth A\"\n[BANK FORMAT]\n\"MSB-LSB\"\n[PATCHES]\n0 0 \"Grand\" 0\n";
  TempPluginFolder f;
  WriteFileText(f.config + kPatchMasterFileName, master);
  WriteFileText(f.config + "a.ini", device);
  PatchDatabase db;
  ASSERT_EQ(CompilePatchFolder(f.config, db), PatchError::kNone);
  EXPECT_EQ(db.deviceCount, 1u);
  EXPECT_STREQ(db.devices[0].name, "Synth A");
  EXPECT_EQ(db.devices[0].bankFormat, kBankMsbLsb);
  // The device text has no [OFFSET FORMAT] section, which is allowed and gives ZERO.
  EXPECT_EQ(db.devices[0].offsetFormat, kOffsetZero);
  EXPECT_EQ(db.groupCount, 2u);
  ASSERT_EQ(db.patches.size(), 1u);
  EXPECT_EQ(db.patches[0].bank, 0u);
  EXPECT_EQ(db.patches[0].program, 0u);
  EXPECT_EQ(db.patches[0].groups[0], 0);
  // The line names one group, so the second slot carries the unused mark.
  EXPECT_EQ(db.patches[0].groups[1], kUnusedGroup);
}

// One run of the line grammar: text in, surviving patch names out. The name field ends up in the
// test's name.
struct LineCase {
  const char* name;
  const char* patchLines;  // the [PATCHES] section's lines
  std::vector<std::string> names;  // the patches that result, in order
};

class PatchLines : public ::testing::TestWithParam<LineCase> {};

// Eight groups exist (0-7) in every case.
PatchDatabase CompileDevice(const char* patchLines) {
  PatchDatabase db;
  // There is no master here, so the group count is set by hand. It has to be set before parsing,
  // because group numbers are checked against it.
  db.groupCount = 8;
  // The sections before [PATCHES] are needed, since a device text without [BANK FORMAT] fails to
  // read. An empty quoted format is accepted.
  const std::string text = std::string("[DEVICE NAME]\n\"D\"\n[BANK FORMAT]\n\"\"\n[PATCHES]\n") + patchLines;
  // A fatal assertion cannot be used in a function that returns a value, so a failure is recorded
  // and the database is returned anyway. A patch section that ends early still counts as success.
  EXPECT_EQ(ParsePatchDevice(text.data(), text.size(), 0, "d.ini", db), PatchError::kNone);
  return db;
}

TEST_P(PatchLines, GiveTheseNames) {
  const PatchDatabase db = CompileDevice(GetParam().patchLines);
  std::vector<std::string> names;
  for (const PatchRecord& r : db.patches) names.emplace_back(r.name);
  // Compares the whole list, so a lost, extra or reordered patch fails the case.
  EXPECT_EQ(names, GetParam().names);
}

// Two outcomes must be kept apart. A line that starts with a digit but lacks its program or a
// quote ends the section, so good lines after it are lost. A complete line whose bank is above
// 16383 or whose program is above 127 is skipped and reading goes on. Very large numbers must
// saturate rather than wrap, or they could land back in range. Lines that do not start with a
// digit, including indented ones, are passed over.
INSTANTIATE_TEST_SUITE_P(
    Grammar, PatchLines,
    ::testing::Values(
        LineCase{"QuoteRightAfterProgramOpensTheName", "0 5\"Pad\" 1\n1 1 \"Next\"\n", {"Pad", "Next"}},
        LineCase{"LastLineWithoutLineFeedIsNotRead", "0 1 \"A\"\n0 2 \"B\"", {"A"}},
        LineCase{"LineWithoutProgramEndsTheSection", "0 1 \"A\"\n12\n0 2 \"B\"\n", {"A"}},
        LineCase{"LineWithoutOpeningQuoteEndsTheSection", "0 1 \"A\"\n0 2 B\n0 3 \"C\"\n", {"A"}},
        LineCase{"LineWithoutClosingQuoteEndsTheSection", "0 1 \"A\"\n0 2 \"B\n0 3 \"C\"\n", {"A"}},
        LineCase{"BankAboveFourteenBitsIsSkipped", "16384 1 \"Big\"\n16383 1 \"Top\"\n", {"Top"}},
        LineCase{"ProgramAbove127IsSkipped", "0 128 \"Big\"\n0 127 \"Top\"\n", {"Top"}},
        LineCase{"HugeNumbersSaturateAndAreSkipped", "99999999999999999999 1 \"Big\"\n0 0 \"Ok\"\n", {"Ok"}},
        LineCase{"CommentsAndNonDigitLinesAreSkipped", ";0 1 \"No\"\n\n  0 1 \"No\"\n0 1 \"Yes\"\n", {"Yes"}},
        LineCase{"NextSectionEndsThePatches", "0 1 \"A\"\n[OTHER]\n0 2 \"B\"\n", {"A"}},
        LineCase{"NameOfSixtyFiveIsCut",
                 "0 1 \"12345678901234567890123456789012345678901234567890123456789012345\"\n",
                 {"123456789012345678901234567890123456789012345678901234567890123"}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(PatchCompile, GroupNumbers) {
  // Bank 128, program 5, groups 1 3 7; ten groups keep the first eight; a
  // group beyond the table (8, 300) is dropped and does not take a slot.
  const PatchDatabase db = CompileDevice(
      "128\t005\t\"Pad\"\t1 3 7\n"
      "0 0 \"Ten\" 0,1,2,3,4,5,6,7,1,2\n"
      "0 0 \"Beyond\" 8 300 2\n"
      "0 0 \"None\"\n");
  // The last line names no group and still makes a patch. The count also guards the indexing
  // below.
  ASSERT_EQ(db.patches.size(), 4u);
  EXPECT_EQ(db.patches[0].bank, 128u);
  // The leading zeros of 005 do not make it octal or change its value.
  EXPECT_EQ(db.patches[0].program, 5u);
  const uint8_t pad[8] = {1, 3, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The ninth and tenth numbers, 1 and 2, find no free slot and are dropped; the patch itself is
  // kept. Commas separate the numbers as well as blanks do.
  const uint8_t ten[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  // With eight groups the highest number is 7, so 8 just misses. 300 does not fit a byte and must
  // be checked before it is narrowed, or it would become 44. The 2 then takes the first slot.
  const uint8_t beyond[8] = {2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t none[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(db.patches[0].groups, pad, 8), 0);
  EXPECT_EQ(std::memcmp(db.patches[1].groups, ten, 8), 0);
  EXPECT_EQ(std::memcmp(db.patches[2].groups, beyond, 8), 0);
  EXPECT_EQ(std::memcmp(db.patches[3].groups, none, 8), 0);
}

// Format words are matched without regard to case. An unknown word is not an error: the bank
// format falls back to MSB-LSB and the offset to ZERO.
TEST(PatchCompile, DeviceFormats) {
  struct Case {
    const char* bank;
    const char* offsetSection;
    uint32_t bankFormat;
    uint32_t offsetFormat;
  } cases[] = {
      {"\"msb-only\"", "", kBankMsbOnly, kOffsetZero},
      {"\"ZERO\"", "[OFFSET FORMAT]\n\"plus-1\"\n", kBankZero, kOffsetPlusOne},
      {"\"MSB-LSB\"", "[OFFSET FORMAT]\n\"ZERO\"\n", kBankMsbLsb, kOffsetZero},
      {"\"anything\"", "[OFFSET FORMAT]\n\"PLUS-2\"\n", kBankMsbLsb, kOffsetZero},
  };
  for (const Case& c : cases) {
    // A new database for each case, so no format can carry over from the one before.
    PatchDatabase db;
    // Nothing follows [PATCHES], and a device without patches still parses.
    const std::string text =
        std::string("[DEVICE NAME]\n\"D\"\n[BANK FORMAT]\n") + c.bank + "\n" + c.offsetSection + "[PATCHES]\n";
    ASSERT_EQ(ParsePatchDevice(text.data(), text.size(), 0, "d.ini", db), PatchError::kNone) << c.bank;
    EXPECT_EQ(db.devices[0].bankFormat, c.bankFormat) << c.bank;
    EXPECT_EQ(db.devices[0].offsetFormat, c.offsetFormat) << c.offsetSection;
  }
}

// The file name passed to ParsePatchDevice stands in when the section gives no usable name. A
// missing closing quote is tolerated here, unlike in the master's device list.
TEST(PatchCompile, DisplayNames) {
  struct Case {
    const char* nameSection;
    const char* expected;
  } cases[] = {
      {"\"Synth B\"\r\n", "Synth B"},
      {"\"Unclosed\r\n", "Unclosed"},  // the CR of the line end is not part of the name
      {"; no quoted line\r\n", "dev.ini"},
      {"\"\"\r\n\"Second\"\r\n", "dev.ini"},  // the first quoted line counts, and it is empty
  };
  for (const Case& c : cases) {
    PatchDatabase db;
    const std::string text =
        std::string("[DEVICE NAME]\r\n") + c.nameSection + "[BANK FORMAT]\r\n\"\"\r\n[PATCHES]\r\n";
    ASSERT_EQ(ParsePatchDevice(text.data(), text.size(), 0, "dev.ini", db), PatchError::kNone);
    EXPECT_STREQ(db.devices[0].name, c.expected) << c.nameSection;
  }
}

// Splits a bank number into the two controller values according to the device's format. MSB-LSB
// divides by 128 for the first and keeps the remainder for the second.
TEST(PatchCompile, BankControllersAndShownPrograms) {
  uint8_t msb = 0, lsb = 0;
  BankControllers(kBankMsbLsb, 128, msb, lsb);  // 128 = 1 x 128 + 0
  EXPECT_EQ(msb, 1);
  EXPECT_EQ(lsb, 0);
  BankControllers(kBankMsbLsb, 300, msb, lsb);  // 300 = 2 x 128 + 44
  EXPECT_EQ(msb, 2);
  EXPECT_EQ(lsb, 44);
  // lsb still holds 44 from the call before, so the 0 expected below shows that this format writes
  // it too.
  BankControllers(kBankMsbOnly, 300, msb, lsb);  // 300 mod 128 = 44
  EXPECT_EQ(msb, 44);
  EXPECT_EQ(lsb, 0);
  // Likewise msb holds 44 here and must be set back to 0, whatever the bank number.
  BankControllers(kBankZero, 300, msb, lsb);
  EXPECT_EQ(msb, 0);
  EXPECT_EQ(lsb, 0);

  PatchesState s;
  s.deviceCount = 2;
  // Only device 0 gets the offset, so the same stored program 5 is shown as 6 there and as 5 on
  // device 1. The stored number itself stays zero-based.
  s.devices[0].offsetFormat = kOffsetPlusOne;
  EXPECT_EQ(ShownProgram(s, 0, 5), 6u);
  EXPECT_EQ(ShownProgram(s, 1, 5), 5u);
}

TEST(PatchMaster, SectionsAndNames) {
  // Group lines without a quoted name still count, so the numbers of the
  // later groups stay; names are cut to 63 characters.
  const std::string longName(70, 'g');
  // The device section comes first here, so the two sections may stand in either order. The line
  // without a quote in the device list is skipped and does not end it.
  const std::string text = "[ACTIVE DEVICES]\n\"a.ini\"\nnot a device\n\"b.ini\"\n[GROUPS]\n0 \"" + longName +
                           "\"\n1 no name\n2 \"Third\"\n";
  PatchMaster m;
  ASSERT_EQ(ParsePatchMaster(text.data(), text.size(), m), PatchError::kNone);
  ASSERT_EQ(m.deviceFiles.size(), 2u);
  EXPECT_EQ(m.deviceFiles[1], "b.ini");
  ASSERT_EQ(m.groupCount, 3u);
  EXPECT_EQ(std::string(m.groups[0]), longName.substr(0, 63));
  // The unnamed group keeps slot 1 with an empty name. Dropping it would move "Third" to 1, and
  // patches that name group 2 would point past it.
  EXPECT_STREQ(m.groups[1], "");
  EXPECT_STREQ(m.groups[2], "Third");
}

// Entries beyond the limit are ignored without an error. Of the 70 groups, numbers 0 to 63 stay,
// so "G63" is the last, and the first 64 device files are kept.
TEST(PatchMaster, AtMostSixtyFourGroupsAndDevices) {
  std::string text = "[GROUPS]\n";
  for (int i = 0; i < 70; ++i) text += std::to_string(i) + " \"G" + std::to_string(i) + "\"\n";
  text += "[ACTIVE DEVICES]\n";
  for (int i = 0; i < 70; ++i) text += "\"d" + std::to_string(i) + ".ini\"\n";
  PatchMaster m;
  ASSERT_EQ(ParsePatchMaster(text.data(), text.size(), m), PatchError::kNone);
  EXPECT_EQ(m.groupCount, 64u);
  EXPECT_STREQ(m.groups[63], "G63");
  EXPECT_EQ(m.deviceFiles.size(), 64u);
}

TEST(PatchMaster, RefusesWhatIsNotAPlainFileName) {
  // Covers backslash and slash, a drive colon with and without a path, and an empty name. Two dots
  // in a row are refused wherever they stand, so "a..b.ini" fails too, although it is a plain name
  // otherwise.
  const char* bad[] = {"..\\..\\x.doc", "C:\\x.ini", "C:x.ini", "sub/x.ini", "..", "a..b.ini", ""};
  for (const char* name : bad) {
    const std::string text = std::string("[GROUPS]\n[ACTIVE DEVICES]\n\"") + name + "\"\n";
    PatchMaster m;
    EXPECT_EQ(ParsePatchMaster(text.data(), text.size(), m), PatchError::kBadFileName) << name;
  }
  // In the device list a missing closing quote is refused rather than read to the line's end.
  const std::string unclosed = "[GROUPS]\n[ACTIVE DEVICES]\n\"a.ini\n";
  PatchMaster m;
  EXPECT_EQ(ParsePatchMaster(unclosed.data(), unclosed.size(), m), PatchError::kBadFileName);
}

TEST(PatchMaster, MissingSectionsAreReadErrors) {
  // In turn: no [GROUPS], no [ACTIVE DEVICES], an empty text, and a heading without its closing
  // bracket, which does not count as one. A section that is present but empty is a different
  // matter; the tests around this one use an empty [GROUPS].
  const char* texts[] = {"[ACTIVE DEVICES]\n\"a.ini\"\n", "[GROUPS]\n0 \"A\"\n", "", "[GROUPS\n[ACTIVE DEVICES]\n"};
  for (const char* t : texts) {
    PatchMaster m;
    EXPECT_EQ(ParsePatchMaster(t, std::strlen(t), m), PatchError::kReadFailed) << t;
  }
}

// The steps share one folder and build on each other, each changing one file to reach the next
// error, so their order matters.
TEST(PatchCompile, DeviceFileErrors) {
  TempPluginFolder f;
  WriteFileText(f.config + kPatchMasterFileName, "[GROUPS]\n[ACTIVE DEVICES]\n\"a.ini\"\n\"b.ini\"\n");
  WriteFileText(f.config + "a.ini", "[DEVICE NAME]\n\"A\"\n[BANK FORMAT]\n\"ZERO\"\n[PATCHES]\n");
  PatchDatabase db;
  // a.ini is good and b.ini does not exist yet, so one missing device file fails the whole
  // compile.
  EXPECT_EQ(CompilePatchFolder(f.config, db), PatchError::kDeviceFileMissing);
  WriteFileText(f.config + "b.ini", "[DEVICE NAME]\n\"B\"\n[PATCHES]\n");  // no [BANK FORMAT]
  // The file is now found but incomplete, which gives a read error instead of a missing file.
  EXPECT_EQ(CompilePatchFolder(f.config, db), PatchError::kReadFailed);
  WriteFileText(f.config + kPatchMasterFileName, "[GROUPS]\n[ACTIVE DEVICES]\n");
  // Both sections are present and the list is empty, which has its own result. The device files
  // left in the folder do not count, since the master does not name them.
  EXPECT_EQ(CompilePatchFolder(f.config, db), PatchError::kNoDevices);
  std::filesystem::remove(f.config + kPatchMasterFileName);
  // A master that is not there is told apart from one that opens but lacks a section, which gives
  // kReadFailed.
  EXPECT_EQ(CompilePatchFolder(f.config, db), PatchError::kCannotOpen);
}

}  // namespace
