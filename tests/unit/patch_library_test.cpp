// The patch library's list, bin and texts, and the track patch decisions:
// the free port/channel search, what a track gets when a patch is put on it,
// its instrument name and the bank and program messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "patches/patch_library.h"

namespace {

// Two devices and two groups:
//   device 0 "Synth A": bank as MSB/LSB, programs shown as stored
//   device 1 "Rack B":  bank as MSB only, programs shown + 1
//   group 0 "Pianos", group 1 "Strings"
// Patches (device, bank, program, groups, name):
//   0: 0,   0,   0, {0}      "Grand"
//   1: 0,   0,   1, {1}      "Strings Pad"
//   2: 1, 130,   5, {1, 0}   "Warm"
//   3: 1, 130, 127, {}       "Last"
//   4: 0,   2,   3, {FF, 0}  "Hidden"  (the 0 after the first unused slot is not read)
// Instrument setup: port 0 channels 0, 1 and 15 and port 2 channel 0 -> device 0,
// port 1 channel 9 -> device 1, port 0 channel 2 -> device 5 (past the table).
struct Library {
  // The constructor writes only some setup entries and relies on the initial values of
  // PatchesState for the rest. Those must read as no device, because later tests expect port 0
  // channel 5 to have none and device 0 to run out of pairs after four.
  PatchesState s;
  std::vector<PatchRecord> records;
  std::unique_ptr<TrackSettings> t = std::make_unique<TrackSettings>();

