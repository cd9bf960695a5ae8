// MIDI files as users have them: resolutions outside the session's list,
// tracks on several channels, notes in the first chunk, tempo changes in any
// chunk, volumes set by one track for a channel, time in frames, text
// events beside track names. Each file is written here byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/midi_import.h"
#include "files/smf_format.h"
#include "files_test_util.h"
#include "smf_test_util.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

constexpr uint8_t kEnd[] = {0x00, 0xFF, 0x2F, 0x00};

void AppendEnd(SmfBytes& events) { events.insert(events.end(), std::begin(kEnd), std::end(kEnd)); }

// The note-ons of a track: (tick, note).
std::vector<std::pair<uint32_t, uint8_t>> NoteOns(const EventArray& a) {
  std::vector<std::pair<uint32_t, uint8_t>> v;
  for (uint32_t i = 0; i < a.count; ++i)
    if (a.events[i].status == 0x90) v.emplace_back(a.events[i].tick, a.events[i].data1);
  return v;
}

TEST(SmfUsersFiles, ResolutionOutsideTheListDoesNotDrift) {
  // Division 89: the host's 480 stays. Two tracks play a chord at quarter 10
  // (file tick 890). Track A gets there through 890 deltas of 1 (a
  // controller each, running status), track B in one delta. 890 * 480 / 89
  // = 4800 exactly, so both chord notes lie at tick 4800 = 5 s = 220500
  // samples. Converted delta by delta, A's 890 deltas of 1 gave 890 * 5 =
  // 4450 ticks: 0.36 s early.
  SmfBytes f = Header(1, 3, 89);
  Chunk(f, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});  // 120 BPM
  SmfBytes a = {0x00, 0xB0, 0x01, 0x00};  // modulation 0 at tick 0 on channel 1
  for (int k = 0; k < 890; ++k) a.insert(a.end(), {0x01, 0x01, 0x00});  // delta 1, running status B0 01 00
  a.insert(a.end(), {0x00, 0x90, 0x3C, 0x64,          // note-on 60 at file tick 890
                     0x59, 0x80, 0x3C, 0x40});        // note-off 89 ticks (one quarter) later
  AppendEnd(a);
  Chunk(f, a);
  Chunk(f, {0x86, 0x7A, 0x91, 0x40, 0x64,             // delta 890 (0x86 0x7A): note-on 64, channel 2
            0x59, 0x81, 0x40, 0x40,                   // off a quarter later
            0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  ASSERT_EQ(i.t.p.time.base.ticksPerQuarter, 480u);
  const auto chordA = NoteOns(i.Track(0));
  const auto chordB = NoteOns(i.Track(1));
  ASSERT_EQ(chordA.size(), 1u);
  ASSERT_EQ(chordB.size(), 1u);
  EXPECT_EQ(chordA[0].first, 4800u);
  EXPECT_EQ(chordB[0].first, 4800u);
  // The first controller delta: file tick 1 -> 5.39 -> 5.
  EXPECT_EQ(i.Track(0).events[1].tick, 5u);
  // Together in time, to the sample.
  const EventArray& ta = i.Track(0);
  const EventArray& tb = i.Track(1);
  EXPECT_EQ(ta.events[ta.count - 2].sample, 220500u);
  EXPECT_EQ(tb.events[0].sample, 220500u);
}

TEST(SmfUsersFiles, ListedResolutionsImportAndBlendTickForTickAsBefore) {
  // At every listed division the file's ticks are the session's ticks, as
  // they always were (the samples follow from the ticks). A blend into a session of 960 ticks scales by 960 / division,
  // which is exact for every division that divides 960.
  const uint16_t listed[] = {48, 72, 96, 120, 144, 192, 240, 384, 480, 768, 960};
  for (uint16_t division : listed) {
    SCOPED_TRACE(division);
    const uint32_t third = division / 3u;
    SmfBytes f = Header(0, 1, division);
    std::vector<uint8_t> e = {0x00, 0x90, 0x3C, 0x64,                        // on at 0
                              0x01, 0x80, 0x3C, 0x40};                       // off at 1
    // delta = third, then a full quarter minus the third and one more tick
    const uint32_t d2 = third, d3 = division - third - 1u + 7u * division + 5u;
    auto vlq = [&](uint32_t v) {
      std::vector<uint8_t> out;
      WriteVlq(out, v);
      e.insert(e.end(), out.begin(), out.end());
    };
    vlq(d2);
    e.insert(e.end(), {0x90, 0x3E, 0x64});
    vlq(d3);
    e.insert(e.end(), {0x80, 0x3E, 0x40});
    AppendEnd(e);
    Chunk(f, e);
    const uint32_t ticks[4] = {0, 1, 1 + third, 8u * division + 5u};

    Imported i(f);
    ASSERT_EQ(i.result, SessionLoadResult::kOk);
    EXPECT_EQ(i.t.p.time.base.ticksPerQuarter, division);
    const EventArray& a = i.Track(0);
    ASSERT_EQ(a.count, 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.events[k].tick, ticks[k]) << k;

    if (960 % division != 0) continue;
    TestPlugin b;
    b.record().hostPpqTimes10 = 9600;
    b.Init();
    b.p.time.base.ticksPerQuarter = 960;
    RebuildAndRefresh(b.p);
    b.p.store.currentRow = 0;
    ASSERT_EQ(BlendMidiBytes(b.p, f.data(), f.size()), SessionLoadResult::kOk);
    const EventArray& blended = b.p.store.tracks[0];
    ASSERT_EQ(blended.count, 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(blended.events[k].tick, ticks[k] * (960u / division)) << k;
  }
}

TEST(SmfUsersFiles, EveryChannelOfAChunkGetsATrackOfItsOwn) {
  // One chunk "Band" plays channels 1, 10 and 3 (in that order of first
  // appearance); a second chunk plays channel 5. Channel 1 keeps the
  // chunk's track 0; 3 and 10 follow in channel order (tracks 1 and 2),
  // named after the chunk; the next chunk takes track 3.
  SmfBytes f = Header(1, 3, 480);
  Chunk(f, {0x00, 0xFF, 0x2F, 0x00});                       // conductor
  Chunk(f, {0x00, 0xFF, 0x03, 0x04, 'B', 'a', 'n', 'd',     // name "Band"
            0x00, 0xFF, 0x21, 0x01, 0x02,                   // port 2
            0x00, 0xC2, 0x30,                               // program 48 on channel 3 at 0: a setting
            0x00, 0x90, 0x3C, 0x64,                         // channel 1 note-on 60
            0x00, 0x99, 0x24, 0x70,                         // channel 10 note-on 36
            0x00, 0x92, 0x43, 0x50,                         // channel 3 note-on 67
            0x83, 0x60, 0x80, 0x3C, 0x40,                   // 480: offs
            0x00, 0x89, 0x24, 0x40,
            0x00, 0x82, 0x43, 0x40,
            0x00, 0xE2, 0x00, 0x50,                         // channel 3 pitch bend
            0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0x94, 0x30, 0x64, 0x60, 0x84, 0x30, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  const int32_t channels[4] = {0, 2, 9, 4};
  const uint32_t counts[4] = {2, 3, 2, 2};
  const char* names[4] = {"Band", "Band", "Band", ""};
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(i.Set().channel[t], channels[t]);
    EXPECT_EQ(i.Track(t).count, counts[t]);
    EXPECT_STREQ(i.Set().name[t], names[t]);
  }
  EXPECT_EQ(i.Set().outputPort[1], 2);
  EXPECT_EQ(i.Set().outputPort[2], 2);
  EXPECT_EQ(i.Set().program[1], 48);  // channel 3's program went with channel 3
  EXPECT_EQ(i.Set().program[0], kNoProgram);
  const auto drums = NoteOns(i.Track(2));
  ASSERT_EQ(drums.size(), 1u);
  EXPECT_EQ(drums[0].second, 36);
  EXPECT_EQ(i.Track(4).count, 0u);
}

TEST(SmfUsersFiles, NoRoomForAChannelsTrackImportsNothing) {
  // 127 empty chunks take tracks 0-126; the last chunk plays channels 1 and
  // 2 and would need tracks 127 and 128. Nothing is imported, the message
  // says there is no room, and the session is as it was.
  SmfBytes f = Header(1, 129, 480);
  Chunk(f, {0x00, 0xFF, 0x2F, 0x00});
  for (int k = 0; k < 127; ++k) Chunk(f, {0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0x90, 0x3C, 0x64, 0x00, 0x91, 0x3E, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0x81, 0x3E, 0x40,
            0x00, 0xFF, 0x2F, 0x00});
  TestPlugin t;
  t.Init();
  AppendEvent(t.p.store, 7, Ev(0, 0, 0x90, 50, 90));
  TempFolder folder;
  const std::string path = folder / "wide.mid";
  WriteAll(path, f);
  EXPECT_EQ(ImportMidiPath(t.p, path, false), 1);
  ASSERT_FALSE(t.host.boxes.empty());
  EXPECT_EQ(t.host.boxes.back().text, kAllocationTroubleText);
  EXPECT_EQ(t.p.store.tracks[7].count, 1u);
  EXPECT_EQ(t.p.store.tracks[127].count, 0u);
}

TEST(SmfUsersFiles, NotesOfTheFirstChunkAreImported) {
  struct Case {
    const char* name;
    uint16_t chunks;
    uint32_t track0Notes;
    uint32_t track1Notes;
  };
  // Chunk 0: 100 BPM, a marker and one note; an optional chunk 1 with one
  // note. The first chunk's notes take track 0, the next chunk track 1; the
  // chunk still gives the tempo map and the marker.
  for (const Case& c : {Case{"one chunk", 1, 1, 0}, Case{"two chunks", 2, 1, 1}}) {
    SCOPED_TRACE(c.name);
    SmfBytes f = Header(1, c.chunks, 480);
    Chunk(f, {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,     // 600000 us: 100 BPM
              0x00, 0xFF, 0x06, 0x01, 'A',                  // marker "A"
              0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x40,
              0x00, 0xFF, 0x2F, 0x00});
    if (c.chunks == 2) Chunk(f, {0x00, 0x91, 0x40, 0x64, 0x60, 0x81, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    Imported i(f);
    ASSERT_EQ(i.result, SessionLoadResult::kOk);
    EXPECT_EQ(NoteOns(i.Track(0)).size(), c.track0Notes);
    EXPECT_EQ(NoteOns(i.Track(1)).size(), c.track1Notes);
    EXPECT_EQ(i.Set().channel[0], 0);
    EXPECT_EQ(i.t.p.time.map.rows[0].tempo, 100.0);
    EXPECT_EQ(i.t.p.store.markers.count, 1u);
    // 480 ticks at 100 BPM: 0.6 s = 26460 samples.
    EXPECT_EQ(i.Track(0).events[1].sample, 26460u);
  }
}

TEST(SmfUsersFiles, TempoInALaterChunkIsMergedIntoTheMap) {
  // The conductor changes the meter to 3/4 at bar 5 (tick 4 * 1920 =
  // 7680); track 1 sets 100 BPM at tick 0. The map: 100 BPM in 4/4 from 0,
  // then 100 BPM in 3/4 from 7680. Read chunk by chunk, the tempo lay
  // before the entry at 7680 and was dropped (the file played at 120).
  SmfBytes f = Header(1, 2, 480);
  Chunk(f, {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,          // 4/4 at 0
            0xBC, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,    // delta 7680 (0xBC 0x00): 3/4
            0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,                // 100 BPM at 0
            0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x40,
            0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  const TempoMap& map = i.t.p.time.map;
  ASSERT_EQ(TempoEntryCount(map), 2u);
  EXPECT_EQ(map.rows[0].tempo, 100.0);
  EXPECT_EQ(map.rows[0].numerator, 4u);
  EXPECT_EQ(map.rows[1].startTick, 7680u);
  EXPECT_EQ(map.rows[1].tempo, 100.0);
  EXPECT_EQ(map.rows[1].numerator, 3u);
  EXPECT_EQ(i.Track(0).events[1].sample, 26460u);  // 480 ticks at 100 BPM
}

TEST(SmfUsersFiles, ATrackWithoutVolumeTakesTheVolumeTheFileSetOnItsChannel) {
  // Chunks 1 and 2 play channel 1; chunk 1 sets volume 80 at the start,
  // chunk 2 sets none: both tracks start at 80, so start of play does not
  // reset the channel to 100. Chunk 3 (channel 2, no volume) stays at 100,
  // chunk 4 (channel 3, volume 30 of its own) keeps its 30.
  SmfBytes f = Header(1, 5, 480);
  Chunk(f, {0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0xB0, 0x07, 0x50, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0x91, 0x40, 0x64, 0x60, 0x81, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0xB2, 0x07, 0x1E, 0x00, 0x92, 0x43, 0x64, 0x60, 0x82, 0x43, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  const int32_t volumes[4] = {80, 80, 100, 30};
  for (int t = 0; t < 4; ++t) EXPECT_EQ(i.Set().volume[t], volumes[t]) << t;
}

TEST(SmfUsersFiles, TimeInFramesIsPlacedAtItsRealTime) {
  // Division E7 28: 25 frames per second, 40 ticks per frame = 1000 ticks
  // per second. A note from 0 to 3000 (3 s), a tempo event (60 BPM) that
  // has no say over frame time. On the reset map (120 BPM, 480 ticks) 3 s
  // are 2880 ticks = 132300 samples; read as ticks per quarter the note
  // lasted 25 ms.
  SmfBytes f = Header(0, 1, 0xE728);
  Chunk(f, {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,           // 60 BPM: ignored
            0x00, 0x90, 0x3C, 0x64,
            0x97, 0x38, 0x80, 0x3C, 0x40,                      // delta 3000 (0x97 0x38)
            0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  EXPECT_EQ(i.t.p.time.base.ticksPerQuarter, 480u);
  EXPECT_EQ(i.t.p.time.map.rows[0].tempo, 120.0);
  EXPECT_EQ(TempoEntryCount(i.t.p.time.map), 1u);
  ASSERT_EQ(i.Track(0).count, 2u);
  EXPECT_EQ(i.Track(0).events[1].tick, 2880u);
  EXPECT_EQ(i.Track(0).events[1].sample, 132300u);

  // 29.97 frames (E3), 80 ticks per frame: 30000 / 1001 * 80 ticks per
  // second; 2398 ticks are 1.0000083 s, 960.008 -> 960 ticks.
  SmfBytes g = Header(0, 1, 0xE350);
  Chunk(g, {0x00, 0x90, 0x3C, 0x64, 0x92, 0x5E, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});  // delta 2398
  Imported j(g);
  ASSERT_EQ(j.result, SessionLoadResult::kOk);
  EXPECT_EQ(j.Track(0).events[1].tick, 960u);

  // A frame rate none of the four (-20 = EC), and any frame file blended,
  // are refused with the format message rather than placed wrongly.
  SmfBytes bad = Header(0, 1, 0xEC28);
  Chunk(bad, {0x00, 0xFF, 0x2F, 0x00});
  Imported k(bad);
  EXPECT_EQ(k.result, SessionLoadResult::kFormat);
  TestPlugin b;
  b.Init();
  EXPECT_EQ(BlendMidiBytes(b.p, f.data(), f.size()), SessionLoadResult::kFormat);
  EXPECT_EQ(b.p.store.tracks[0].count, 0u);
}

TEST(SmfUsersFiles, TextEventsNameATrackOnlyWithoutATrackName) {
  SmfBytes f = Header(1, 3, 480);
  Chunk(f, {0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0xFF, 0x03, 0x05, 'P', 'i', 'a', 'n', 'o',      // track name
            0x00, 0xFF, 0x01, 0x02, 'm', 'f',                     // a text: a dynamic, not a name
            0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0xFF, 0x01, 0x07, 'S', 't', 'r', 'i', 'n', 'g', 's',  // only a text: it names the track
            0x00, 0x91, 0x3C, 0x64, 0x60, 0x81, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  Imported i(f);
  ASSERT_EQ(i.result, SessionLoadResult::kOk);
  EXPECT_STREQ(i.Set().name[0], "Piano");
  EXPECT_STREQ(i.Set().name[1], "Strings");
}

TEST(SmfUsersFiles, AnAllocationFailureWhileStagingLeavesTheSession) {
  // Division 1000 is no session resolution, so the import asks the host for
  // its time base while it stages; the host's answer fails to allocate.
  SmfBytes f = Header(1, 2, 1000);
  Chunk(f, {0x00, 0xFF, 0x2F, 0x00});
  Chunk(f, {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  TempFolder folder;
  const std::string path = folder / "song.mid";
  WriteAll(path, f);
  TestPlugin t;
  t.Init();
  AppendEvent(t.p.store, 3, Ev(0, 0, 0x90, 50, 90));
  SetText(t.p.store.settings.name[3], 64, "Mine");
  t.host.answerService = [](FakeHost&, int32_t, int32_t) -> int32_t { throw std::bad_alloc(); };
  EXPECT_EQ(ImportMidiPath(t.p, path, false), 1);
  ASSERT_FALSE(t.host.boxes.empty());
  EXPECT_EQ(t.host.boxes.back().text, kAllocationTroubleText);
  EXPECT_EQ(t.p.store.tracks[3].count, 1u);
  EXPECT_STREQ(t.p.store.settings.name[3], "Mine");
  EXPECT_EQ(t.p.store.tracks[0].count, 0u);
  t.host.answerService = nullptr;
}

}  // namespace
