// Saves that always read back, loads and imports that stay within what the
// 32-bit plug-in can hold, replaces that leave nothing behind, and no
// allocation failure that reaches the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/file_limits.h"
#include "files/midi_import.h"
#include "files/session.h"
#include "files/session_format.h"
#include "files_test_util.h"
#include "host/entry.h"
#include "test_plugin.h"

namespace {

namespace fs = std::filesystem;

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
size_t Find(const std::vector<uint8_t>& b, const char* text) {
  const std::string all(b.begin(), b.end());
  return all.find(text);
}

// The names in a folder.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Limits : ::testing::Test {
  TempFolder folder;
  TestPlugin a;
  void SetUp() override { a.Init(); }
};

TEST_F(Limits, SavingOverAReadOnlyFileKeepsItAndLeavesNothingBehind) {
  // The old file stays byte for byte and read-only, the write message is
  // shown, and no temporary or set-aside file is left; the next save to a
  // writable file replaces it in one step, again with nothing left over.
  const std::string path = folder / "song.edl_qvx";
  AppendEvent(a.p.store, 2, Ev(0, 0, 0x90, 60, 100));
  ASSERT_EQ(SaveSession(a.p, path), 0);
  const std::vector<uint8_t> before = ReadAll(path);
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  AppendEvent(a.p.store, 2, Ev(22050, 480, 0x80, 60, 64));
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    a.host.boxes.clear();
    EXPECT_EQ(SaveSession(a.p, path), 1);
    ASSERT_EQ(a.host.boxes.size(), 1u);
    EXPECT_EQ(a.host.boxes[0].text, kTroubleWritingText);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Listing(folder.path), std::vector<std::string>{"song.edl_qvx"});
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
  }
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  a.host.boxes.clear();
  EXPECT_EQ(SaveSession(a.p, path), 0);
  EXPECT_TRUE(a.host.boxes.empty());
  EXPECT_NE(ReadAll(path), before);
  EXPECT_EQ(Listing(folder.path), std::vector<std::string>{"song.edl_qvx"});
  TestPlugin b;
  b.Init();
  ASSERT_EQ(LoadSession(b.p, path), 0);
  EXPECT_EQ(b.p.store.tracks[2].count, 2u);
}

TEST_F(Limits, TrackAndMarkerRecordCountsOfZeroLoadEmpty) {
  // A sequence record "SEQ_TRK04" with count 0, size 16 and index 3 holds no
  // records at all (not even the end marker): track 3 loads empty. A marker
  // block of count 0 likewise holds no records: no markers.
  const std::string path = folder / "zero.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  std::vector<uint8_t> b = ReadAll(path);
  // The third "END OF LIST" closes the sequences.
  const std::string all(b.begin(), b.end());
  size_t end = all.find("END OF LIST");
  for (int k = 0; k < 2; ++k) end = all.find("END OF LIST", end + 1);
  ASSERT_NE(end, std::string::npos);
  std::vector<uint8_t> record(28, 0);
  std::memcpy(record.data(), "SEQ_TRK04      ", 16);  // 15 characters and a NUL
  PutU32(record, 16, 0);   // count
  PutU32(record, 20, 16);  // size
  PutU32(record, 24, 3);   // track index
  b.insert(b.begin() + static_cast<long>(end), record.begin(), record.end());
  const size_t markers = Find(b, "MRKR DATA");
  ASSERT_EQ(b[markers + 16], 1u);  // count 1: the end record alone
  PutU32(b, markers + 16, 0);
  b.erase(b.begin() + static_cast<long>(markers + 24), b.begin() + static_cast<long>(markers + 24 + 76));
  WriteAll(path, b);
  AppendEvent(a.p.store, 3, Ev(0, 0, 0x90, 60, 100));
  ASSERT_EQ(LoadSession(a.p, path), 0) << (a.host.boxes.empty() ? "" : a.host.boxes.back().text);
  EXPECT_EQ(a.p.store.tracks[3].count, 0u);
  EXPECT_EQ(a.p.store.markers.count, 0u);
}