  Library() {
    s.deviceCount = 2;
    std::strcpy(s.devices[0].name, "Synth A");
    s.devices[0].bankFormat = kBankMsbLsb;
    std::strcpy(s.devices[1].name, "Rack B");
    s.devices[1].bankFormat = kBankMsbOnly;
    s.devices[1].offsetFormat = kOffsetPlusOne;
    s.groupCount = 2;
    std::strcpy(s.groups[0], "Pianos");
    std::strcpy(s.groups[1], "Strings");
    Add(0, 0, 0, {0}, "Grand");
    Add(0, 0, 1, {1}, "Strings Pad");
    Add(1, 130, 5, {1, 0}, "Warm");
    Add(1, 130, 127, {}, "Last");
    Add(0, 2, 3, {kUnusedGroup, 0}, "Hidden");
    s.instrumentSetup[0][0] = 0;
    s.instrumentSetup[0][1] = 0;
    s.instrumentSetup[0][15] = 0;
    s.instrumentSetup[2][0] = 0;
    s.instrumentSetup[1][9] = 1;
    s.instrumentSetup[0][2] = 5;
    // Zeroing alone is not enough: port 0 with channel 0 is a real pair, so zeroed tracks would
    // occupy it and the free pair search would skip it. The loop after it therefore sets port,
    // channel, bank and program to -1, while the marks in trackMarked stay 0.
    std::memset(t.get(), 0, sizeof(TrackSettings));
    for (int k = 0; k < kTrackCount; ++k) Track(k, -1, -1, -1, -1);
  }
  // A patch's index is its position in the order of Add calls, and the expected rows in the tests
  // depend on that order. The groups must fit in r.groups and the name in r.name, as neither is
  // checked here.
  void Add(uint32_t device, uint32_t bank, uint32_t program, std::vector<uint8_t> groups, const char* name) {
    PatchRecord r{};
    r.kind = kPatchKind;
    r.device = device;
    r.bank = bank;
    r.program = program;
    // Slots have to be filled with the unused marker first, since a zero left over from the
    // initialiser would mean group 0. Without it "Last", which is added with no groups, would be
    // listed under Pianos.
    std::memset(r.groups, kUnusedGroup, sizeof r.groups);
    for (size_t i = 0; i < groups.size(); ++i) r.groups[i] = groups[i];
    std::strcpy(r.name, name);
    records.push_back(r);
  }
  // Overwrites the whole patch state of one track, so a call without a name also clears the
  // instrument name. Marks are left alone.
  void Track(int k, int32_t port, int32_t channel, int32_t bank, int32_t program, const char* instrument = "") {
    t->outputPort[k] = port;
    t->channel[k] = channel;
    t->bank[k] = bank;
    t->program[k] = program;
    std::strcpy(t->instrumentName[k], instrument);
  }
  // The list refers to the storage of records instead of owning a copy, so it is good only until
  // the next Add, which may reallocate, and no longer than the Library itself.
  PatchList List() const { return PatchList{records.data(), static_cast<uint32_t>(records.size())}; }
};

TEST(PatchLibraryRows, FiltersAndBin) {
  Library lib;
  struct Case {
    const char* name;
    std::vector<uint32_t> bin;
    // Filter numbers are one higher than table indexes because 0 means no filter: device 2 selects
    // table entry 1, which gives rows 2 and 3. The group filter works the same way, with -1 added
    // to read from the bin.
    int32_t device;
    int32_t group;
    std::vector<uint32_t> rows;
  };
  const Case cases[] = {
      {"everything", {}, 0, 0, {0, 1, 2, 3, 4}},
      {"device 0 only", {}, 1, 0, {0, 1, 4}},
      {"device 1 only", {}, 2, 0, {2, 3}},
      {"device past the table lists nothing", {}, 9, 0, {}},
      {"group Pianos: patch 4's group after an unused slot is not read", {}, 0, 1, {0, 2}},
      {"group Strings: second slot counts", {}, 0, 2, {1, 2}},
      {"device and group together", {}, 1, 2, {1}},
      {"bin in its own order, repeats kept, entry past the list skipped", {3, 0, 9, 3}, 0, -1, {3, 0, 3}},
      {"bin under a device filter", {3, 0, 9, 3}, 1, -1, {0}},
      {"empty bin", {}, 0, -1, {}},
  };
  for (const Case& c : cases) {
    // The stale 77 proves that the call replaces the old rows instead of appending to them; even
    // the cases that list nothing must end up empty.
    std::vector<uint32_t> rows{77};
    FillPatchRows(lib.List(), c.bin, c.device, c.group, rows);
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

TEST(PatchLibraryTexts, RowsTitleHeaderAndCurrentTrackLine) {
  Library lib;
  // The bank is padded to five digits and the program to three. Synth A has no offset, so program
  // 0 is shown as 000.
  EXPECT_EQ(PatchRowText(lib.s, lib.records[0]), "00000  000   Synth A: Grand");
  // Rack B shows programs + 1: 5 -> 006, 127 -> 128.
  EXPECT_EQ(PatchRowText(lib.s, lib.records[2]), "00130  006   Rack B: Warm");
  EXPECT_EQ(PatchRowText(lib.s, lib.records[3]), "00130  128   Rack B: Last");
  EXPECT_EQ(PatchLibraryTitle(5), "Patch Library - 5");
  EXPECT_EQ(PatchLibraryTitle(0), "Patch Library - 0");

  // The two numbers are the same filter values that FillPatchRows takes, so 1 and 2 here mean
  // device 0 and group 1. Out of range values fall back to the "All" wording in the header,
  // whereas a device filter past the table lists no rows.
  EXPECT_EQ(PatchLibraryHeader(lib.s, 0, 0), "All Devices: All Patches");
  EXPECT_EQ(PatchLibraryHeader(lib.s, 2, -1), "Rack B: Bin");
  EXPECT_EQ(PatchLibraryHeader(lib.s, 1, 2), "Synth A: Strings");
  EXPECT_EQ(PatchLibraryHeader(lib.s, 7, 9), "All Devices: All Patches");

  // The tracks cover each source of the line: own values, values found through another track on
  // the same port and channel, and none at all. The name is the track's stored text, not a lookup
  // in the patch list, which is why "Loose" can appear without a matching patch.
  lib.Track(0, 1, 9, 130, 5, "Rack B: Warm");
  lib.Track(1, 1, 9, -1, -1, "");            // same pair, no patch of its own
  lib.Track(2, 0, 5, 3, 7, "Loose");         // pair without a device: no offset
  lib.Track(3, 0, 6, 1, -1, "Half");         // bank only, nobody else on the pair
  lib.Track(4, -1, 9, 130, 5, "No port");
  lib.Track(5, 0, 2, 4, 0, "Bad device");    // setup names a device past the table: no offset
  struct Case {
    const char* name;
    int32_t track;
    const char* line;
  };
  // The star between bank and program marks borrowed values. Track 1 has an empty name, so the
  // name comes from track 0 as well, and the stored program 5 still goes through the Rack B offset
  // to become 006.
  const Case cases[] = {
      {"own bank and program, Rack B offset", 0, "00130  006   Rack B: Warm"},
      {"borrowed from the first track on the pair", 1, "00130*006   Rack B: Warm"},
      {"no device on the pair", 2, "00003  007   Loose"},
      {"bank without program and no other track", 3, "- - - - -   - - -     - - -"},
      {"no port", 4, "- - - - -   - - -     - - -"},
      {"device index past the table", 5, "00004  000   Bad device"},
      {"track out of range", 128, "- - - - -   - - -     - - -"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrackPatchLine(lib.s, *lib.t, c.track), c.line) << c.name;
}

// A selected row is a position in the visible list, and the bin stores the patch index found
// there: row 1 of {2, 4} adds 4. A row of -1 means nothing is selected, while a row at or past the
// end is reported separately as nothing to do.
TEST(PatchLibraryBin, AddRemoveLimits) {
  std::vector<uint32_t> bin;
  const std::vector<uint32_t> rows{2, 4};
  EXPECT_EQ(AddRowToBin(bin, rows, -1), BinResult::kNoSelection);
  EXPECT_EQ(AddRowToBin(bin, rows, 2), BinResult::kNothing);
  EXPECT_EQ(AddRowToBin(bin, rows, 1), BinResult::kDone);
  EXPECT_EQ(bin, (std::vector<uint32_t>{4}));

  // The bin holds at most 63 entries. Filling it with 62 equal values works because repeats are
  // allowed, and the refused add must leave the size unchanged.
  std::vector<uint32_t> full(62, 0);
  EXPECT_EQ(AddRowToBin(full, rows, 0), BinResult::kDone);  // the 63rd entry fits
  EXPECT_EQ(full.size(), 63u);
  EXPECT_EQ(AddRowToBin(full, rows, 0), BinResult::kFull);
  EXPECT_EQ(full.size(), 63u);

  // Removal goes by position, not by value: taking out row 1 of {3, 0, 3} leaves both 3s. Row 2
  // was valid before that and is past the end afterwards, so the last check on this vector depends
  // on the first one.
  std::vector<uint32_t> shown{3, 0, 3};
  EXPECT_EQ(RemoveRowFromBin(shown, 1), BinResult::kDone);
  EXPECT_EQ(shown, (std::vector<uint32_t>{3, 3}));
  EXPECT_EQ(RemoveRowFromBin(shown, -1), BinResult::kNoSelection);
  EXPECT_EQ(RemoveRowFromBin(shown, 2), BinResult::kNothing);
  std::vector<uint32_t> empty;
  EXPECT_EQ(RemoveRowFromBin(empty, 0), BinResult::kNothing);
}

TEST(PatchLibraryBar, HitTestEdges) {
  // Device 4..63 x 2..23, group 68..127, bin 132..191, column header below y 23.
  struct Case {
    const char* name;
    Point pt;
    PatchBarHit hit;
  };
  // Both ends of a button's range belong to it, so 63 still hits the device button and 64 to 67 is
  // a gap before the group button at 68. The points sit on either side of these limits to catch an
  // off-by-one.
  const Case cases[] = {
      {"device top-left", {4, 2}, PatchBarHit::kDeviceMenu},
      {"device bottom-right", {63, 23}, PatchBarHit::kDeviceMenu},
      {"left of device", {3, 10}, PatchBarHit::kNone},
      {"gap after device", {64, 10}, PatchBarHit::kNone},
      {"group left edge", {68, 2}, PatchBarHit::kGroupMenu},
      {"bin bottom-right", {191, 23}, PatchBarHit::kBinMenu},
      {"right of bin", {192, 23}, PatchBarHit::kNone},
      {"column header", {100, 24}, PatchBarHit::kNone},
      {"above the buttons", {100, 1}, PatchBarHit::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(HitPatchBar(c.pt), c.hit) << c.name;
  // The group bar has its own, taller rectangle: y 27 still hits here, though y 24 is already
  // outside the buttons tested above. Its last column is x 96.
  EXPECT_TRUE(HitPatchGroupBar({4, 2}));
  EXPECT_TRUE(HitPatchGroupBar({96, 27}));
  EXPECT_FALSE(HitPatchGroupBar({97, 27}));
  EXPECT_FALSE(HitPatchGroupBar({4, 1}));
}

TEST(TrackPatchPairs, FreePairSearchWalksPortsThenChannels) {
  Library lib;
  // The start value -9 is neither a usable number nor the -1 for unset, so the checks below can
  // pass only if the search really wrote its results.
  int32_t port = -9;
  int32_t channel = -9;
  ASSERT_TRUE(FindFreePatchPair(lib.s, *lib.t, 0, port, channel));
  EXPECT_EQ(port, 0);
  EXPECT_EQ(channel, 0);

  // A track occupies a pair by its port and channel alone; having no bank or program does not free
  // it.
  lib.Track(5, 0, 0, -1, -1);
  lib.Track(6, 0, 1, -1, -1);
  // Port 0 channel 15 comes before port 2 channel 0.
  ASSERT_TRUE(FindFreePatchPair(lib.s, *lib.t, 0, port, channel));
  EXPECT_EQ(port, 0);
  EXPECT_EQ(channel, 15);
  lib.Track(7, 0, 15, -1, -1);
  ASSERT_TRUE(FindFreePatchPair(lib.s, *lib.t, 0, port, channel));
  EXPECT_EQ(port, 2);
  EXPECT_EQ(channel, 0);
  lib.Track(8, 2, 0, -1, -1);
  // Device 0 has four pairs in the setup and tracks 5 to 8 now hold them, so the search fails.
  // Device 1 is unaffected, because a pair counts only for the device that the setup gives it.
  EXPECT_FALSE(FindFreePatchPair(lib.s, *lib.t, 0, port, channel));

  ASSERT_TRUE(FindFreePatchPair(lib.s, *lib.t, 1, port, channel));
  EXPECT_EQ(port, 1);
  EXPECT_EQ(channel, 9);
  // The setup entry naming device 5 is past the device table: never a pair.
  EXPECT_FALSE(FindFreePatchPair(lib.s, *lib.t, 5, port, channel));
  // The same -1 stands for a setup entry that names a missing device and for a port or channel
  // outside the table, so bad data and bad arguments both read as no device.
  EXPECT_EQ(SetupDevice(lib.s, 0, 2), -1);
  EXPECT_EQ(SetupDevice(lib.s, 24, 0), -1);
  EXPECT_EQ(SetupDevice(lib.s, 0, 16), -1);
  EXPECT_EQ(SetupDevice(lib.s, -1, 0), -1);
}

// PlanPatchAssignment only works out a result, which makes it possible to test refusals and
// assignments in one table. Refused cases leave the numbers at -1 and the name empty; a patch that
// is already on returns its pair and numbers, but no name and nothing to apply.
TEST(TrackPatchAssign, WhatATrackGets) {
  struct Case {
    const char* name;
    int32_t port, channel, bank, program;  // track 0 before
    // Device 1 has a single pair in the setup, so this one track is enough to use up the device
    // and force the no free pair result.
    bool otherOnRack;                      // track 9 already uses port 1 channel 9
    int32_t patch;
    // Shift asks for the track to be renamed after the patch, and the click track flag overrides
    // it: with both set, the patch is assigned but the rename stays off. Renaming does not depend
    // on applyNow, as the pending case shows.
    bool shift, click;
    // Of the modes used here, an assignment in 0, 6 or 10 is applied at once, and in 1 it has to
    // wait.
    int32_t mode;
    PatchAssignKind kind;
    int32_t outPort, outChannel, outBank, outProgram;
    const char* instrument;
    bool rename, now;
  };
  const Case cases[] = {
      {"no row selected", 0, 0, 0, 0, false, -1, false, false, 0, PatchAssignKind::kNoSelection, -1, -1, -1, -1, "",
       false, false},
      {"patch past the list", 0, 0, 0, 0, false, 5, false, false, 0, PatchAssignKind::kNothing, -1, -1, -1, -1, "",
       false, false},
      {"already on, shift renames", 0, 0, 0, 0, false, 0, true, false, 0, PatchAssignKind::kAlreadyOn, 0, 0, 0, 0, "",
       true, false},
      {"same device keeps its pair", 0, 0, 0, 0, false, 1, false, false, 0, PatchAssignKind::kAssign, 0, 0, 0, 1,
       "Synth A: Strings Pad", false, true},
      {"no pair: first free for the device, playing is pending", -1, -1, -1, -1, false, 2, true, false, 1,
       PatchAssignKind::kAssign, 1, 9, 130, 5, "Rack B: Warm", true, false},
      {"other device: moves to a free pair", 1, 9, 130, 5, false, 0, false, false, 6, PatchAssignKind::kAssign, 0, 0,
       0, 0, "Synth A: Grand", false, true},
      {"device pairs all used", -1, -1, -1, -1, true, 3, false, false, 0, PatchAssignKind::kNoFreePair, -1, -1, -1,
       -1, "", false, false},
      {"click track keeps its name", -1, -1, -1, -1, false, 3, true, true, 10, PatchAssignKind::kAssign, 1, 9, 130,
       127, "Rack B: Last", false, true},
      {"pair without a device searches", 0, 2, 0, 0, false, 0, false, false, 0, PatchAssignKind::kAssign, 0, 0, 0, 0,
       "Synth A: Grand", false, true},
  };
  for (const Case& c : cases) {
    // A fresh Library per case keeps the tracks placed for one case from occupying pairs in the
    // next.
    Library lib;
    lib.Track(0, c.port, c.channel, c.bank, c.program);
    if (c.otherOnRack) lib.Track(9, 1, 9, -1, -1);
    const PatchAssignment a = PlanPatchAssignment(lib.s, lib.List(), *lib.t, 0, c.patch, c.shift, c.click, c.mode);
    EXPECT_EQ(a.kind, c.kind) << c.name;
    EXPECT_EQ(a.port, c.outPort) << c.name;
    EXPECT_EQ(a.channel, c.outChannel) << c.name;
    EXPECT_EQ(a.bank, c.outBank) << c.name;
    EXPECT_EQ(a.program, c.outProgram) << c.name;
    EXPECT_EQ(a.instrumentName, c.instrument) << c.name;
    EXPECT_EQ(a.renameTrack, c.rename) << c.name;
    EXPECT_EQ(a.applyNow, c.now) << c.name;
  }
}

TEST(TrackPatchNames, InstrumentNameAndFindPatch) {
  Library lib;
  const PatchList list = lib.List();
  // The name is looked up by the device on the port and channel together with bank and program,
  // then built as device, colon, patch. An unset bank can be replaced by 0, but an unset program
  // gives an empty name.
  EXPECT_EQ(TrackInstrumentName(lib.s, list, 0, 0, -1, 0), "Synth A: Grand");  // unset bank counts as 0
  EXPECT_EQ(TrackInstrumentName(lib.s, list, 0, 1, 2, 3), "Synth A: Hidden");
  EXPECT_EQ(TrackInstrumentName(lib.s, list, 1, 9, 130, 127), "Rack B: Last");
  EXPECT_EQ(TrackInstrumentName(lib.s, list, 1, 9, 130, -1), "");
  EXPECT_EQ(TrackInstrumentName(lib.s, list, 0, 5, 0, 0), "");  // no device on the pair
  EXPECT_EQ(TrackInstrumentName(lib.s, list, 0, 2, 0, 0), "");  // device past the table
  EXPECT_EQ(TrackInstrumentName(lib.s, list, 0, 0, 0, 9), "");  // no such patch

  lib.Track(0, 1, 9, 130, 127);
  lib.Track(1, 1, 9, -1, 5);       // program only: borrows from track 0
  lib.Track(2, 0, 5, 0, 0);        // no device
  lib.Track(3, 0, 1, 0, 1);
  lib.Track(4, 0, 0, 7, 7);        // no such patch
  EXPECT_EQ(FindTrackPatchIndex(lib.s, list, *lib.t, 0), 3);
  // Borrowing takes bank and program together from the other track. Track 1 keeps program 5 of its
  // own, and joining that to the borrowed bank 130 would find patch 2; the expected 3 shows that
  // its own program is ignored.
  EXPECT_EQ(FindTrackPatchIndex(lib.s, list, *lib.t, 1), 3);
  EXPECT_EQ(FindTrackPatchIndex(lib.s, list, *lib.t, 2), -1);
  EXPECT_EQ(FindTrackPatchIndex(lib.s, list, *lib.t, 3), 1);
  EXPECT_EQ(FindTrackPatchIndex(lib.s, list, *lib.t, 4), -1);
  EXPECT_EQ(FindTrackPatchIndex(lib.s, list, *lib.t, 10), -1);  // no port
}

TEST(TrackPatchSend, MessagesAndOneChannelOnePatch) {
  Library lib;
  uint8_t out[3][3] = {};
  // Rack B, MSB only: controller 0 = 130 % 128 = 2, controller 32 = 0; channel 9 -> 0xB9/0xC9.
  lib.Track(0, 1, 9, 130, 5);
  lib.Track(1, 1, 9, 0, 3);
  lib.Track(2, 1, 8, 0, 3);
  // The call also changes the settings: other tracks on the same port and channel lose their bank
  // and program, because a channel can play only one patch at a time. Track 1 is cleared for that
  // reason, and track 2 on channel 8 is not.
  ASSERT_EQ(TrackPatchMessages(lib.s, *lib.t, 0, out), 3u);
  // The bank controllers come before the program change, since a MIDI receiver uses the bank when
  // the program arrives. A program change has one data byte, so the third byte of its row must be
  // 0 for the comparison to match.
  const uint8_t rack[3][3] = {{0xB9, 0, 2}, {0xB9, 32, 0}, {0xC9, 5, 0}};
  EXPECT_EQ(std::memcmp(out, rack, sizeof rack), 0);
  EXPECT_EQ(lib.t->bank[1], -1);
  EXPECT_EQ(lib.t->program[1], -1);
  EXPECT_EQ(lib.t->bank[2], 0);  // another channel keeps its patch
  EXPECT_EQ(lib.t->program[2], 3);
  EXPECT_EQ(lib.t->bank[0], 130);

  // Synth A, MSB/LSB: 130 = 1 * 128 + 2; no program -> only the bank.
  lib.Track(3, 0, 0, 130, -1);
  ASSERT_EQ(TrackPatchMessages(lib.s, *lib.t, 3, out), 2u);
  const uint8_t synth[2][3] = {{0xB0, 0, 1}, {0xB0, 32, 2}};
  // Only the two returned messages are compared. The buffer is reused between calls, so rows past
  // the returned count mean nothing.
  EXPECT_EQ(std::memcmp(out, synth, sizeof synth), 0);

  // Program only, and a pair without a device (bank as MSB/LSB then).
  lib.Track(4, 0, 5, -1, 127);
  // With no bank the program message moves up to the first row, and its status byte is 0xC0 plus
  // channel 5.
  ASSERT_EQ(TrackPatchMessages(lib.s, *lib.t, 4, out), 1u);
  EXPECT_EQ(out[0][0], 0xC5);
  EXPECT_EQ(out[0][1], 127);

  // A message needs both a port and a channel, so lacking either one yields a count of 0 even
  // though bank and program are set.
  lib.Track(5, 0, -1, 1, 1);
  EXPECT_EQ(TrackPatchMessages(lib.s, *lib.t, 5, out), 0u);
  lib.Track(6, -1, 3, 1, 1);
  EXPECT_EQ(TrackPatchMessages(lib.s, *lib.t, 6, out), 0u);
}

TEST(TrackPatchMenus, ChannelLabelsMarkUsedChannels) {
  Library lib;
  lib.Track(0, 0, 0, -1, -1);
  lib.Track(1, 0, 3, -1, -1);
  lib.Track(2, 1, 4, -1, -1);
  lib.Track(3, -1, 5, -1, -1);
  EXPECT_EQ(ChannelMenuLabel(*lib.t, 0, 0), "Chan 01 <>");  // the track itself counts
  EXPECT_EQ(ChannelMenuLabel(*lib.t, 0, 3), "Chan 04 <>");
  EXPECT_EQ(ChannelMenuLabel(*lib.t, 0, 4), "Chan 05");     // used on another port
  EXPECT_EQ(ChannelMenuLabel(*lib.t, 0, 15), "Chan 16");
  // Track 3 itself holds channel 5, yet the label has no mark: an unset port is not treated as a
  // port that tracks could share.
  EXPECT_EQ(ChannelMenuLabel(*lib.t, 3, 5), "Chan 06");     // no port: nothing is marked
}

TEST(TrackPatchEntry, BankAndProgramPrompts) {
  PatchEntry e;
  // The second argument is the track's present program, which a typed bank keeps. Empty text is
  // valid input and clears both values, while text that is not a number is refused with false.
  ASSERT_TRUE(ParseBankEntry("", 5, e));
  EXPECT_EQ(e.bank, -1);
  EXPECT_EQ(e.program, -1);
  ASSERT_TRUE(ParseBankEntry("200", 5, e));
  EXPECT_EQ(e.bank, 200);
  EXPECT_EQ(e.program, 5);
  ASSERT_TRUE(ParseBankEntry("99999", -1, e));
  // Too large a bank is cut to 16383, which is 127 * 128 + 127, the highest value that two
  // seven-bit bank controllers can carry.
  EXPECT_EQ(e.bank, 16383);
  EXPECT_FALSE(ParseBankEntry("12a", 5, e));

  struct Case {
    const char* name;
    const char* text;
    bool plusOne;
    int32_t bank;
    int32_t outBank, outProgram;
  };
  // The offset is removed before the limit to 0 through 127 is applied: with plus one, 200 becomes
  // 199 and then 127, and 0 becomes -1 and then 0. A program needs a bank, so an unset bank turns
  // into 0 unless the entry is cleared.
  const Case cases[] = {
      {"empty clears", "", true, 4, -1, -1},
      {"plus one: 1 -> 0", "1", true, 4, 4, 0},
      {"plus one: 0 counts as 1", "0", true, 4, 4, 0},
      {"plus one: 128 -> 127", "128", true, 4, 4, 127},
      {"plus one: above 128 stops at 127", "200", true, 4, 4, 127},
      {"as stored: 127", "127", false, -1, 0, 127},
      {"as stored: 128 -> 127, no bank -> 0", "128", false, -1, 0, 127},
      {"as stored: 0", "0", false, 7, 7, 0},
  };
  for (const Case& c : cases) {
    PatchEntry out;
    ASSERT_TRUE(ParseProgramEntry(c.text, c.plusOne, c.bank, out)) << c.name;
    EXPECT_EQ(out.bank, c.outBank) << c.name;
    EXPECT_EQ(out.program, c.outProgram) << c.name;
  }
  // Although -1 is the stored value for no program, it cannot be typed; clearing is done with
  // empty text.
  EXPECT_FALSE(ParseProgramEntry("-1", false, 0, e));
}

TEST(TrackPatchApply, TargetsByModeAndMarksAndUnchangedValues) {
  Library lib;
  lib.t->trackMarked[2] = 1;
  lib.t->trackMarked[7] = 1;
  struct Case {
    const char* name;
    int32_t track;
    bool ctrl;
    int32_t mode;
    PatchApplyMode applyMode;
    std::vector<int32_t> tracks;
  };
  std::vector<int32_t> all;
  for (int32_t k = 0; k < kTrackCount; ++k) all.push_back(k);
  // Marks widen the change only if the given track is itself marked: track 3 stays alone although
  // 2 and 7 are marked. Ctrl matters only when stopped. Tracks are expected in ascending order, as
  // the vectors are compared element by element.
  const Case cases[] = {
      {"stopped, unmarked track alone", 3, false, 0, PatchApplyMode::kNow, {3}},
      {"stopped, marked track: every marked track", 7, false, 0, PatchApplyMode::kNow, {2, 7}},
      {"stopped with Ctrl: all 128", 3, true, 0, PatchApplyMode::kNow, all},
      {"live: this track alone, marks and Ctrl ignored", 7, true, 6, PatchApplyMode::kNow, {7}},
      {"playing: pending for this track", 2, true, 1, PatchApplyMode::kPending, {2}},
      {"track out of range: nothing", 128, false, 0, PatchApplyMode::kNow, {}},
  };
  for (const Case& c : cases) {
    const PatchApplyTargets targets = ApplyTrackPatchTargets(*lib.t, c.track, c.ctrl, c.mode);
    EXPECT_EQ(targets.mode, c.applyMode) << c.name;
    EXPECT_EQ(targets.tracks, c.tracks) << c.name;
  }

  lib.Track(4, 1, 9, 130, 5);
  // kUnchangedSetting is distinct from -1: it is replaced by the track's current value, while -1
  // is a real choice meaning none and passes through, as the program does in this call.
  int32_t port = kUnchangedSetting;
  int32_t channel = 3;
  PatchEntry e = CompleteTrackPatch(*lib.t, 4, port, channel, kUnchangedSetting, -1);
  EXPECT_EQ(port, 1);
  EXPECT_EQ(channel, 3);
  EXPECT_EQ(e.bank, 130);
  EXPECT_EQ(e.program, -1);
  // Port and channel are passed by reference and the first call wrote 1 into port, so both are set
  // again. The second call swaps which values are left unchanged, showing that each one is filled
  // in on its own.
  port = 0;
  channel = kUnchangedSetting;
  e = CompleteTrackPatch(*lib.t, 4, port, channel, 7, kUnchangedSetting);
  EXPECT_EQ(port, 0);
  EXPECT_EQ(channel, 9);
  EXPECT_EQ(e.bank, 7);
  EXPECT_EQ(e.program, 5);
}

}  // namespace
