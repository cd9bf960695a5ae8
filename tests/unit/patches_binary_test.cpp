// The ".pch" reader: a good image round-trips, every kind of damage is
// refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "patches/patch_database.h"

namespace {

// Two devices, three groups, three patches.
PatchDatabase SampleDatabase() {
  PatchDatabase db;
  // Device 0 has both formats set to non-default values, while device 1 leaves its offset format
  // alone, so the round trip covers both cases.
  db.deviceCount = 2;
  std::strcpy(db.devices[0].name, "Synth A");
  db.devices[0].bankFormat = kBankMsbOnly;
  db.devices[0].offsetFormat = kOffsetPlusOne;
  std::strcpy(db.devices[1].name, "Drums");
  db.devices[1].bankFormat = kBankZero;
  db.groupCount = 3;
  std::strcpy(db.groups[0], "Pianos");
  std::strcpy(db.groups[1], "Strings");
  std::strcpy(db.groups[2], "Kits");
  auto add = [&](uint32_t device, uint32_t bank, uint32_t program, const char* name, std::vector<uint8_t> groups) {
    // Zeroing the record also clears the bytes behind the name's terminator. RoundTrip compares
    // whole records with memcmp, so stray bytes there would matter.
    PatchRecord r{};
    r.kind = kPatchKind;
    r.device = device;
    r.bank = bank;
    r.program = program;
    // All eight slots start unused and the given groups fill them from the front, which keeps
    // unused slots at the tail as the reader demands. The list may hold at most eight groups.
    std::memset(r.groups, kUnusedGroup, 8);
    for (size_t i = 0; i < groups.size(); ++i) r.groups[i] = groups[i];
    std::strcpy(r.name, name);
    db.patches.push_back(r);
  };
  add(0, 0, 0, "Grand", {0});
  // Bank 16383 and program 127 are the highest values the reader accepts; 16384 and 128 are
  // refused below. The groups are out of numeric order on purpose of the comparison: their order
  // must survive.
  add(0, 16383, 127, "Top", {1, 0});
  add(1, 0, 0, "Standard Kit", {2});
  // Device 1 is the last valid index and port 23 the last valid port. A bank of -1 is allowed here
  // and has to come back as a signed value.
  db.click.device = 1;
  db.click.bank = -1;
  db.click.program = 9;
  db.click.port = 23;
  db.click.channel = 9;
  return db;
}

// Offsets in the sample image: devices at 272 (2 x 72), groups tag at 416,
// groups at 432 (3 x 64), data tag at 624, patches at 640, end record at 904.
constexpr size_t kDevice0 = 272;
constexpr size_t kGroupsTag = 416;
constexpr size_t kDataTag = 624;
constexpr size_t kPatch0 = 640;
constexpr size_t kPatch1 = kPatch0 + 88;
constexpr size_t kEnd = kPatch0 + 3 * 88;

// Stores the value low byte first whatever the machine's own byte order, so 0x02E8BA2F becomes 2F
// BA E8 02. There is no bounds check: offset + 4 must lie within the image.
void Put32(std::vector<uint8_t>& image, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(PatchBinary, RoundTrip) {
  const PatchDatabase db = SampleDatabase();
  const std::vector<uint8_t> image = BuildPchImage(db);
  // 904 + 88 = 992 bytes, the end record being as long as a patch record.
  ASSERT_EQ(image.size(), kEnd + 88);
  PatchDatabase back;
  ASSERT_TRUE(ParsePchImage(image.data(), image.size(), back));
  EXPECT_EQ(back.deviceCount, 2u);
  EXPECT_STREQ(back.devices[1].name, "Drums");
  EXPECT_EQ(back.devices[0].bankFormat, kBankMsbOnly);
  EXPECT_EQ(back.devices[0].offsetFormat, kOffsetPlusOne);
  EXPECT_EQ(back.groupCount, 3u);
  EXPECT_STREQ(back.groups[2], "Kits");
  // Must hold before the memcmp below, which reads three records.
  ASSERT_EQ(back.patches.size(), 3u);
  EXPECT_EQ(std::memcmp(back.patches.data(), db.patches.data(), 3 * sizeof(PatchRecord)), 0);
  EXPECT_TRUE(back.clickTaken);
  EXPECT_EQ(back.click.device, 1);
  EXPECT_EQ(back.click.bank, -1);
  EXPECT_EQ(back.click.port, 23);
  // Building again from the parsed database compares every byte of the image, which also covers
  // stored fields not checked one by one above.
  EXPECT_EQ(BuildPchImage(back), image);
}

TEST(PatchBinary, MagicIsComparedWithoutCase) {
  std::vector<uint8_t> image = BuildPchImage(SampleDatabase());
  const char lower[] = "studio midi tessarin - pch file 1.0";
  // Copies without the terminator, so just the letters' case changes and the padding behind them
  // stays as built.
  std::memcpy(image.data(), lower, sizeof lower - 1);
  PatchDatabase back;
  EXPECT_TRUE(ParsePchImage(image.data(), image.size(), back));
}

TEST(PatchBinary, NamesGetTheirTerminator) {
  std::vector<uint8_t> image = BuildPchImage(SampleDatabase());
  // Fills the 64 name bytes and stops short of the format fields at +64. The reader still accepts
  // the image, and the last name byte gives way to the terminator, leaving 63 characters.
  std::memset(image.data() + kDevice0, 'x', 64);     // device name without NUL
  // The name follows four 32-bit fields and eight group bytes, 16 + 8 = 24, and runs to the
  // record's end at 88.
  std::memset(image.data() + kPatch0 + 24, 'y', 64);  // patch name without NUL
  PatchDatabase back;
  ASSERT_TRUE(ParsePchImage(image.data(), image.size(), back));
  EXPECT_EQ(std::string(back.devices[0].name), std::string(63, 'x'));
  EXPECT_EQ(std::string(back.patches[0].name), std::string(63, 'y'));
}

TEST(PatchBinary, ZeroAccentVelocityCarriesNoClickValues) {
  std::vector<uint8_t> image = BuildPchImage(SampleDatabase());
  // Offset 148 holds the click's accent velocity. Zero there means the file has no click values;
  // it is not damage, so parsing succeeds.
  Put32(image, 148, 0);
  PatchDatabase back;
  // A marker value set before the call shows that the reader leaves the click fields as they were.
  back.click.program = 77;
  ASSERT_TRUE(ParsePchImage(image.data(), image.size(), back));
  EXPECT_FALSE(back.clickTaken);
  EXPECT_EQ(back.click.program, 77);
}

// The name becomes part of the test's name, so it has to be unique and made of characters
// GoogleTest allows there.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
};

class DamagedBinary : public ::testing::TestWithParam<Damage> {};

// Each case starts from a fresh good image and applies one change, so the refusal can be put down
// to that change.
TEST_P(DamagedBinary, IsRefused) {
  std::vector<uint8_t> image = BuildPchImage(SampleDatabase());
  GetParam().apply(image);
  PatchDatabase back;
  EXPECT_FALSE(ParsePchImage(image.data(), image.size(), back));
  // A refused image leaves no patches behind, even when the damage comes after good records, as
  // with EndRecordKind.
  EXPECT_TRUE(back.patches.empty());
}

// The stored count includes the end record, so it is 4 in the sample and 5 asks for 88 bytes too
// many. 0x02E8BA2F x 88 is 4294967336, which in 32 bits wraps to 40 and would seem to fit, so the
// size check must not wrap. With three groups the highest number is 2, hence 3 is refused. Patch 0
// uses one slot; writing 1 at +18 fills the third slot behind an unused second.
INSTANTIATE_TEST_SUITE_P(
    Pch, DamagedBinary,
    ::testing::Values(
        Damage{"Empty", [](auto& b) { b.clear(); }},
        Damage{"OtherMagic", [](auto& b) { b[0] = 'X'; }},
        Damage{"SixtyFiveDevices", [](auto& b) { Put32(b, 128, 65); }},
        Damage{"SixtyFiveGroups", [](auto& b) { Put32(b, 132, 65); }},
        Damage{"NameSize63", [](auto& b) { Put32(b, 136, 63); }},
        Damage{"RecordSize87", [](auto& b) { Put32(b, 144, 87); }},
        Damage{"StoredCountZero", [](auto& b) { Put32(b, 140, 0); }},
        Damage{"StoredCountPastTheFile", [](auto& b) { Put32(b, 140, 5); }},
        Damage{"StoredCountWraps", [](auto& b) { Put32(b, 140, 0xFFFFFFFFu); }},
        Damage{"StoredCountTimes88Wraps", [](auto& b) { Put32(b, 140, 0x02E8BA2Fu); }},
        Damage{"DevicesTag", [](auto& b) { b[256] = 'Q'; }},
        Damage{"GroupsTag", [](auto& b) { b[kGroupsTag + 15] = ' '; }},
        Damage{"DataTag", [](auto& b) { b[kDataTag] = 'p'; }},
        Damage{"BankFormat3", [](auto& b) { Put32(b, kDevice0 + 64, 3); }},
        Damage{"OffsetFormat2", [](auto& b) { Put32(b, kDevice0 + 68, 2); }},
        Damage{"PatchKind2", [](auto& b) { Put32(b, kPatch0, 2); }},
        Damage{"PatchDeviceBeyondTable", [](auto& b) { Put32(b, kPatch0 + 4, 2); }},
        Damage{"Bank16384", [](auto& b) { Put32(b, kPatch0 + 8, 16384); }},
        Damage{"Program128", [](auto& b) { Put32(b, kPatch0 + 12, 128); }},
        Damage{"GroupBeyondTable", [](auto& b) { b[kPatch0 + 16] = 3; }},
        Damage{"GroupAfterUnused", [](auto& b) { b[kPatch0 + 18] = 1; }},
        Damage{"EndRecordKind", [](auto& b) { Put32(b, kEnd, 3); }},
        Damage{"TruncatedEndRecord", [](auto& b) { b.resize(b.size() - 1); }},
        Damage{"TruncatedPatch", [](auto& b) { b.resize(kPatch1 + 10); }},
        Damage{"TruncatedHeader", [](auto& b) { b.resize(200); }},
        Damage{"ClickPort24", [](auto& b) { Put32(b, 176, 24); }},
        Damage{"ClickChannel16", [](auto& b) { Put32(b, 180, 16); }},
        Damage{"ClickDeviceBeyondTable", [](auto& b) { Put32(b, 164, 2); }},
        Damage{"ClickNote128", [](auto& b) { Put32(b, 156, 128); }},
        Damage{"ClickBank16384", [](auto& b) { Put32(b, 168, 16384); }},
        Damage{"ClickProgramMinus2", [](auto& b) { Put32(b, 172, 0xFFFFFFFEu); }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A false result does not mean the output is untouched: the click values sit in the header, ahead
// of the data tag, and are kept although the tag is then refused. Callers can use them when
// clickTaken is set.
TEST(PatchBinary, ClickValuesOfADamagedFileAreStillTaken) {
  std::vector<uint8_t> image = BuildPchImage(SampleDatabase());
  image[kDataTag] = 'p';
  PatchDatabase back;
  EXPECT_FALSE(ParsePchImage(image.data(), image.size(), back));
  EXPECT_TRUE(back.clickTaken);
  EXPECT_EQ(back.click.program, 9);
}

}  // namespace
