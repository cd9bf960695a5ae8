/*
 * Checks how a session is written to a file and read back, from single bytes up to the host's
 * project commands. Many tests save from one plug-in and then inspect the raw bytes or load them
 * into a fresh plug-in, so that leftovers in the saver cannot pass for loaded data. Others build a
 * SessionImage and go straight through EncodeSession and DecodeSession, or damage a valid file
 * before loading it. The first 4020 bytes have fixed offsets; later blocks shift with the content
 * and are found by their tag or counted back from the end. The project tests hand one block from
 * save to load, so the save has to run first unless the test fills the block itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/paths.h"
#include "files/session.h"
#include "files/session_format.h"
#include "files_test_util.h"
#include "host/entry.h"
#include "host/host_services.h"
#include "test_plugin.h"

namespace {

// Reads the low byte first: 0F 27 00 00 gives 9999. The top byte is cast before the shift because
// a value of 0x80 or more would otherwise move into the sign bit of an int. There is no range
// check, so at + 3 must lie inside the vector.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Takes exactly n bytes and keeps any NUL among them, which is why expected tags are written with
// an added '\0'.
std::string TextAt(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}
// Overwrites four bytes in place, low byte first, and never grows the vector.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A session with something in every part the file carries.
void FillSession(Plugin& p) {
  TrackSettings& s = p.store.settings;
  AppendEvent(p.store, 5, Ev(0, 0, 0x90, 60, 100));
  AppendEvent(p.store, 5, Ev(22050, 480, 0xB0, 7, 90));
  AppendEvent(p.store, 5, Ev(44100, 960, 0x80, 60, 64));
  // Data bytes have seven bits, so the running number is masked: event 130 carries 2. Sample and
  // tick both rise with i, which keeps the list sorted.
  for (uint32_t i = 0; i < 500; ++i) AppendEvent(p.store, 127, Ev(i * 10, i, 0xE0, i & 0x7F, 64));
  SetText(s.name[5], 64, "Lead");
  SetText(s.name[127], 64, "Last track");
  SetText(s.instrumentName[5], 128, "Synth: Warm Pad");
  // Several of these values sit at the edge of what the reader accepts: port 23, bank 16383 (127 x
  // 128 + 127), program 127 and velocity scale 127. An off-by-one in a range check would replace
  // them with defaults.
  s.channel[5] = 2;
  s.outputPort[5] = 23;
  s.bank[5] = 16383;
  s.program[5] = 127;
  s.volume[5] = 0;
  s.velocityScale[5] = 127;
  s.muteCount[7] = 2;
  s.disabled[9] = 1;
  s.lowNote[5] = 0;
  s.noteSpan[5] = 128;
  // A swap keeps the row order a permutation of 0 to 127; the reader refuses a file in which a row
  // appears twice.
  std::swap(p.store.rowOrder[0], p.store.rowOrder[127]);
  AddMarker(p, 0, 0, "Intro");
  AddMarker(p, 88200, 1920, "Verse");
  p.host.sequenceStartOffset = 12345;
  // Each slot gets its own value, so two slots exchanged on the way through the file would show.
  for (int i = 0; i < kHostSessionValueCount; ++i) p.host.hostSessionValues[i] = 0x1000u + i;
  // Ranges and clipboard bounds come back only from a load in host context; a plain open leaves
  // them cleared.
  p.view.range.start = 100;
  p.view.range.end = 900;
  p.view.range.row = 3;
  p.view.clickTrack = 11;
  p.edit.clipboard.operatedStart = 7;
  p.edit.clipboard.operatedEnd = 8;
}

// The test framework builds a new fixture for each test, so each starts with a freshly initialised
// plug-in and a folder object of its own.
struct SessionFixture : ::testing::Test {
  TempFolder folder;
  TestPlugin a;
  void SetUp() override { a.Init(); }
};

TEST_F(SessionFixture, EmptySessionHasTheFixedPartEmptyListsAndDefaultTables) {
  const std::string path = folder / "empty.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  const std::vector<uint8_t> b = ReadAll(path);
  // 4020 fixed, 24 + 24 name lists, 28 sequence list, 16+4+4+76 markers,
  // 16+4+2*44 tempo, 4*528 tables, 16+4+4 bin.
  ASSERT_EQ(b.size(), 4020u + 24 + 24 + 28 + 100 + 108 + 2112 + 24);
  EXPECT_EQ(TextAt(b, 0, 32), std::string("STUDIO MIDI TESSARIN - QVX FILE") + '\0');
  // Bytes 128 to 139 hold three numbers the reader insists on; the damaged-file cases below change
  // each of them and expect a refusal.
  EXPECT_EQ(U32At(b, 128), 9999u);
  EXPECT_EQ(U32At(b, 132), 128u);
  EXPECT_EQ(U32At(b, 136), 24u);
  EXPECT_EQ(TextAt(b, 256, 16), std::string("SESSION FORMAT ") + '\0');
  EXPECT_EQ(TextAt(b, 324, 16), std::string("MT TRACK ORDER ") + '\0');
  EXPECT_EQ(TextAt(b, 3492, 16), std::string("MIDI PRG       ") + '\0');
  EXPECT_EQ(TextAt(b, 4020, 16), std::string("END OF LIST    ") + '\0');
  // The closing record of a list carries 0xFFFFFFFF where a real record has its track index, 16
  // bytes in: 4020 + 16 = 4036.
  EXPECT_EQ(U32At(b, 4036), 0xFFFFFFFFu);
  // Both name lists and the sequence list consist of just their closing records here, so the
  // markers start at 4096.
  const size_t markers = 4020 + 24 + 24 + 28;
  EXPECT_EQ(TextAt(b, markers, 16), std::string("MRKR DATA      ") + '\0');
  // The count includes the end record, so a session without markers still writes 1.
  EXPECT_EQ(U32At(b, markers + 16), 1u);
  EXPECT_EQ(U32At(b, markers + 20), 76u);
  const size_t tempo = markers + 100;
  EXPECT_EQ(TextAt(b, tempo, 16), std::string("TEMPOMAP DATA  ") + '\0');
  // Two rows are the smallest map: one real row and the end row.
  EXPECT_EQ(U32At(b, tempo + 16), 2u);
  // The bin is the last block, and an empty one takes 24 bytes: tag 16, count 4, end value 4. Its
  // count of 1 is that end value.
  const size_t bin = b.size() - 24;
  EXPECT_EQ(TextAt(b, bin, 16), std::string("BIN DATA       ") + '\0');
  EXPECT_EQ(U32At(b, bin + 16), 1u);
  EXPECT_EQ(U32At(b, bin + 20), 0xFFFFFFFFu);
}

TEST_F(SessionFixture, SaveLoadSaveIsByteForByteInHostContext) {
  FillSession(a.p);
  const std::string first = folder / "first.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, first), 0);

  TestPlugin b;
  b.Init();
  // Host context makes the load restore the range and the clipboard bounds. Without it they would
  // stay cleared, and the second file would differ from the first.
  b.p.files.hostContext = true;
  ASSERT_EQ(LoadSession(b.p, first), 0);
  b.p.files.hostContext = false;
  EXPECT_TRUE(b.host.boxes.empty());
  const std::string second = folder / "second.edl_qvx";
  ASSERT_EQ(SaveSession(b.p, second), 0);
  // Comparing whole files also covers the fields that have no check of their own below.
  EXPECT_EQ(ReadAll(first), ReadAll(second));

  EXPECT_EQ(b.p.store.tracks[5].count, 3u);
  EXPECT_EQ(b.p.store.tracks[127].count, 500u);
  EXPECT_STREQ(b.p.store.settings.name[127], "Last track");
  EXPECT_STREQ(b.p.store.settings.instrumentName[5], "Synth: Warm Pad");
  EXPECT_EQ(b.p.store.settings.bank[5], 16383);
  EXPECT_EQ(b.p.store.rowOrder[0], 127);
  EXPECT_EQ(b.p.store.markers.count, 2u);
  EXPECT_STREQ(b.p.store.markers.items[1].text, "Verse");
  EXPECT_EQ(b.p.host.sequenceStartOffset, 12345u);
  EXPECT_EQ(b.p.view.range.row, 3);
  EXPECT_EQ(b.p.view.clickTrack, 11);
  for (int i = 0; i < kHostSessionValueCount; ++i) EXPECT_EQ(b.p.host.hostSessionValues[i], 0x1000u + i);
}

TEST_F(SessionFixture, HostValuesAreStoredInRecordOffsetOrder312To288Then316) {
  // Kept values 0..4 are offsets 288..304, 5 is 312, 6 is 316.
  for (int i = 0; i < kHostSessionValueCount; ++i) a.p.host.hostSessionValues[i] = 288 + 4 * i + (i >= 5 ? 4 : 0);
  const std::string path = folder / "values.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  const std::vector<uint8_t> b = ReadAll(path);
  // The file starts with kept value 5 (312), goes down from value 4 (304) to value 0 (288), and
  // ends with value 6 (316).
  const uint32_t expected[7] = {312, 304, 300, 296, 292, 288, 316};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(U32At(b, 296 + 4 * i), expected[i]) << i;
}

TEST_F(SessionFixture, SequenceRecordOfTrack5AndThreeDigitTagOfTrack127) {
  FillSession(a.p);
  const std::string path = folder / "tags.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  const std::vector<uint8_t> b = ReadAll(path);
  const std::string all(b.begin(), b.end());
  const size_t seq = all.find("SEQ_TRK06");
  ASSERT_NE(seq, std::string::npos);
  EXPECT_EQ(TextAt(b, seq, 16), std::string("SEQ_TRK06      ") + '\0');
  // Three events and the end marker make four records of 16 bytes.
  EXPECT_EQ(U32At(b, seq + 16), 4u);
  EXPECT_EQ(U32At(b, seq + 20), 16u);
  // The tag counts tracks from 1 and the index from 0, so SEQ_TRK06 goes with 5.
  EXPECT_EQ(U32At(b, seq + 24), 5u);
  // A 28-byte header and three events put the end marker 76 bytes after the tag.
  EXPECT_EQ(U32At(b, seq + 28 + 3 * 16), 0xFFFFFFFFu);  // the end marker is the fourth record
  // Index 127 prints "128": sixteen characters, no NUL.
  const size_t last = all.find("SEQ_TRK128");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(TextAt(b, last, 16), "SEQ_TRK128      ");
  EXPECT_EQ(U32At(b, last + 24), 127u);
  const size_t name = all.find("NAME_TRK128");
  ASSERT_NE(name, std::string::npos);
  EXPECT_EQ(TextAt(b, name, 16), "NAME_TRK128     ");
}

TEST_F(SessionFixture, TextFieldsAreZeroFilledAfterTheirNul) {
  SetText(a.p.store.settings.name[0], 64, "A much longer first name");
  // Cuts the name to one character while the rest of the old text stays in memory, so a writer
  // that copied the whole field would leak it into the file.
  a.p.store.settings.name[0][1] = '\0';  // "A", with the old tail behind the NUL
  const std::string path = folder / "zero.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  const std::vector<uint8_t> b = ReadAll(path);
  const std::string all(b.begin(), b.end());
  const size_t at = all.find("NAME_TRK01");
  ASSERT_NE(at, std::string::npos);
  // The text follows a 24-byte header made of tag 16, index 4 and size 4.
  EXPECT_EQ(b[at + 24], 'A');
  for (size_t i = 1; i < 64; ++i) EXPECT_EQ(b[at + 24 + i], 0) << i;
}

TEST_F(SessionFixture, MuteAllSwitchWritesCountsLessOneAndReadsThemBack) {
  a.p.view.muteAll = true;
  a.p.store.settings.muteCount[0] = 2;
  a.p.store.settings.muteCount[1] = 1;
  a.p.store.settings.muteCount[2] = 1;
  const std::string path = folder / "mute.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  const std::vector<uint8_t> b = ReadAll(path);
  // Counted back from the end: the 24-byte bin, then two tables of 528 bytes, each a 16-byte tag
  // and 128 values of four bytes. The mute table is the first of those two.
  const size_t mute = b.size() - 24 - 2 * 528;
  ASSERT_EQ(TextAt(b, mute, 16), std::string("MT TRACK MUTE  ") + '\0');
  // With the switch on, the counts 2 and 1 are written as 1 and 0.
  EXPECT_EQ(U32At(b, mute + 16), 1u);
  EXPECT_EQ(U32At(b, mute + 20), 0u);

  TestPlugin c;
  c.Init();
  // The switch must be on in the loading plug-in as well; the stored 1 and 0 then come back as 2
  // and 1.
  c.p.view.muteAll = true;
  ASSERT_EQ(LoadSession(c.p, path), 0);
  EXPECT_EQ(c.p.store.settings.muteCount[0], 2);
  EXPECT_EQ(c.p.store.settings.muteCount[1], 1);
}

TEST_F(SessionFixture, OpenKeepsTheClearedRangeWhileHostContextRestoresIt) {
  FillSession(a.p);
  const std::string path = folder / "range.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  TestPlugin opened;
  opened.Init();
  ASSERT_EQ(LoadSession(opened.p, path), 0);
  // The file holds start 100 and row 3, but a plain open keeps the cleared state, in which the row
  // is -1.
  EXPECT_EQ(opened.p.view.range.start, 0u);
  EXPECT_EQ(opened.p.view.range.row, -1);
  EXPECT_EQ(opened.p.edit.clipboard.operatedStart, 0u);
  // A plain open makes the file the session path, while the host-context load below leaves the
  // path empty.
  EXPECT_EQ(opened.p.files.sessionPath, path);
  TestPlugin host;
  host.Init();
  host.p.files.hostContext = true;
  ASSERT_EQ(LoadSession(host.p, path), 0);
  EXPECT_EQ(host.p.view.range.start, 100u);
  EXPECT_EQ(host.p.view.range.end, 900u);
  EXPECT_EQ(host.p.edit.clipboard.operatedEnd, 8u);
  EXPECT_EQ(host.p.files.sessionPath, "");
}

TEST_F(SessionFixture, LockedBinIsKeptAndBinEntriesBeyondThePatchListAreDropped) {
  a.p.view.bin = {0, 1, 2};
  const std::string path = folder / "bin.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  TestPlugin c;
  c.Init();
  // With two patches the valid bin entries are 0 and 1, so the saved 2 has nothing to refer to.
  c.p.store.patches.count = 2;
  c.p.view.bin = {9};
  c.p.view.binLocked = true;
  ASSERT_EQ(LoadSession(c.p, path), 0);
  // The locked bin is left alone entirely: even 9, which lies beyond the two patches, stays.
  EXPECT_EQ(c.p.view.bin, std::vector<uint32_t>({9}));
  // The same file again with the lock off: now the bin is replaced, and entry 2 is dropped without
  // refusing the file.
  c.p.view.binLocked = false;
  ASSERT_EQ(LoadSession(c.p, path), 0);
  EXPECT_EQ(c.p.view.bin, std::vector<uint32_t>({0, 1}));
}

// Builds a valid file with one track of events, then lets a case damage it.
struct BadFileCase {
  const char* name;
  // Gets a private copy of the valid bytes and may change or shorten it. The cases use lambdas
  // without captures, since this is a plain function pointer.
  void (*damage)(std::vector<uint8_t>& b);
  const char* message;
};

// Yields npos if the tag is absent, and an offset added to that would wrap round. The damage cases
// rely on track 0 having events, so that its record exists.
size_t SeqOffset(const std::vector<uint8_t>& b) {
  const std::string all(b.begin(), b.end());
  return all.find("SEQ_TRK01");
}
// Finds the first match as plain bytes, so a tag must not occur earlier in the file, for example
// within a name.
size_t TagOffset(const std::vector<uint8_t>& b, const char* tag) {
  const std::string all(b.begin(), b.end());
  return all.find(tag);
}

// Each case breaks one rule in an otherwise valid file. Row order 5 at byte 340 makes row 5 appear
// twice. Sequence count 0x10000001 times 16 bytes wraps to 16 in 32 bits, so a size check done in
// 32 bits would let it through. Sequence count 0 is legal by itself, but here the events left
// behind it are read as the next record and fail.
const BadFileCase kBadFiles[] = {
    {"wrong magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, kIncorrectFormatText},
    {"format 10000", [](std::vector<uint8_t>& b) { PutU32(b, 128, 10000); }, kIncorrectFormatText},
    {"track count 127", [](std::vector<uint8_t>& b) { PutU32(b, 132, 127); }, kIncorrectFormatText},
    {"buffer count 0", [](std::vector<uint8_t>& b) { PutU32(b, 136, 0); }, kIncorrectFormatText},
    {"bad section tag", [](std::vector<uint8_t>& b) { b[256] = 's'; }, kIncorrectFormatText},
    {"bad table tag", [](std::vector<uint8_t>& b) { b[1908] = 'X'; }, kIncorrectFormatText},
    {"sample rate 0", [](std::vector<uint8_t>& b) { PutU32(b, 272, 0); }, kIncorrectFormatText},
    {"resolution 0", [](std::vector<uint8_t>& b) { PutU32(b, 284, 0); }, kIncorrectFormatText},
    {"tempo NaN", [](std::vector<uint8_t>& b) { PutU32(b, 280, 0x7FF80000u); }, kIncorrectFormatText},
    {"denominator 0", [](std::vector<uint8_t>& b) { PutU32(b, 292, 0); }, kIncorrectFormatText},
    {"row order not a permutation", [](std::vector<uint8_t>& b) { PutU32(b, 340, 5); }, kIncorrectFormatText},
    {"row order out of range", [](std::vector<uint8_t>& b) { PutU32(b, 340, 128); }, kIncorrectFormatText},
    {"name size 63", [](std::vector<uint8_t>& b) { PutU32(b, 4020 + 20, 63); }, kIncorrectFormatText},
    {"name index 128", [](std::vector<uint8_t>& b) { PutU32(b, 4020 + 16, 128); }, kIncorrectFormatText},
    {"sequence count 0xFFFFFFFE",
     [](std::vector<uint8_t>& b) { PutU32(b, SeqOffset(b) + 16, 0xFFFFFFFEu); }, kIncorrectFormatText},
    {"sequence count 0x10000001",
     [](std::vector<uint8_t>& b) { PutU32(b, SeqOffset(b) + 16, 0x10000001u); }, kIncorrectFormatText},
    {"sequence count 0", [](std::vector<uint8_t>& b) { PutU32(b, SeqOffset(b) + 16, 0); }, kIncorrectFormatText},
    {"sequence size 15", [](std::vector<uint8_t>& b) { PutU32(b, SeqOffset(b) + 20, 15); }, kIncorrectFormatText},
    {"sequence index 200", [](std::vector<uint8_t>& b) { PutU32(b, SeqOffset(b) + 24, 200); }, kIncorrectFormatText},
    {"event kind 0", [](std::vector<uint8_t>& b) { PutU32(b, SeqOffset(b) + 28, 0); }, kIncorrectFormatText},
    {"event status with channel", [](std::vector<uint8_t>& b) { b[SeqOffset(b) + 28 + 12] = 0x91; },
     kIncorrectFormatText},
    {"event data byte 0x80", [](std::vector<uint8_t>& b) { b[SeqOffset(b) + 28 + 13] = 0x80; },
     kIncorrectFormatText},
    {"event beyond the editing cap",
     [](std::vector<uint8_t>& b) { PutU32(b, SeqOffset(b) + 28 + 4, 0xF0000001u); }, kIncorrectFormatText},
    {"marker count huge",
     [](std::vector<uint8_t>& b) { PutU32(b, TagOffset(b, "MRKR DATA") + 16, 0x03FFFFFFu); }, kIncorrectFormatText},
    {"marker size 75", [](std::vector<uint8_t>& b) { PutU32(b, TagOffset(b, "MRKR DATA") + 20, 75); },
     kIncorrectFormatText},
    {"tempo rows 0", [](std::vector<uint8_t>& b) { PutU32(b, TagOffset(b, "TEMPOMAP DATA") + 16, 0); },
     kIncorrectFormatText},
    {"tempo rows 501", [](std::vector<uint8_t>& b) { PutU32(b, TagOffset(b, "TEMPOMAP DATA") + 16, 501); },
     kIncorrectFormatText},
    {"tempo rows without end row",
     [](std::vector<uint8_t>& b) { PutU32(b, TagOffset(b, "TEMPOMAP DATA") + 16, 1); }, kIncorrectFormatText},
    {"tempo row 0 tempo 0",
     [](std::vector<uint8_t>& b) {
       // Rows start 20 bytes after the tag, past its 16 bytes and the count.
       const size_t row = TagOffset(b, "TEMPOMAP DATA") + 20;
       // The tempo takes eight bytes, so two writes are needed to make it zero.
       PutU32(b, row + 20, 0);
       PutU32(b, row + 24, 0);
     },
     kIncorrectFormatText},
    {"volume group cut short", [](std::vector<uint8_t>& b) { b.resize(TagOffset(b, "MT TRACK VOLUME") + 300); },
     kIncorrectFormatText},
    {"bin of 65 values", [](std::vector<uint8_t>& b) { PutU32(b, TagOffset(b, "BIN DATA") + 16, 65); },
     kIncorrectFormatText},
    {"bin without end value", [](std::vector<uint8_t>& b) { PutU32(b, b.size() - 4, 3); }, kIncorrectFormatText},
    {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, kIncorrectFormatText},
};

TEST_F(SessionFixture, DamagedFilesGiveTheFormatMessageAndLeaveTheSessionAsItWas) {
  AppendEvent(a.p.store, 0, Ev(0, 0, 0x90, 60, 100));
  AppendEvent(a.p.store, 0, Ev(100, 10, 0x80, 60, 64));
  SetText(a.p.store.settings.name[0], 64, "Kept");
  const std::string good = folder / "good.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, good), 0);
  const std::vector<uint8_t> valid = ReadAll(good);

  for (const BadFileCase& c : kBadFiles) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = valid;
    c.damage(bytes);
    const std::string path = folder / "bad.edl_qvx";
    WriteAll(path, bytes);
    // A new plug-in for each case means that exactly one message box must belong to this load.
    TestPlugin t;
    t.Init();
    // The current session differs from the file in track, name and path, so a load that failed
    // halfway would leave a visible trace.
    AppendEvent(t.p.store, 3, Ev(7, 7, 0xC0, 5, 0));
    SetText(t.p.store.settings.name[3], 64, "Current");
    t.p.files.sessionPath = "current.edl_qvx";
    EXPECT_EQ(LoadSession(t.p, path), 1);
    ASSERT_EQ(t.host.boxes.size(), 1u);
    EXPECT_EQ(t.host.boxes[0].text, c.message);
    EXPECT_EQ(t.host.boxes[0].title, "WARNING!");
    EXPECT_EQ(t.p.store.tracks[3].count, 1u);
    EXPECT_STREQ(t.p.store.settings.name[3], "Current");
    EXPECT_EQ(t.p.files.sessionPath, "current.edl_qvx");
  }
}

TEST_F(SessionFixture, EveryTruncationIsRefusedWithoutCrashing) {
  FillSession(a.p);
  const std::string good = folder / "good.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, good), 0);
  const std::vector<uint8_t> valid = ReadAll(good);
  // The tempo block ends where the optional groups begin; a cut there loads.
  const std::string all(valid.begin(), valid.end());
  const size_t optional = all.find("MT TRACK VOLUME");
  // One image serves all the decodes, so each call starts with whatever the previous one left in
  // it.
  auto image = std::make_unique<SessionImage>();
  size_t refused = 0;
  // Small steps cover the fixed part and the first lists closely; larger ones keep the long event
  // data quick.
  for (size_t cut = 0; cut < valid.size(); cut += (cut < 5000 ? 7 : 97)) {
    const SessionError e = DecodeSession(valid.data(), cut, *image);
    // The optional part may end only between groups. Volume and velocity scale form one group of
    // two tables, 2 x 528 = 1056 bytes, so a cut after 528 is refused; the next two tables end at
    // 1584 and 2112.
    const bool boundary = cut == optional || cut == optional + 1056 || cut == optional + 1584 ||
                          cut == optional + 2112;
    if (boundary) {
      EXPECT_EQ(e, SessionError::kOk) << cut;
    } else {
      EXPECT_EQ(e, SessionError::kFormat) << cut;
      ++refused;
    }
  }
  // Guards against a loop that tests nothing. The steps of 7 below 5000 alone give 715 cuts, all
  // of them before the optional part.
  EXPECT_GT(refused, 100u);
}

TEST_F(SessionFixture, FileEndingAfterTheTempoBlockLoadsWithClearDefaults) {
  a.p.store.settings.volume[4] = 3;
  a.p.store.settings.velocityScale[4] = 5;
  a.p.store.settings.disabled[4] = 1;
  const std::string path = folder / "short.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  std::vector<uint8_t> b = ReadAll(path);
  const std::string all(b.begin(), b.end());
  // Cuts exactly where the optional groups begin, which is a legal end of file.
  b.resize(all.find("MT TRACK VOLUME"));
  WriteAll(path, b);
  TestPlugin c;
  c.Init();
  ASSERT_EQ(LoadSession(c.p, path), 0);
  // The saver had 3, 5 and 1 here; with the tables gone, the defaults 100, 64 and 0 must appear
  // instead.
  EXPECT_EQ(c.p.store.settings.volume[4], 100);
  EXPECT_EQ(c.p.store.settings.velocityScale[4], 64);
  EXPECT_EQ(c.p.store.settings.disabled[4], 0);
}

TEST_F(SessionFixture, LowerCaseMagicLoadsAndInstrumentRecordOfSize20FillsTwentyBytes) {
  SetText(a.p.store.settings.instrumentName[2], 128, "0123456789ABCDEFGHIJKLMNOP");
  const std::string path = folder / "case.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  std::vector<uint8_t> b = ReadAll(path);
  // The magic is 31 letters and signs followed by a NUL, so the loop stops before byte 31.
  for (size_t i = 0; i < 31; ++i) b[i] = static_cast<uint8_t>(std::tolower(b[i]));
  // Shorten the instrument record to 20 bytes.
  const size_t at = TagOffset(b, "I_NAME_TRK03");
  // The size field and the data must shrink together: the 108 bytes erased next are the difference
  // between 128 and 20. Otherwise the reader would look for the next record in the middle of this
  // text.
  PutU32(b, at + 20, 20);
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + 24 + 20), b.begin() + static_cast<std::ptrdiff_t>(at + 24 + 128));
  WriteAll(path, b);
  TestPlugin c;
  c.Init();
  ASSERT_EQ(LoadSession(c.p, path), 0) << (c.host.boxes.empty() ? "" : c.host.boxes[0].text);
  // The shortened record holds 20 characters and no NUL, so the reader has to end the text itself.
  EXPECT_STREQ(c.p.store.settings.instrumentName[2], "0123456789ABCDEFGHIJ");
}

TEST_F(SessionFixture, BadSettingValuesFallBackToTheirDefaults) {
  SessionImage image;
  // The reader wants at least one row and an end row, so an image built by hand needs both before
  // it can be decoded.
  image.tempoRows.resize(2);
  image.tempoRows[1].startTick = image.tempoRows[1].startSample = kEndRowValue;
  // The values from here on lie just outside their ranges, such as channel 16 of 0 to 15 and bank
  // 16384 of 0 to 16383. Low note 100 with a span of 40 would reach 140, past the 128 notes there
  // are.
  image.channel[0] = 16;
  image.outputPort[1] = 24;
  image.bank[2] = 16384;
  image.program[3] = 128;
  image.volume[4] = -1;
  image.velocityScale[5] = 128;
  image.lowNote[6] = 100;
  image.noteSpan[6] = 40;
  image.muteCount[7] = -3;
  // The click track is stored plus one, with 0 for none, so 128 is the highest valid value.
  image.clickTrackPlusOne = 129;
  const std::vector<uint8_t> bytes = EncodeSession(image);
  SessionImage back;
  // A bad setting costs only that setting; unlike damage to the structure, it does not refuse the
  // file.
  ASSERT_EQ(DecodeSession(bytes.data(), bytes.size(), back), SessionError::kOk);
  EXPECT_EQ(back.channel[0], -1);
  EXPECT_EQ(back.outputPort[1], 0);
  EXPECT_EQ(back.bank[2], -1);
  EXPECT_EQ(back.program[3], -1);
  EXPECT_EQ(back.volume[4], 100);
  EXPECT_EQ(back.velocityScale[5], 64);
  EXPECT_EQ(back.lowNote[6], 32);
  EXPECT_EQ(back.noteSpan[6], 40);
  EXPECT_EQ(back.muteCount[7], 0);
  EXPECT_EQ(back.clickTrackPlusOne, 0u);
}

TEST_F(SessionFixture, UnsortedEventsAreSortedAndTemporaryFlagCleared) {
  SessionImage image;
  image.tempoRows.resize(2);
  image.tempoRows[1].startTick = image.tempoRows[1].startSample = kEndRowValue;
  // Two events share sample 300. Sorting must move the one at 100 to the front and keep those two
  // in file order, so data1 reads 2, 1, 3.
  image.events[0] = {Ev(300, 3, 0xB0, 1, 1, 0x80), Ev(100, 1, 0xB0, 2, 2), Ev(300, 3, 0xB0, 3, 3)};
  const std::vector<uint8_t> bytes = EncodeSession(image);
  SessionImage back;
  ASSERT_EQ(DecodeSession(bytes.data(), bytes.size(), back), SessionError::kOk);
  ASSERT_EQ(back.events[0].size(), 3u);
  EXPECT_EQ(back.events[0][0].data1, 2);
  EXPECT_EQ(back.events[0][1].data1, 1);
  EXPECT_EQ(back.events[0][1].flags, 0);
  EXPECT_EQ(back.events[0][2].data1, 3);
}

TEST_F(SessionFixture, MissingFileGivesTheOpenMessage) {
  EXPECT_EQ(LoadSession(a.p, folder / "nothing.edl_qvx"), 1);
  ASSERT_EQ(a.host.boxes.size(), 1u);
  // A file that cannot be opened has its own message, distinct from the one for bad content.
  EXPECT_EQ(a.host.boxes[0].text, kTroubleOpeningText);
}

TEST_F(SessionFixture, FailedSaveKeepsTheOldFileAndShowsTheMessage) {
  // The folder does not exist, so the file cannot even be created. The session path must stay
  // empty, because a failed save must not adopt the new name.
  const std::string path = folder / "missing-folder/x.edl_qvx";
  EXPECT_EQ(SaveSession(a.p, path), 1);
  ASSERT_EQ(a.host.boxes.size(), 1u);
  EXPECT_EQ(a.host.boxes[0].text, kTroubleCreatingText);
  EXPECT_EQ(a.p.files.sessionPath, "");
}

// Host commands 11, 10, 406, 9 and 12 through the entry point.
struct ProjectCommands : SessionFixture {
  // The host record gets the address of this text, so it must stay alive and unchanged while a
  // command runs.
  std::string projectPath;
  // The 0xCC filling makes untouched bytes recognisable: a zero found later was written by the
  // command.
  std::vector<uint8_t> block = std::vector<uint8_t>(kPresetBlockMaxBytes + 64, 0xCC);
  void SetUp() override {
    SessionFixture::SetUp();
    projectPath = folder / "tune.edl";
  }
  // Runs the save command; afterwards cmdValue2 holds the block's length, or 0 when there was
  // nothing to save.
  void SaveProject(TestPlugin& t, uint32_t restorePath) {
    t.record().cmdData = t.host.Address(block.data());
    t.record().cmdPath = t.host.Address(projectPath.c_str());
    t.record().cmdValue3 = restorePath;
    t.Command(kCmdSaveProject);
  }
  // Runs the load command on whatever the block holds; afterwards cmdValue3 is 0 if the block was
  // recognised and 1 if it was foreign. A recognised block whose file fails to load also gives 0.
  void LoadProject(TestPlugin& t, const std::string& project, uint32_t hostContext) {
    t.record().cmdData = t.host.Address(block.data());
    t.record().cmdPath = t.host.Address(project.c_str());
    t.record().cmdValue4 = hostContext;
    t.Command(kCmdLoadProject);
  }
};

TEST_F(ProjectCommands, SaveWithoutSessionGivesNoBlock) {
  SaveProject(a, 1);
  EXPECT_EQ(a.record().cmdValue2, 0u);
  EXPECT_FALSE(FileExists(projectPath + "_qvx"));
}

TEST_F(ProjectCommands, SaveWritesTheBlockAndTheFileBesideTheProject) {
  FillSession(a.p);
  // The save command goes by this flag, not by the content, so filling the session is not enough.
  a.p.host.sessionPresent = true;
  SaveProject(a, 1);
  const std::string sessionFile = projectPath + "_qvx";
  // The path starts at byte 52 and its NUL is counted: 52 + 1 + length.
  EXPECT_EQ(a.record().cmdValue2, 53u + sessionFile.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 32),
            std::string("MIDI TESSARIN PRESETS 001      ") + '\0');
  for (int i = 32; i < 52; ++i) EXPECT_EQ(block[i], 0) << i;
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 52), sessionFile.c_str());
  EXPECT_TRUE(FileExists(sessionFile));
  EXPECT_EQ(a.p.files.sessionPath, "");  // the path-restore flag put the old path back
}

TEST_F(ProjectCommands, LoadLooksBesideTheMovedProjectAnd406NamesTheFile) {
  FillSession(a.p);
  a.p.host.sessionPresent = true;
  SaveProject(a, 1);
  // The project moves to another folder with its session file.
  const std::string moved = folder / "moved/";
  std::filesystem::create_directory(moved);
  // Moving the file rather than copying it leaves nothing at the stored path, so the load can
  // succeed only by looking in the new folder.
  std::filesystem::rename(projectPath + "_qvx", moved + "tune.edl_qvx");

  TestPlugin b;
  b.Init();
  LoadProject(b, moved + "tune.edl", 1);
  EXPECT_EQ(b.record().cmdValue3, 0u);
  EXPECT_TRUE(b.host.boxes.empty());
  EXPECT_TRUE(b.p.host.sessionPresent);
  EXPECT_TRUE(b.p.time.sessionHandedOver);
  EXPECT_EQ(b.p.store.tracks[5].count, 3u);
  // The restored range shows that the host-context argument reached the loader.
  EXPECT_EQ(b.p.view.range.end, 900u);

  // 406: no session path of its own, so the host's project path + "_qvx".
  const std::string hostProject = moved + "tune.edl";
  // Plays the host's part in the path query: the answer is an address placed in the record. The
  // lambda refers to hostProject, which must outlive the commands below.
  b.host.answerService = [&](FakeHost& h, int32_t code, int32_t value) {
    if (code == kSvcQuery && value == kQueryProjectPath) h.record().svcAddr1 = h.Address(hostProject.c_str());
    return 0;
  };
  // Filled with 'x', so the ending NUL has to come from the command.
  std::vector<char> name(300, 'x');
  b.record().cmdData = b.host.Address(name.data());
  b.Command(kCmdSessionFileName);
  EXPECT_STREQ(name.data(), (hostProject + "_qvx").c_str());

  // 12 clears the flag; 406 then answers an empty text.
  b.record().cmdValue2 = 0;
  b.Command(kCmdClearSession);
  EXPECT_FALSE(b.p.host.sessionPresent);
  EXPECT_EQ(b.p.store.tracks[5].count, 0u);
  // Still writes to the buffer set above, replacing the earlier name with an empty text.
  b.Command(kCmdSessionFileName);
  EXPECT_STREQ(name.data(), "");
}

TEST_F(ProjectCommands, FailedProjectLoadLeavesTheFlagOffSoNoSaveOverwritesTheFile) {
  FillSession(a.p);
  a.p.host.sessionPresent = true;
  SaveProject(a, 1);
  const std::string sessionFile = projectPath + "_qvx";
  std::vector<uint8_t> damaged = ReadAll(sessionFile);
  // Spoils the first letter of the session format tag, so the file opens but is refused for its
  // format.
  damaged[256] = 'x';
  WriteAll(sessionFile, damaged);

  TestPlugin b;
  b.Init();
  LoadProject(b, projectPath, 1);
  EXPECT_EQ(b.record().cmdValue3, 0u);
  ASSERT_EQ(b.host.boxes.size(), 1u);
  EXPECT_EQ(b.host.boxes[0].text, kIncorrectFormatText);
  // With the flag off, the save below returns no block and leaves the file on disk exactly as it
  // was.
  EXPECT_FALSE(b.p.host.sessionPresent);
  SaveProject(b, 1);
  EXPECT_EQ(b.record().cmdValue2, 0u);
  EXPECT_EQ(ReadAll(sessionFile), damaged);
}

TEST_F(ProjectCommands, ForeignBlockAndUnterminatedPath) {
  std::memcpy(block.data(), "SOMEONE ELSE'S PRESETS 001     ", 32);
  LoadProject(a, projectPath, 1);
  // A foreign block is reported to the host through the result alone, without a message to the
  // user.
  EXPECT_EQ(a.record().cmdValue3, 1u);
  EXPECT_TRUE(a.host.boxes.empty());

  // Ours, but the path has no NUL within 260 characters: not found.
  std::memcpy(block.data(), kPresetBlockMagic, 32);
  // Fills everything from the path to the end of the buffer, so no NUL can turn up by chance.
  std::memset(block.data() + 52, 'a', block.size() - 52);
  LoadProject(a, projectPath, 1);
  EXPECT_EQ(a.record().cmdValue3, 0u);
  ASSERT_EQ(a.host.boxes.size(), 1u);
  EXPECT_EQ(a.host.boxes[0].text, kTroubleOpeningText);
  EXPECT_FALSE(a.p.host.sessionPresent);
}

TEST_F(ProjectCommands, StoredFolderPartIsIgnored) {
  FillSession(a.p);
  a.p.host.sessionPresent = true;
  SaveProject(a, 1);
  // A stored path that tries to leave the project's folder.
  const char* sneaky = "..\\..\\elsewhere\\tune.edl_qvx";
  std::memcpy(block.data() + 52, sneaky, std::strlen(sneaky) + 1);
  TestPlugin b;
  b.Init();
  LoadProject(b, projectPath, 1);
  // Only the last part of the stored path, tune.edl_qvx, is used, and it is looked up in the
  // project's own folder, where the save had put it.
  EXPECT_TRUE(b.p.host.sessionPresent);
  EXPECT_EQ(b.p.store.tracks[5].count, 3u);
}

}  // namespace

namespace {

TEST(PresetBlock, NamesThatLeaveTheProjectFolderAreCutOrRefused) {
  struct Case {
    const char* stored;
    const char* path;  // "" = no usable file
  };
  // The name is what follows the last slash, backslash or colon, so "D:tune.edl_qvx:stream" leaves
  // "stream". If nothing remains, or just "..", the path stays empty.
  const Case cases[] = {
      {"C:\\old\\tune.edl_qvx", "D:\\new\\tune.edl_qvx"}, {"..\\..\\x\\tune.edl_qvx", "D:\\new\\tune.edl_qvx"},
      {"C:\\old\\", ""}, {"..", ""}, {"/", ""}, {"\\\\tune.edl_qvx", "D:\\new\\tune.edl_qvx"},
      {"D:tune.edl_qvx:stream", "D:\\new\\stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // The zero filling supplies the NUL after the stored name.
    std::vector<uint8_t> block(kPresetBlockMaxBytes, 0);
    std::memcpy(block.data(), kPresetBlockMagic, 32);
    std::memcpy(block.data() + 52, c.stored, std::strlen(c.stored));
    std::string path;
    // Starts as true so that the false expected below must have been set by the parser.
    bool visible = true;
    // The result says only that the block was recognised; it is true even where no usable path
    // comes out.
    ASSERT_TRUE(ParsePresetBlock(block.data(), static_cast<uint32_t>(block.size()), "D:\\new\\tune.edl", path, visible));
    EXPECT_EQ(path, c.path);
    EXPECT_FALSE(visible);
  }
  // The magic is right, but 40 bytes end before byte 52, where the path would start, so the block
  // is refused.
  std::vector<uint8_t> shortBlock(40, 0);
  std::memcpy(shortBlock.data(), kPresetBlockMagic, 32);
  std::string path;
  bool visible;
  EXPECT_FALSE(ParsePresetBlock(shortBlock.data(), 40, "D:\\x", path, visible));
}

}  // namespace