TEST(SessionCounts, TheWriterAndTheReaderShareOneLimit) {
  // One track of n events, no names or markers, 500 tempo rows and 63 bin
  // entries: 28632 bytes besides the events' (n + 1) * 16. The cap of
  // 134217728 bytes holds n = 8386817 (16 * 8386818 = 134189088 <=
  // 134217728 - 28632) and not one event more.
  SessionCounts c;
  c.tempoRows = 500;
  c.binEntries = 63;
  c.events[0] = 8386817;
  EXPECT_EQ(SessionFileBytes(c), 28632u + 8386818u * 16u);
  EXPECT_TRUE(SessionCountsFit(c));
  c.events[0] = 8386818;
  EXPECT_FALSE(SessionCountsFit(c));
  // A list longer than the reader takes is refused whatever the file size.
  SessionCounts m;
  m.markers = kSessionRecordCap;
  EXPECT_FALSE(SessionCountsFit(m));
}

TEST_F(Limits, ASessionTooLargeToReadBackIsNotWrittenAndTheOldFileStays) {
  const std::string path = folder / "big.edl_qvx";
  ASSERT_EQ(SaveSession(a.p, path), 0);
  const std::vector<uint8_t> before = ReadAll(path);
  // One event more than the file can hold (see SessionCounts above); the
  // events themselves are never looked at.
  const uint32_t n = 8386818;
  EventArray& t = a.p.store.tracks[0];
  ASSERT_EQ(EnsureCapacity(a.p.store, kListTrack, n + 1, 0, -1), 0);
  t.count = n;
  t.events[n] = kEndMarker;
  a.host.boxes.clear();
  EXPECT_EQ(SaveSession(a.p, path), 1);
  ASSERT_EQ(a.host.boxes.size(), 1u);
  EXPECT_EQ(a.host.boxes[0].text, kTroubleWritingText);
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(Listing(folder.path), std::vector<std::string>{"big.edl_qvx"});
  t.count = 0;
  t.events[0] = kEndMarker;
}

TEST_F(Limits, FilesBeyondWhatThePlugInCanHoldAreRefusedUnread) {
  // A session file one byte over its cap and a MIDI file one byte over its
  // own: the allocation message, and the session as it was.
  struct Case {
    const char* name;
    size_t size;
    bool midi;
  };
  AppendEvent(a.p.store, 4, Ev(0, 0, 0x90, 60, 100));
  for (const Case& c : {Case{"session", kMaxSessionFileBytes + 1, false}, Case{"midi", kMaxMidiFileBytes + 1, true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / (std::string(c.name) + ".bin");
    WriteAll(path, c.midi ? std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0}
                          : std::vector<uint8_t>{'S', 'T', 'U', 'D', 'I', 'O'});
    fs::resize_file(path, c.size);
    a.host.boxes.clear();
    EXPECT_EQ(c.midi ? ImportMidiPath(a.p, path, false) : LoadSession(a.p, path), 1);
    ASSERT_EQ(a.host.boxes.size(), 1u);
    EXPECT_EQ(a.host.boxes[0].text, kAllocationTroubleText);
    EXPECT_EQ(a.p.store.tracks[4].count, 1u);
  }
}

TEST_F(Limits, NoExceptionLeavesTheMainHandler) {
  // A command whose work runs out of memory: the host gets a result, the
  // user the allocation message, and the session is untouched.
  AppendEvent(a.p.store, 6, Ev(0, 0, 0x90, 60, 100));
  a.p.ui.notices.showPlugin = [](void*, Plugin&) { throw std::bad_alloc(); };
  int32_t result = -1;
  EXPECT_NO_THROW(result = a.Command(kCmdShow));
  EXPECT_EQ(result, 0);
  ASSERT_EQ(a.host.boxes.size(), 1u);
  EXPECT_EQ(a.host.boxes[0].text, kAllocationTroubleText);
  EXPECT_EQ(a.p.store.tracks[6].count, 1u);
  a.p.ui.notices.showPlugin = nullptr;
}

}  // namespace
