/*
 * Builds small Standard MIDI Files byte by byte and checks what the reader, the import, the blend
 * and the export make of them. Import tests pass the bytes in, then look at the settings, events,
 * markers and tempo map left in the session. Blend tests fill a session first and set currentRow
 * and nowPosition, since those two decide where the file lands. Export tests compare the encoded
 * bytes with hand-written ones, and the round trip feeds an export back into the import. The
 * damaged files start from one good file and are changed at fixed byte offsets, so the layout of
 * that file must not shift.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/midi_export.h"
#include "files/midi_import.h"
#include "files/smf_format.h"
#include "model/track_store.h"
#include "files_test_util.h"
#include "smf_test_util.h"
#include "test_plugin.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

using Bytes = SmfBytes;

// The first chunk of this format 1 file carries tempo, meter and a marker but no channel messages,
// and takes no store track: the second chunk's events land on track 0.
TEST(SmfImport, Format1ConductorAndOneTrack) {
  Bytes f = Header(1, 2, 480);
  // The tempo bytes 07 A1 20 are 500000 us per quarter, and 60000000 / 500000 = 120 BPM. The
  // marker's delta 87 40 reads as 7 * 128 + 64 = 960.
  Chunk(f, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                  // 120 BPM
            0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08,            // 6/8, same tick: one entry
            0x87, 0x40, 0xFF, 0x06, 0x05, 'V', 'e', 'r', 's', 'e',     // marker at 960
            0x00, 0xFF, 0x2F, 0x00});
  // Two channels share this chunk on purpose. A store track has one channel setting, so the import
  // has to split the chunk, and the order of the messages exercises running status along the way.
  Chunk(f, {0x00, 0xFF, 0x03, 0x04, 'B', 'a', 's', 's',
            0x00, 0xB1, 0x00, 0x01,        // bank MSB 1 (channel 2)
            0x00, 0x20, 0x05,              // bank LSB 5, running status
            0x00, 0x07, 0x5A,              // volume 90
            0x00, 0xC1, 0x21,              // program 33 at tick 0: a setting
            0x00, 0x91, 0x3C, 0x64,        // note-on 60 at 0
            0x83, 0x60, 0x3C, 0x00,        // running status, velocity 0 at 480: a note-off
            0x01, 0xC3, 0x05,              // program 5 at 481 on channel 4: stored, on a track of its own
            0x00, 0xF0, 0x02, 0x7E, 0xF7,  // sysex, skipped
            0x00, 0x40,                    // running status after the sysex: C3 40
            0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  // Both halves of the bank select combine into one number: 1 * 128 + 5 = 133.
  EXPECT_EQ(i.Set().bank[0], 133);
  EXPECT_EQ(i.Set().volume[0], 90);
  EXPECT_EQ(i.Set().program[0], 33);
  EXPECT_EQ(i.Set().channel[0], 1);
  EXPECT_STREQ(i.Set().name[0], "Bass");
  // Only the two note messages count. Bank, volume and program at tick 0 became settings, the
  // sysex is dropped, and channel 4's messages are on the next track.
  ASSERT_EQ(i.Track(0).count, 2u);
  // Stored statuses carry no channel: 0x91 in the file is 0x90 here, and the channel is kept once
  // per track in the settings, counted from 0.
  const SeqEvent* e = i.Track(0).events;
  // 120 BPM at 44100 Hz and 480 ticks: 45.9375 samples per tick.
  EXPECT_EQ(e[0].status, 0x90);
  EXPECT_EQ(e[0].sample, 0u);
  EXPECT_EQ(e[1].status, 0x80);
  // The file's velocity 0 is not kept. A note-on used as a note-off is stored as a real 0x80 with
  // release velocity 64.
  EXPECT_EQ(e[1].data2, 64);
  EXPECT_EQ(e[1].tick, 480u);
  // 480 ticks * 45.9375 = 22050 samples, half a second.
  EXPECT_EQ(e[1].sample, 22050u);
  // Channel 4's messages follow on the next track, named after the chunk.
  EXPECT_EQ(i.Set().channel[1], 3);
  EXPECT_STREQ(i.Set().name[1], "Bass");
  ASSERT_EQ(i.Track(1).count, 2u);
  e = i.Track(1).events;
  EXPECT_EQ(e[0].status, 0xC0);
  EXPECT_EQ(e[0].data1, 5);
  // A program change has a single data byte, so the second one must read 0 and not a leftover of
  // the next message.
  EXPECT_EQ(e[0].data2, 0);
  EXPECT_EQ(e[0].tick, 481u);
  // This event exists only if the status C3 outlives the sysex between the two messages. If the
  // sysex cleared it, 0x40 would be data without a status and the file would be refused.
  EXPECT_EQ(e[1].data1, 0x40);
  ASSERT_EQ(i.t.p.store.markers.count, 1u);
  EXPECT_EQ(i.t.p.store.markers.items[0].tick, 960u);
  EXPECT_EQ(i.t.p.store.markers.items[0].sample, 44100u);
  EXPECT_STREQ(i.t.p.store.markers.items[0].text, "Verse");
  const TempoMap& map = i.t.p.time.map;
  // Tempo and meter both arrive at tick 0 and must merge into the one row there instead of adding
  // a second row at the same tick.
  EXPECT_EQ(TempoEntryCount(map), 1u);
  EXPECT_EQ(map.rows[0].tempo, 120.0);
  EXPECT_EQ(map.rows[0].numerator, 6u);
  EXPECT_EQ(map.rows[0].denominator, 8u);
  EXPECT_TRUE(i.t.p.host.sessionPresent);
}

// A lone format 1 chunk without channel messages still has to deliver its tempo map and markers,
// with the tracks left empty.
TEST(SmfImport, ConductorOnlyFileImportsItsTempoMapAndMarkers) {
  Bytes f = Header(1, 1, 96);
  Chunk(f, {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1000000 us: 60 BPM
            0x60, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 120 BPM at 96
            0x00, 0xFF, 0x06, 0x01, 'A', 0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  EXPECT_EQ(i.t.p.time.base.ticksPerQuarter, 96u);  // division 96 becomes the resolution
  const TempoMap& map = i.t.p.time.map;
  ASSERT_EQ(TempoEntryCount(map), 2u);
  EXPECT_EQ(map.rows[0].tempo, 60.0);
  EXPECT_EQ(map.rows[1].startTick, 96u);
  EXPECT_EQ(map.rows[1].startSample, 44100u);  // one quarter at 60 BPM
  // The marker has delta 0 after the second tempo, so it also sits at tick 96. Its time is
  // measured with the first tempo: one quarter at 60 BPM is one second, 44100 samples.
  EXPECT_EQ(i.t.p.store.markers.items[0].sample, 44100u);
  for (int t = 0; t < kTrackCount; ++t) EXPECT_EQ(i.Track(t).count, 0u);
}

TEST(SmfImport, AbsoluteTicksAreConvertedOnceToTheSessionResolution) {
  // Division 100 is no session resolution: the host's 480 stays. Each
  // event's absolute tick is converted and rounded once: 100 -> 480,
  // 101 -> 484.8 -> 485, and after 100 deltas of 1, 200 -> 960 (one delta
  // at a time, truncated, they used to end at 880).
  Bytes f = Header(0, 1, 100);
  // A note-on at file tick 0 and a note-off at 100 (0x64), followed by the 100 control changes one
  // tick apart: 102 events in all.
  Bytes events = {0x00, 0x90, 0x3C, 0x40, 0x64, 0x80, 0x3C, 0x40};
  for (int k = 0; k < 100; ++k) events.insert(events.end(), {0x01, 0xB0, 0x01, 0x01});
  events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes file = f;
  // The chunk is 8 + 400 + 4 = 412 bytes, 0x019C, so its length needs two bytes. The chunk header
  // is written out by hand here with both.
  const auto n = static_cast<uint32_t>(events.size());
  file.insert(file.end(), {'M', 'T', 'r', 'k', 0, 0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  file.insert(file.end(), events.begin(), events.end());
  Imported i(file);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  EXPECT_EQ(i.t.p.time.base.ticksPerQuarter, 480u);
  const EventArray& a = i.Track(0);
  ASSERT_EQ(a.count, 102u);
  EXPECT_EQ(a.events[1].tick, 480u);
  // File tick 101 is the case that tells rounding from truncation: 101 * 480 / 100 = 484.8 must
  // give 485, not 484.
  EXPECT_EQ(a.events[2].tick, 485u);
  EXPECT_EQ(a.events[101].tick, 960u);
}

// Runs one meta event per case at tick 0. The expected fields that a case does not touch stay at
// the defaults, 120 BPM and 4/4.
TEST(SmfImport, TempoAndMeterValuesAreClampedAsTheFormatAllows) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> meta;
    double tempo;
    uint32_t numerator;
    uint32_t denominator;
  };
  // Tempo is held to 20 to 350 BPM: 100000 us would be 600 and 4000000 us would be 15. The meter's
  // dd byte is a power of two, so 0 means 1 and is raised to 2, and 5 means 32 and is lowered to
  // 16. The last case declares four data bytes: the first three give the tempo and the fourth has
  // to be skipped, or the End of Track after it would be misread.
  const Case cases[] = {
      {"100000 us is 350", {0xFF, 0x51, 0x03, 0x01, 0x86, 0xA0}, 350.0, 4, 4},
      {"4000000 us is 20", {0xFF, 0x51, 0x03, 0x3D, 0x09, 0x00}, 20.0, 4, 4},
      {"0 us is 350", {0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}, 350.0, 4, 4},
      {"600000 us is 100", {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}, 100.0, 4, 4},
      {"numerator 0 is 1, dd 0 is 2", {0xFF, 0x58, 0x04, 0x00, 0x00, 0x18, 0x08}, 120.0, 1, 2},
      {"numerator 20 is 16, dd 5 is 16", {0xFF, 0x58, 0x04, 0x14, 0x05, 0x18, 0x08}, 120.0, 16, 16},
      {"tempo with a longer length", {0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00}, 120.0, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = Header(1, 1, 480);
    Bytes events = {0x00};
    events.insert(events.end(), c.meta);
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    // One length byte is enough here: the longest case is 1 + 7 + 4 = 12 bytes.
    const auto n = static_cast<uint8_t>(events.size());
    f.insert(f.end(), {'M', 'T', 'r', 'k', 0, 0, 0, n});
    f.insert(f.end(), events.begin(), events.end());
    Imported i(f);
    ASSERT_EQ(i.result, SessionLoadResult::kOk);
    EXPECT_DOUBLE_EQ(i.t.p.time.map.rows[0].tempo, c.tempo);
    EXPECT_EQ(i.t.p.time.map.rows[0].numerator, c.numerator);
    EXPECT_EQ(i.t.p.time.map.rows[0].denominator, c.denominator);
  }
}

// In format 0 the channel picks the track, so channel 10 fills track 9. A track that ends up with
// events but no name is named after its program.
TEST(SmfImport, Format0ChannelsGoToTracksAndGetGeneralMidiNames) {
  Bytes f = Header(0, 1, 480);
  Chunk(f, {0x00, 0xC9, 0x00,              // program 0 on channel 10
            0x00, 0xC0, 0x28,              // program 40 on channel 1
            0x00, 0xC2, 0x28,              // program 40 on channel 3 ...
            0x00, 0xFF, 0x03, 0x03, 'A', 'l', 'l',  // ... the chunk's name goes to track 0
            0x00, 0x99, 0x24, 0x64, 0x60, 0x89, 0x24, 0x40,
            0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40,
            0x00, 0x92, 0x3C, 0x64, 0x60, 0x82, 0x3C, 0x40,
            0x00, 0xFF, 0x21, 0x01, 0x18,  // port 24: out of range, ignored
            0x00, 0xFF, 0x20, 0x01, 0x10,  // channel prefix 16: ignored
            0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  // Two events, not three: the program change at tick 0 is a setting and is not stored.
  EXPECT_EQ(i.Track(9).count, 2u);
  EXPECT_STREQ(i.Set().name[9], "Standard Drum Set");
  EXPECT_STREQ(i.Set().name[0], "All");  // a track that has a name keeps it
  // Program 40, counted from 0, is Violin in General MIDI. Track 0 has the same program but
  // already got the chunk's name, so only track 2 shows the generated one.
  EXPECT_STREQ(i.Set().name[2], "Violin");
  EXPECT_EQ(i.Set().channel[9], 9);
  EXPECT_EQ(i.Set().bank[9], 0);
  EXPECT_EQ(i.Set().bank[5], -1);  // no events: left unset
  // The port byte 0x18 is 24, out of range, so the port keeps the value 0.
  EXPECT_EQ(i.Set().outputPort[0], 0);
  EXPECT_EQ(i.Set().channel[0], 0);
}

TEST(SmfImport, RepeatedBankSelectsReplaceTheBank) {
  Bytes f = Header(1, 2, 480);
  Chunk(f, {0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0xB0, 0x00, 0x7F, 0x00, 0xB0, 0x00, 0x7F, 0x00, 0xB0, 0x20, 0x03, 0x00, 0xB0, 0x20, 0x02,
            0x00, 0x90, 0x3C, 0x64, 0x10, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  // The last value of each half wins: MSB 127 and LSB 2 give 127 * 128 + 2 = 16258. Adding the
  // repeated selects up would give a larger number.
  EXPECT_EQ(i.Set().bank[0], 127 * 128 + 2);
}

TEST(SmfImport, TracksASAndCLandInStoreTracks0To2WhateverTheRowOrder) {
  Bytes f = Header(1, 4, 480);
  Chunk(f, {0x00, 0xFF, 0x2F, 0x00});
  // Chunk k plays on channel k, so the channel found on a track afterwards tells which chunk
  // landed there.
  for (uint8_t k = 0; k < 3; ++k)
    Chunk(f, {0x00, static_cast<uint8_t>(0x90 | k), 0x3C, 0x64, 0x10, static_cast<uint8_t>(0x80 | k), 0x3C, 0x40,
              0x00, 0xFF, 0x2F, 0x00});
  TestPlugin t;
  t.Init();
  // Rows 0 and 5 trade places before the import. Placing the first chunk by row would then put it
  // on track 5 instead of track 0.
  std::swap(t.p.store.rowOrder[0], t.p.store.rowOrder[5]);
  ASSERT_EQ(ImportMidiBytes(t.p, f.data(), f.size()), SessionLoadResult::kOk);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(t.p.store.tracks[k].count, 2u);
    EXPECT_EQ(t.p.store.settings.channel[k], k);
  }
}

struct BadSmf {
  const char* name;
  Bytes bytes;
};

// The valid file that the damage cases start from. Its 53 bytes are: header at 0 to 13, first
// chunk header at 14 to 21 with its events at 22 to 32, second chunk header at 33 to 40 with its
// 12 event bytes at 41 to 52. BadFiles() and the truncation test count on this, so a change here
// means recounting the offsets there.
Bytes Good() {
  Bytes f = Header(1, 2, 480);
  Chunk(f, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0x90, 0x3C, 0x64, 0x10, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  return f;
}

std::vector<BadSmf> BadFiles() {
  std::vector<BadSmf> cases;
  // Hands the change a fresh copy of Good(), so damage from one case cannot leak into the next.
  auto with = [](const char* name, auto change) {
    Bytes b = Good();
    change(b);
    return BadSmf{name, b};
  };
  cases.push_back(with("no MThd", [](Bytes& b) { b[0] = 'X'; }));
  cases.push_back(with("shorter than a header", [](Bytes& b) { b.resize(13); }));
  cases.push_back(with("header length 5", [](Bytes& b) { b[7] = 5; }));
  // The length becomes 0xFFFFFFF8. Adding the 8 bytes before the header data wraps to 0 in 32
  // bits, so a bounds check done in that width would let it pass.
  cases.push_back(with("header length beyond the file", [](Bytes& b) { b[4] = 0xFF; b[5] = 0xFF; b[6] = 0xFF; b[7] = 0xF8; }));
  cases.push_back(with("division 0", [](Bytes& b) { b[12] = 0; b[13] = 0; }));
  cases.push_back(with("chunk that is not MTrk", [](Bytes& b) { b[14] = 'X'; }));
  // Byte 18 is the top byte of the first chunk's big-endian length.
  cases.push_back(with("chunk length beyond the file", [](Bytes& b) { b[18] = 0x7F; }));
  cases.push_back(with("more chunks announced than present", [](Bytes& b) { b[11] = 3; }));
  // Replaces the FF of the last End of Track. The bytes 01 2F then read as note-off data under
  // running status 80, and the chunk runs out without an end.
  cases.push_back(with("no End of Track", [](Bytes& b) { b[b.size() - 3] = 0x01; }));
  // Offset 43 is the note number of the note-on. Data bytes stop at 0x7F.
  cases.push_back(with("data byte of 0x80 in a note", [](Bytes& b) { b[b.size() - 10] = 0x80; }));
  // Offset 42 is the note-on status, the first in its chunk. With a data byte in its place there
  // is no running status to fall back on, not even from the chunk before.
  cases.push_back(with("data before any status", [](Bytes& b) { b[b.size() - 11] = 0x3C; }));
  cases.push_back(with("system message F1", [](Bytes& b) { b[b.size() - 11] = 0xF1; }));
  cases.push_back(with("system message F8", [](Bytes& b) { b[b.size() - 11] = 0xF8; }));
  // Swaps the one-byte delta at offset 41 for five bytes, one more than a variable-length number
  // may have. The chunk length must grow by the same 4 bytes, or the file would fail for its
  // length and not for the delta.
  cases.push_back(with("five-byte delta", [](Bytes& b) {
    const size_t at = b.size() - 12;
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), {0x81, 0x81, 0x81, 0x81, 0x00});
    // The size is now 57, so the index is 57 - 12 - 4 - 4 + 3 = 40, the low byte of the second
    // chunk's length: 12 becomes 16.
    b[b.size() - 12 - 4 - 4 + 3] += 4;  // chunk length
  }));
  // Offset 25 is the length byte of the tempo meta event: 127 bytes in a chunk of 11.
  cases.push_back(with("meta length beyond the chunk", [](Bytes& b) { b[25] = 0x7F; }));
  cases.push_back(with("truncated in a chunk", [](Bytes& b) { b.resize(b.size() - 5); }));
  cases.push_back(with("tick beyond the editing cap", [](Bytes& b) {
    // Deltas of 0x0FFFFFFF sixteen times pass 0xF0000000.
    Bytes f = Header(1, 2, 480);
    Bytes events;
    // A four-byte delta before an empty text event. Fifteen of them reach 0xEFFFFFF1, still under
    // the cap, and the sixteenth reaches 0xFFFFFFF0, which is over it but does not wrap in 32
    // bits.
    for (int k = 0; k < 16; ++k) events.insert(events.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    f.insert(f.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(events.size())});
    f.insert(f.end(), events.begin(), events.end());
    Chunk(f, {0x00, 0xFF, 0x2F, 0x00});
    // Replaces the copy of Good() as a whole, since the case needs a chunk of its own.
    b = f;
  }));
  return cases;
}

// The session gets an event, a name and the present flag first, so that a partial import would
// show. Both entry points run on the same plug-in, and the checks after them cover both refusals.
TEST(SmfImport, DamagedFilesAreFormatErrorsAndLeaveTheSessionAsItWas) {
  for (const BadSmf& c : BadFiles()) {
    SCOPED_TRACE(c.name);
    TestPlugin t;
    t.Init();
    AppendEvent(t.p.store, 4, Ev(10, 0, 0xB0, 1, 2));
    SetText(t.p.store.settings.name[4], 64, "Mine");
    t.p.host.sessionPresent = true;
    EXPECT_EQ(ImportMidiBytes(t.p, c.bytes.data(), c.bytes.size()), SessionLoadResult::kFormat);
    EXPECT_EQ(BlendMidiBytes(t.p, c.bytes.data(), c.bytes.size()), SessionLoadResult::kFormat);
    EXPECT_EQ(t.p.store.tracks[4].count, 1u);
    EXPECT_STREQ(t.p.store.settings.name[4], "Mine");
    EXPECT_TRUE(t.p.host.sessionPresent);
  }
}

TEST(SmfImport, EveryTruncationOfAValidFileIsRefused) {
  const Bytes good = Good();
  SmfFile file;
  // The whole file must parse first. Otherwise the refusals below could have some other cause than
  // the cut.
  ASSERT_EQ(ParseSmf(good.data(), good.size(), 480, file), SmfError::kOk);
  // Runs from the empty input up to one byte short of the full file.
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_EQ(ParseSmf(good.data(), cut, 480, file), SmfError::kFormat) << cut;
}

// Calls the reader directly, so the two chunk fields are checked before any track placement
// happens.
TEST(SmfImport, TheReaderFindsTheChannelsAChunkStoresAndTheFirstOfThem) {
  // Bank select, volume and program change at tick 0 are settings, not
  // stored messages; everything else on a channel stores it.
  struct Case {
    const char* name;
    std::vector<uint8_t> events;  // before End of Track
    uint16_t channels;            // bit per channel (channel 1 = bit 0)
    int first;                    // 0-based, -1 none
  };
  // In the first case channel 3 speaks first, but only with a setting, so channel 1 is the first
  // stored channel and the mask has bits 0 and 2. In the fourth case the same program status is a
  // setting at tick 0 and a stored message at tick 5.
  const Case cases[] = {
      {"a setting on 3 at 0, then notes on 1 and 3",
       {0x00, 0xC2, 0x30, 0x00, 0x90, 0x3C, 0x64, 0x0A, 0x92, 0x40, 0x64}, 0b101, 0},
      {"only settings at 0", {0x00, 0xB1, 0x07, 0x64, 0x00, 0xC1, 0x05, 0x00, 0xB1, 0x00, 0x01}, 0, -1},
      {"running status after a volume at 0: modulation is stored",
       {0x00, 0xB1, 0x07, 0x64, 0x00, 0x01, 0x40}, 0b10, 1},
      {"running status carries a program at 0 to tick 5", {0x00, 0xC3, 0x05, 0x05, 0x06}, 0b1000, 3},
      {"a meta first, then a note on 16 at tick 20",
       {0x00, 0xFF, 0x03, 0x01, 'x', 0x14, 0x9F, 0x3C, 0x64}, 0x8000, 15},
      {"no channel messages", {0x00, 0xFF, 0x01, 0x01, 'x'}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> events = c.events;
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes f = Header(1, 1, 480);
    Chunk(f, events);
    SmfFile file;
    ASSERT_EQ(ParseSmf(f.data(), f.size(), 480, file), SmfError::kOk);
    ASSERT_EQ(file.chunks.size(), 1u);
    EXPECT_EQ(file.chunks[0].storedChannels, c.channels);
    EXPECT_EQ(file.chunks[0].firstStoredChannel, c.first);
  }
}

// A host step of the store-form import, noted in the vector at `context`.
void LogStep(void* context, const char* step) { static_cast<std::vector<std::string>*>(context)->push_back(step); }

// Runs the import without a plug-in, with the host replaced by callbacks that log their names.
TEST(SmfImport, TheStoreFormTakesTheHostsStepsInOrder) {
  // An import into a bare store and tempo state, no plug-in: the host's steps
  // are asked in the order the plug-in form relies on, and their answers are
  // used. Division 89 is no session resolution, so the host's resolution
  // (960) is asked for and taken: the note-on at file tick 89 (one quarter)
  // lies at tick 960, and at 100 BPM (600000 us) one quarter is 0.6 s =
  // 26460 samples at 44100 Hz.
  Bytes f = Header(1, 2, 89);
  Chunk(f, {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x2F, 0x00});  // 600000 us
  Chunk(f, {0x59, 0x90, 0x3C, 0x64, 0x59, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  TrackStore store;
  SetTrackDefaults(store);
  ASSERT_EQ(AllocateTrackStore(store), 0);
  TimeState time;
  uint32_t offset = 0;
  std::vector<std::string> steps;
  MidiImportTarget target{store, time, offset, 0, {}};
  // The callbacks below capture nothing and reach the log through this pointer, so `steps` must
  // outlive the import call.
  target.host.context = &steps;
  // Returns 960, which differs from both the file's 89 and the usual 480, so the check on the
  // resolution proves that the answer was used.
  target.host.unlistedResolution = [](void* c, uint32_t) -> uint32_t {
    LogStep(c, "resolution");
    return 960;
  };
  target.host.hostDefaults = [](void* c, TimeBase&) { LogStep(c, "defaults"); };
  target.host.closeSession = [](void* c) { LogStep(c, "close"); };
  target.host.publishTempoMap = [](void* c) { LogStep(c, "publish"); };
  target.host.finished = [](void* c) { LogStep(c, "finished"); };
  ASSERT_EQ(ImportMidiBytes(target, f.data(), f.size()), SessionLoadResult::kOk);
  // The whole sequence is compared, so a missing, extra or swapped step fails. The tempo map is
  // published twice, after the old session is closed and before the import is reported as
  // finished.
  EXPECT_EQ(steps, (std::vector<std::string>{"resolution", "defaults", "close", "publish", "publish", "finished"}));
  EXPECT_EQ(time.base.ticksPerQuarter, 960u);
  const EventArray& a = store.tracks[0];
  ASSERT_EQ(a.count, 2u);
  EXPECT_EQ(a.events[0].tick, 960u);
  EXPECT_EQ(a.events[0].sample, 26460u);
  // File tick 178 is two quarters: 2 * 960 = 1920 ticks and 2 * 26460 = 52920 samples.
  EXPECT_EQ(a.events[1].tick, 1920u);
  EXPECT_EQ(a.events[1].sample, 52920u);
  EXPECT_EQ(store.settings.channel[0], 0);
  FreeTrackStore(store);
}

TEST(SmfImport, NoChunksIsAValidEmptyImportAndAChunkPast128HasNoTrack) {
  Bytes empty = Header(1, 0, 480);
  Imported i(empty);
  EXPECT_EQ(i.result, SessionLoadResult::kOk);

  Bytes many = Header(1, 130, 480);
  for (int k = 0; k < 130; ++k) Chunk(many, {0x00, 0xFF, 0x2F, 0x00});
  Imported j(many);
  // In format 1 the chunks need tracks of their own, and 130 chunks are more than the store has,
  // even though they hold no events. The result is an allocation error, not a format error.
  EXPECT_EQ(j.result, SessionLoadResult::kAllocation);

  // Format 0 with 130 chunks: the names of chunks 128 and 129 are dropped.
  Bytes f0 = Header(0, 130, 480);
  for (int k = 0; k < 130; ++k) Chunk(f0, {0x00, 0xFF, 0x03, 0x01, 'n', 0x00, 0xFF, 0x2F, 0x00});
  Imported k0(f0);
  EXPECT_EQ(k0.result, SessionLoadResult::kOk);
  // A chunk's name goes to the track with the chunk's number, so chunk 127 fills the last name
  // that has a place.
  EXPECT_STREQ(k0.Set().name[127], "n");
}

// The song runs to tick 1920 and the now position is tick 960, so part of the song lies after the
// insertion point. The file's 60 BPM must then be left out, or it would retime that part.
TEST(SmfBlend, BeforeTheSongEndKeepsTheTempoMapAndAppendsAtTheNowPosition) {
  TestPlugin t;
  t.Init();
  AppendEvent(t.p.store, 0, Ev(0, 0, 0x90, 60, 100));
  AppendEvent(t.p.store, 0, Ev(88200, 1920, 0x80, 60, 64));
  t.p.store.currentRow = 0;
  t.p.host.nowPosition = 44100;  // tick 960 at 120 BPM
  Bytes f = Header(1, 2, 480);
  Chunk(f, {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x06, 0x01, 'B', 0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0x93, 0x40, 0x50, 0x60, 0x83, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  ASSERT_EQ(BlendMidiBytes(t.p, f.data(), f.size()), SessionLoadResult::kOk);
  EXPECT_EQ(TempoEntryCount(t.p.time.map), 1u);
  EXPECT_EQ(t.p.time.map.rows[0].tempo, 120.0);
  // The first chunk lands on row 0's track whatever it holds; the second on
  // the next row whose track is empty.
  EXPECT_EQ(t.p.store.tracks[0].count, 2u);
  ASSERT_EQ(t.p.store.tracks[1].count, 2u);
  // File tick 0 lands on the now position, and the events keep their distance from there: the
  // note-off's delta 0x60 puts it 96 ticks later.
  EXPECT_EQ(t.p.store.tracks[1].events[0].tick, 960u);
  EXPECT_EQ(t.p.store.tracks[1].events[0].sample, 44100u);
  EXPECT_EQ(t.p.store.tracks[1].events[1].tick, 960u + 96);
  EXPECT_EQ(t.p.store.settings.channel[1], 3);
  ASSERT_EQ(t.p.store.markers.count, 1u);
  EXPECT_EQ(t.p.store.markers.items[0].tick, 960u);
}

// The last event is at tick 480 and the now position at 1920, so nothing of the song follows the
// insertion point and the file's tempo may be taken over.
TEST(SmfBlend, AtTheSongEndAppendsTheFileTempoShifted) {
  TestPlugin t;
  t.Init();
  AppendEvent(t.p.store, 0, Ev(0, 0, 0x90, 60, 100));
  AppendEvent(t.p.store, 0, Ev(22050, 480, 0x80, 60, 64));
  t.p.store.currentRow = 0;
  t.p.host.nowPosition = 88200;  // bar 2 at 120 BPM 4/4: tick 1920
  Bytes f = Header(1, 1, 480);
  Chunk(f, {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  ASSERT_EQ(BlendMidiBytes(t.p, f.data(), f.size()), SessionLoadResult::kOk);
  ASSERT_EQ(TempoEntryCount(t.p.time.map), 2u);
  // The file's tempo at tick 0 moves by the now position to tick 1920, and the song's own row at
  // tick 0 stays in front of it.
  EXPECT_EQ(t.p.time.map.rows[1].startTick, 1920u);
  EXPECT_EQ(t.p.time.map.rows[1].tempo, 60.0);
}

// A blended format 0 file goes to the current row plus the channel nibble: 120 + 7 = 127 is the
// last row, and 120 + 8 = 128 has no track.
TEST(SmfBlend, Format0FromRow120StopsAtChannelNibble8) {
  TestPlugin t;
  t.Init();
  t.p.store.currentRow = 120;
  Bytes f = Header(0, 1, 480);
  Chunk(f, {0x00, 0x90, 0x3C, 0x64, 0x10, 0x80, 0x3C, 0x40,   // row 120
            0x00, 0x97, 0x3C, 0x64,                            // row 127
            0x00, 0x98, 0x3C, 0x64,                            // row 128: the blend ends here
            0x00, 0x91, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00});
  ASSERT_EQ(BlendMidiBytes(t.p, f.data(), f.size()), SessionLoadResult::kOk);
  EXPECT_EQ(t.p.store.tracks[120].count, 2u);
  EXPECT_EQ(t.p.store.tracks[127].count, 1u);
  // The message for row 121 comes after the one that ended the blend, so it is not stored although
  // its row exists. What was blended before stays, and the result is still kOk.
  EXPECT_EQ(t.p.store.tracks[121].count, 0u);
  EXPECT_TRUE(t.p.host.sessionPresent);
}

// Reads a big-endian chunk length; at + 3 must lie inside the bytes. The first byte is widened to
// unsigned before the shift by 24, which could otherwise reach the sign bit of an int.
uint32_t Be32(const Bytes& b, size_t at) {
  return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

TEST(SmfExport, EmptySessionIsAConductorWithTempoMeterAndEnd) {
  TestPlugin t;
  t.Init();
  Bytes out;
  ASSERT_EQ(EncodeMidiFile(t.p, out), MidiExportResult::kOk);
  // The division 01 E0 is 480, and the chunk length 19 is 7 bytes of tempo, 8 of meter and 4 of
  // End of Track.
  const Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 19,
                          0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
                          0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(out, expected);
}

TEST(SmfExport, TrackHeadsChannelVelocityScaleAndStoreOrder) {
  TestPlugin t;
  t.Init();
  TrackSettings& s = t.p.store.settings;
  // Track 10 is filled before track 3, so the export must follow the store order and not the order
  // of filling.
  AppendEvent(t.p.store, 10, Ev(0, 0, 0x90, 60, 1));
  AppendEvent(t.p.store, 3, Ev(0, 0, 0x90, 60, 100));
  AppendEvent(t.p.store, 3, Ev(10, 1, 0xF0, 1, 2));  // a system status is never written
  s.channel[3] = 2;
  s.bank[3] = 130;
  s.program[3] = 7;
  s.volume[3] = 99;
  s.velocityScale[3] = 127;   // 200 % of 100 -> 127
  // A scaled velocity must not drop to 0, because a note-on with velocity 0 reads as a note-off.
  s.velocityScale[10] = 32;   // 50 % of 1 -> 0 -> 1
  s.outputPort[10] = 4;
  SetText(s.name[3], 64, "Keys");
  Bytes out;
  ASSERT_EQ(EncodeMidiFile(t.p, out), MidiExportResult::kOk);
  EXPECT_EQ(out[11], 3);  // conductor + tracks 3 and 10
  // Skips the conductor: 14 header bytes, 8 bytes of chunk header, then the length stored at
  // offset 18.
  size_t at = 22 + Be32(out, 18);
  ASSERT_EQ(std::string(out.begin() + at, out.begin() + at + 4), "MTrk");
  const Bytes track3(out.begin() + at + 8, out.begin() + at + 8 + Be32(out, at + 4));
  // The head comes in a fixed order: name, instrument name (written even when empty), port,
  // channel prefix, bank, program, volume. Bank 130 splits into 1 and 2, and the stored 0x90 goes
  // out as 0x92 because the track's channel is 2.
  const Bytes expected3 = {0x00, 0xFF, 0x03, 0x04, 'K', 'e', 'y', 's', 0x00, 0xFF, 0x04, 0x00,
                           0x00, 0xFF, 0x21, 0x01, 0x00, 0x00, 0xFF, 0x20, 0x01, 0x02,
                           0x00, 0xB2, 0x00, 0x01, 0x00, 0xB2, 0x20, 0x02, 0x00, 0xC2, 0x07, 0x00, 0xB2, 0x07, 0x63,
                           0x00, 0x92, 0x3C, 0x7F, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(track3, expected3);
  at += 8 + track3.size();
  // Takes everything up to the end of the file, so stray bytes after the last chunk would fail the
  // comparison too.
  const Bytes track10(out.begin() + at + 8, out.end());
  // No channel: events as stored, no bank, program or volume.
  const Bytes expected10 = {0x00, 0xFF, 0x04, 0x00, 0x00, 0xFF, 0x21, 0x01, 0x04,
                            0x00, 0x90, 0x3C, 0x01, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(track10, expected10);
}

TEST(SmfExport, MarkerAtATempoChangeFollowsItAndMeterOnlyEntryWritesNoTempo) {
  TestPlugin t;
  t.Init();
  TimeState& ts = t.p.time;
  // Row 1 changes only the meter and row 2 only the tempo, so each must write one kind of event
  // and not the other.
  ts.map.rows[1] = ts.map.rows[0];
  ts.map.rows[1].startTick = 1920;
  ts.map.rows[1].numerator = 3;
  ts.map.rows[2] = ts.map.rows[0];
  ts.map.rows[2].startTick = 3360;
  ts.map.rows[2].numerator = 3;
  ts.map.rows[2].tempo = 90.0;
  TerminateTempoMap(ts.map, 3);
  // Only start ticks were set by hand; the rest of the timing is rebuilt from them before the
  // marker is added.
  RebuildFromTicks(ts, 480);
  AddMarker(t.p, 0, 3360, "M");
  Bytes out;
  ASSERT_EQ(EncodeMidiFile(t.p, out), MidiExportResult::kOk);
  const Bytes conductor(out.begin() + 22, out.begin() + 22 + Be32(out, 18));
  // The last delta is 3360 - 1920 = 1440, written as 8B 20 (11 * 128 + 32). 60000000 / 90 is
  // 666666.67 and is cut to 666666, 0A 2C 2A.
  const Bytes expected = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
                          0x8F, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,            // 1920: meter only
                          0x8B, 0x20, 0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2A,                 // 3360: 666666 us
                          0x00, 0xFF, 0x06, 0x01, 'M', 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(conductor, expected);
}

// Uses ports, banks, programs and volumes that differ between the two tracks, so settings that end
// up on the wrong track are noticed.
TEST(SmfRoundTrip, ExportThenImportKeepsWhatTheFormatCarries) {
  TestPlugin a;
  a.Init();
  TrackSettings& s = a.p.store.settings;
  for (int32_t tr : {0, 1}) {
    s.channel[tr] = tr == 0 ? 0 : 9;
    s.outputPort[tr] = 5 + tr;
    s.bank[tr] = 200 + tr;
    s.program[tr] = 10 + tr;
    s.volume[tr] = 80 + tr;
    SetText(s.name[tr], 64, tr == 0 ? "Piano" : "Drums");
    SetText(s.instrumentName[tr], 128, "Dev: Patch");
    // The notes are 60 to 67, one after the other and closed before the next begins, so the note
    // repair after the import has nothing to change and the counts can match.
    for (uint32_t k = 0; k < 8; ++k) {
      const uint32_t tick = k * 240;
      AppendEvent(a.p.store, tr, Ev(0, tick, 0x90, 60 + k, 100));
      AppendEvent(a.p.store, tr, Ev(0, tick + 120, 0x80, 60 + k, 64));
      // The pitch bend shares its tick with the note-off, so the comparison also checks that
      // events on one tick keep their order.
      AppendEvent(a.p.store, tr, Ev(0, tick + 120, 0xE0, k, 64));
    }
  }
  AddMarker(a.p, 0, 960, "Chorus");
  // The events were added with sample 0. Their samples must be derived from the ticks before they
  // can be compared with the imported ones.
  RebuildAndRefresh(a.p);
  Bytes out;
  ASSERT_EQ(EncodeMidiFile(a.p, out), MidiExportResult::kOk);
  Imported b(out);
  ASSERT_EQ(b.result, SessionLoadResult::kOk);
  for (int32_t tr : {0, 1}) {
    SCOPED_TRACE(tr);
    EXPECT_EQ(b.Set().channel[tr], s.channel[tr]);
    EXPECT_EQ(b.Set().outputPort[tr], s.outputPort[tr]);
    EXPECT_EQ(b.Set().bank[tr], s.bank[tr]);
    EXPECT_EQ(b.Set().program[tr], s.program[tr]);
    EXPECT_EQ(b.Set().volume[tr], s.volume[tr]);
    EXPECT_STREQ(b.Set().name[tr], s.name[tr]);
    EXPECT_STREQ(b.Set().instrumentName[tr], "Dev: Patch");
    ASSERT_EQ(b.Track(tr).count, a.p.store.tracks[tr].count);
    for (uint32_t k = 0; k < b.Track(tr).count; ++k) {
      const SeqEvent& x = a.p.store.tracks[tr].events[k];
      const SeqEvent& y = b.Track(tr).events[k];
      EXPECT_EQ(x.tick, y.tick);
      EXPECT_EQ(x.sample, y.sample);
      EXPECT_EQ(x.status, y.status);
      EXPECT_EQ(x.data1, y.data1);
      EXPECT_EQ(x.data2, y.data2);
    }
  }
  ASSERT_EQ(b.t.p.store.markers.count, 1u);
  EXPECT_STREQ(b.t.p.store.markers.items[0].text, "Chorus");
}

TEST(SmfFormat, VlqReaderAndWriter) {
  struct Case {
    uint32_t value;
    Bytes bytes;
  };
  // The values sit at the points where the length changes: 0x7F is the last with one byte, 0x80
  // the first with two, 0x3FFF the last with two, 0x200000 the first with four and 0x0FFFFFFF the
  // largest.
  const Case cases[] = {{0, {0x00}}, {0x7F, {0x7F}}, {0x80, {0x81, 0x00}}, {0x3FFF, {0xFF, 0x7F}},
                        {0x200000, {0x81, 0x80, 0x80, 0x00}}, {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(WriteVlq(out, c.value), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(out, c.bytes);
    size_t pos = 0;
    uint32_t v = 0;
    ASSERT_TRUE(ReadVlq(c.bytes.data(), c.bytes.size(), pos, v));
    EXPECT_EQ(v, c.value);
    // The reader must leave the position just behind the number, since parsing continues from
    // there.
    EXPECT_EQ(pos, c.bytes.size());
  }
  const Bytes endless = {0x80, 0x80, 0x80, 0x80, 0x00};
  size_t pos = 0;
  uint32_t v = 0;
  // The fifth byte would end the number, but four bytes is the limit.
  EXPECT_FALSE(ReadVlq(endless.data(), endless.size(), pos, v));
  pos = 0;
  // Here the input ends while the continuation bit still promises another byte.
  EXPECT_FALSE(ReadVlq(endless.data(), 2, pos, v));
}

}  // namespace

namespace {

TEST(SmfImport, NotePairsAreRepairedAfterTheImport) {
  // Note 60 struck at 0 and again at 480 with one note-off at 960, and a
  // stray note-off of note 62: the first note ends one sample before the
  // re-strike; that closing swallows the one note-off, so the second note
  // stays open; the stray note-off goes.
  Bytes f = Header(1, 2, 480);
  Chunk(f, {0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x3C, 0x50, 0x00, 0x80, 0x3E, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40,
            0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  const EventArray& a = i.Track(0);
  // Four note messages go in and three come out: one note-off is added, and both note-offs from
  // the file are gone.
  ASSERT_EQ(a.count, 3u);
  EXPECT_EQ(a.events[0].status, 0x90);
  EXPECT_EQ(a.events[1].status, 0x80);
  // The re-strike is at tick 480, sample 22050, so the added note-off is at 22049. The first note
  // is then over before the same key sounds again.
  EXPECT_EQ(a.events[1].sample, 22050u - 1);
  EXPECT_EQ(a.events[1].data1, 60);
  EXPECT_EQ(a.events[1].data2, 64);
  EXPECT_EQ(a.events[2].status, 0x90);
  EXPECT_EQ(a.events[2].sample, 22050u);
}

TEST(SmfBlend, BlendedEventsBeforeLaterOnesAreSortedIn) {
  TestPlugin t;
  t.Init();
  // Lies after both file events, which are blended in at ticks 0 and 96 on the same track.
  AppendEvent(t.p.store, 0, Ev(88200, 1920, 0xB0, 1, 1));
  RebuildAndRefresh(t.p);
  t.p.store.currentRow = 0;
  t.p.host.nowPosition = 0;
  Bytes f = Header(1, 1, 480);
  Chunk(f, {0x00, 0xB0, 0x02, 0x02, 0x60, 0xB0, 0x03, 0x03, 0x00, 0xFF, 0x2F, 0x00});
  ASSERT_EQ(BlendMidiBytes(t.p, f.data(), f.size()), SessionLoadResult::kOk);
  const EventArray& a = t.p.store.tracks[0];
  ASSERT_EQ(a.count, 3u);
  // The controller numbers 2, 3, 1 identify the events: the two new ones come first although they
  // were added to a track that already held the later one.
  EXPECT_EQ(a.events[0].data1, 2);
  EXPECT_EQ(a.events[1].data1, 3);
  EXPECT_EQ(a.events[2].data1, 1);
  // The event that was there before moves back in the list but keeps its time.
  EXPECT_EQ(a.events[2].sample, 88200u);
}

}  // namespace
