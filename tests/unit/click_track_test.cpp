// The click track over hand-computed maps. In the default map (120 BPM, 4/4,
// 480 ticks per quarter, 44100 Hz) a tick is 44100 * 60 / (120 * 480) =
// 45.9375 samples, a beat 480 ticks = 22050 samples.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/patch_commands.h"
#include "patches/patch_database.h"
#include "patches_test_files.h"
#include "timebase/click_track.h"
#include "timebase/tempo_commands.h"
#include "timebase/tempo_refresh.h"
#include "timebase_test_util.h"
#include "engine_test_util.h"
#include "ui/multitrack_input.h"
#include "ui/step_map_model.h"

namespace {

struct Click {
  uint32_t onSample, onTick, offSample, offTick;
  uint8_t note, velocity;
};
bool operator==(const Click& a, const Click& b) {
  return a.onSample == b.onSample && a.onTick == b.onTick && a.offSample == b.offSample && a.offTick == b.offTick &&
         a.note == b.note && a.velocity == b.velocity;
}
std::ostream& operator<<(std::ostream& os, const Click& c) {
  return os << "{on " << c.onSample << "/" << c.onTick << ", off " << c.offSample << "/" << c.offTick << ", "
            << int(c.note) << "@" << int(c.velocity) << "}";
}

// A = accent (64 at 120), N = normal (63 at 100) with the load defaults.
Click A(uint32_t s, uint32_t t, uint32_t s2, uint32_t t2) { return {s, t, s2, t2, 64, 120}; }
Click N(uint32_t s, uint32_t t, uint32_t s2, uint32_t t2) { return {s, t, s2, t2, 63, 100}; }

struct ClickFixture : ::testing::Test {
  FolderPlugin f;
  Plugin& p = f.p;

  void SetUp() override {
    for (int32_t r = 0; r < kTrackCount; ++r) p.store.rowOrder[r] = r;
    p.store.currentRow = 3;  // track 3
    p.patches.click.device = kNoPatchDevice;
    p.patches.click.port = 1;
    p.patches.click.channel = 9;
  }

  // The track's events read as note-on / note-off pairs (they alternate).
  std::vector<Click> Clicks(int32_t track) const {
    const EventArray& a = p.store.tracks[track];
    std::vector<Click> out;
    for (uint32_t i = 0; i + 1 < a.count; i += 2) {
      const SeqEvent& on = a.events[i];
      const SeqEvent& off = a.events[i + 1];
      EXPECT_EQ(on.status, 0x90);
      EXPECT_EQ(off.status, 0x80);
      EXPECT_EQ(on.data1, off.data1);
      EXPECT_EQ(on.data2, off.data2);
      out.push_back({on.sample, on.tick, off.sample, off.tick, on.data1, on.data2});
    }
    EXPECT_EQ(a.count % 2, 0u);
    EXPECT_TRUE(IsEndMarker(a.events[a.count]));
    return out;
  }
};

TEST_F(ClickFixture, CreateWritesOneClickPerBeatInTheDefaultMap) {
  p.host.nowPosition = 88200;  // measure 2, beat 0
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  // Beat k: tick 480k, sample 22050k; note-off 240 ticks = 11025 samples later.
  EXPECT_EQ(Clicks(3), (std::vector<Click>{A(0, 0, 11025, 240), N(22050, 480, 33075, 720), N(44100, 960, 55125, 1200),
                                           N(66150, 1440, 77175, 1680), A(88200, 1920, 99225, 2160)}));
  EXPECT_EQ(p.view.clickTrack, 3);
  EXPECT_STREQ(p.store.settings.name[3], "Click / Conductor");
  // Device -1: the stored port and channel.
  EXPECT_EQ(p.store.settings.outputPort[3], 1);
  EXPECT_EQ(p.store.settings.channel[3], 9);
  EXPECT_TRUE(p.host.sessionPresent);
  EXPECT_TRUE(f.host.boxes.empty());
}

TEST_F(ClickFixture, TempoAndMeterChangeMoveTheBeatsAndTheAccents) {
  // Rows: 120 BPM 4/4 from tick 0; 60 BPM 3/4 from tick 1920 (sample
  // 1920 * 45.9375 = 88200). At 60 BPM a tick is 91.875 samples, a beat
  // 480 ticks = 44100 samples, half a beat 22050. Measure 1 starts at 88200,
  // measure 2 three beats later at 88200 + 132300 = 220500.
  WriteMap(p.time, {{120.0, 4, 4, 0}, {60.0, 3, 4, 1920}});
  p.host.nowPosition = 264600;  // 220500 + 44100: beat 1 of measure 2
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  EXPECT_EQ(Clicks(3), (std::vector<Click>{
                           A(0, 0, 11025, 240), N(22050, 480, 33075, 720), N(44100, 960, 55125, 1200),
                           N(66150, 1440, 77175, 1680), A(88200, 1920, 110250, 2160), N(132300, 2400, 154350, 2640),
                           N(176400, 2880, 198450, 3120), A(220500, 3360, 242550, 3600),
                           N(264600, 3840, 286650, 4080)}));
}

TEST_F(ClickFixture, SixEightClicksOnEveryEighth) {
  // 6/8: a beat is 480 * 4 / 8 = 240 ticks = 11025 samples; half a beat is
  // 120 ticks = 5512.5 samples, so the note-off lies on the first sample
  // whose tick reaches 120: 5513 (5512 / 45.9375 = 119.99).
  WriteMap(p.time, {{120.0, 6, 8, 0}});
  p.host.nowPosition = 66150;  // 6 beats: measure 1
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  std::vector<Click> expected;
  for (uint32_t k = 0; k < 7; ++k) {
    const Click c{11025 * k, 240 * k, 11025 * k + 5513, 240 * k + 120, 0, 0};
    expected.push_back(k % 6 == 0 ? A(c.onSample, c.onTick, c.offSample, c.offTick)
                                  : N(c.onSample, c.onTick, c.offSample, c.offTick));
  }
  EXPECT_EQ(Clicks(3), expected);
}

TEST_F(ClickFixture, SequenceStartOffsetShiftsSamplesAndTicks) {
  // The sequence starts at host sample 22050: the map's sample 0 and tick 0
  // lie there. The end is the host's now position, so the beat at host
  // 110250 (map sample 88200) is left out.
  p.host.sequenceStartOffset = 22050;
  p.host.nowPosition = 88200;
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  EXPECT_EQ(Clicks(3), (std::vector<Click>{A(22050, 0, 33075, 240), N(44100, 480, 55125, 720),
                                           N(66150, 960, 77175, 1200), N(88200, 1440, 99225, 1680)}));
  // A refresh of the ticks from the samples leaves them as they are.
  const std::vector<Click> written = Clicks(3);
  RefreshEventTicks(p, 3);
  EXPECT_EQ(Clicks(3), written);
}

TEST_F(ClickFixture, TempoCommandRebuildsToTheOldLength) {
  p.host.nowPosition = 88200;
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  // Built to 88200. At 60 BPM a beat is 44100 samples: beats at 0, 44100
  // and 88200 lie at or before it, 132300 does not. Half a beat (240 ticks)
  // is 22050 samples.
  ASSERT_EQ(SetDefaultTempo(p, 60.0), 0);
  EXPECT_EQ(Clicks(3), (std::vector<Click>{A(0, 0, 22050, 240), N(44100, 480, 66150, 720),
                                           N(88200, 960, 110250, 1200)}));
  EXPECT_EQ(p.view.clickTrack, 3);
  // Back to 120 BPM: the same five clicks as first written, not more.
  ASSERT_EQ(SetDefaultTempo(p, 120.0), 0);
  EXPECT_EQ(Clicks(3).size(), 5u);
}

TEST_F(ClickFixture, RebuildAfterAMeasureMapChangeKeepsTheLastSample) {
  // Ticks refreshed from samples (as the measure map does): the length is
  // the last event's sample, 99225, now at 60 BPM two clicks and the start
  // of a third at 88200.
  p.host.nowPosition = 88200;
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  WriteMap(p.time, {{60.0, 4, 4, 0}});
  RefreshEventTicks(p, 3);
  UpdateClickTrack(p);
  EXPECT_EQ(Clicks(3), (std::vector<Click>{A(0, 0, 22050, 240), N(44100, 480, 66150, 720),
                                           N(88200, 960, 110250, 1200)}));
}

TEST_F(ClickFixture, ExtendAndShrinkToNow) {
  p.host.nowPosition = 44100;
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  ASSERT_EQ(Clicks(3).size(), 3u);  // 0, 22050, 44100
  p.host.nowPosition = 132300;      // beat 6
  ASSERT_EQ(BuildClickTrack(p, kClickToNow), kClickDone);
  EXPECT_EQ(Clicks(3).size(), 7u);
  p.host.nowPosition = 22049;  // just before beat 1
  ASSERT_EQ(BuildClickTrack(p, kClickToNow), kClickDone);
  EXPECT_EQ(Clicks(3), (std::vector<Click>{A(0, 0, 11025, 240)}));
}

TEST_F(ClickFixture, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    uint32_t mode;
    bool eventOnTrack;
    ClickResult expected;
    const char* box;
  };
  const Case cases[] = {
      {"create on a track with events", kModeStopped, true, kClickTrackNotEmpty, "Current Track Is Not Empty!"},
      {"create while playing", 1, false, kClickNotStopped, nullptr},
      {"create in live mode", kModeLive, false, kClickNotStopped, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.store.tracks[3].count = 0;
    p.store.tracks[3].events[0] = kEndMarker;
    if (c.eventOnTrack) {
      ASSERT_EQ(AppendEvent(p.store, 3, SeqEvent{kEventKind, 500, 11, 0x90, 60, 90, 0}), 0);
    }
    f.host.boxes.clear();
    p.host.transportMode = c.mode;
    p.host.nowPosition = 88200;
    EXPECT_EQ(BuildClickTrack(p, kClickCreate), c.expected);
    EXPECT_EQ(p.view.clickTrack, -1);
    EXPECT_EQ(p.store.tracks[3].count, c.eventOnTrack ? 1u : 0u);
    if (c.box != nullptr) {
      ASSERT_EQ(f.host.boxes.size(), 1u);
      EXPECT_EQ(f.host.boxes[0].text, c.box);
      EXPECT_EQ(f.host.boxes[0].title, "WARNING!");
    } else {
      EXPECT_TRUE(f.host.boxes.empty());
    }
  }
  p.host.transportMode = kModeStopped;
  // Rebuild and extend with no click track do nothing.
  EXPECT_EQ(BuildClickTrack(p, kClickKeepLength), kClickNoTrack);
  EXPECT_EQ(BuildClickTrack(p, kClickToNow), kClickNoTrack);
}

TEST_F(ClickFixture, StoredDeviceTakesTheFirstFreePortAndChannel) {
  // Device 2 is set up on port 2 channels 5 and 6 and on port 4 channel 0;
  // track 10 already plays port 2 channel 5.
  p.patches.click = ClickDefaults{};
  p.patches.click.device = 2;
  p.patches.click.bank = 130;
  p.patches.click.program = 7;
  p.patches.instrumentSetup[2][5] = 2;
  p.patches.instrumentSetup[2][6] = 2;
  p.patches.instrumentSetup[4][0] = 2;
  p.store.settings.outputPort[10] = 2;
  p.store.settings.channel[10] = 5;
  // The click track's own old output does not count as taken.
  p.store.settings.outputPort[3] = 2;
  p.store.settings.channel[3] = 6;
  p.host.nowPosition = 0;
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  EXPECT_EQ(p.store.settings.outputPort[3], 2);
  EXPECT_EQ(p.store.settings.channel[3], 6);
  EXPECT_EQ(p.store.settings.bank[3], 130);
  EXPECT_EQ(p.store.settings.program[3], 7);
  EXPECT_TRUE(f.host.boxes.empty());
}

TEST_F(ClickFixture, StoredDeviceWithoutFreeChannelWarnsAndStillWrites) {
  p.patches.click = ClickDefaults{};
  p.patches.click.device = 2;  // set up nowhere
  p.store.settings.channel[3] = 4;
  p.store.settings.outputPort[3] = 7;
  p.host.nowPosition = 22050;
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].text, "No More Available Channels On The Selected Patch Device!");
  EXPECT_EQ(Clicks(3).size(), 2u);
  EXPECT_STREQ(p.store.settings.name[3], "Click / Conductor");
  EXPECT_EQ(p.store.settings.outputPort[3], 7);  // kept as it was
  EXPECT_EQ(p.store.settings.channel[3], 4);
}

TEST_F(ClickFixture, SavedSettingsShapeTheNextClickTrack) {
  p.host.nowPosition = 88200;
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  // The first two note-ons become 76/127 and 77/90.
  SeqEvent* e = p.store.tracks[3].events;
  e[0].data1 = 76;
  e[0].data2 = 127;
  e[2].data1 = 77;
  e[2].data2 = 90;
  p.store.settings.bank[3] = 5;
  p.store.settings.program[3] = 12;
  p.patches.instrumentSetup[1][9] = 0;
  p.patches.deviceCount = 1;
  std::strcpy(p.patches.devices[0].name, "Synth");
  ASSERT_EQ(SaveClickSettings(p), kClickDone);
  const ClickDefaults& d = p.patches.click;
  EXPECT_EQ(d.accentNote, 76u);
  EXPECT_EQ(d.accentVelocity, 127u);
  EXPECT_EQ(d.normalNote, 77u);
  EXPECT_EQ(d.normalVelocity, 90u);
  EXPECT_EQ(d.port, 1);
  EXPECT_EQ(d.channel, 9);
  EXPECT_EQ(d.device, 0);
  EXPECT_EQ(d.bank, 5);
  EXPECT_EQ(d.program, 12);
  // Written with the patch database and read back from its file.
  PatchDatabase read;
  ASSERT_EQ(ReadPchFile(PatchBinaryPath(p), read), PatchError::kNone);
  EXPECT_EQ(read.click.accentNote, 76u);
  EXPECT_EQ(read.click.normalVelocity, 90u);

  // Cleared, then made again on track 4 (its device 0 is on port 1 channel 9,
  // now free again): beats 0 and 1 use the saved notes.
  ASSERT_EQ(ClearClickTrack(p), kClickDone);
  EXPECT_EQ(p.view.clickTrack, -1);
  EXPECT_EQ(p.store.tracks[3].count, 0u);
  EXPECT_EQ(p.store.settings.channel[3], kNoChannel);
  EXPECT_EQ(p.store.settings.name[3][0], '\0');
  p.store.currentRow = 4;
  p.host.nowPosition = 22050;
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  EXPECT_EQ(Clicks(4), (std::vector<Click>{{0, 0, 11025, 240, 76, 127}, {22050, 480, 33075, 720, 77, 90}}));
  EXPECT_EQ(p.store.settings.outputPort[4], 1);
  EXPECT_EQ(p.store.settings.channel[4], 9);
}

TEST_F(ClickFixture, SaveNeedsTwoNoteOns) {
  p.host.nowPosition = 0;  // one click only
  ASSERT_EQ(BuildClickTrack(p, kClickCreate), kClickDone);
  const ClickDefaults before = p.patches.click;
  EXPECT_EQ(SaveClickSettings(p), kClickTooFewNotes);
  EXPECT_EQ(p.patches.click.accentNote, before.accentNote);
  EXPECT_EQ(p.patches.click.port, before.port);
}

TEST(ClickMenu, ItemsEnabledByTheClickTrackAndTheRow) {
  struct Case {
    const char* name;
    int32_t clickTrack, rowTrack;
    bool create, onRow;
  };
  const Case cases[] = {
      {"no click track", -1, 5, true, false},
      {"on the click track's row", 5, 5, false, true},
      {"on another row", 5, 6, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClickMenuEnables e = ClickMenuState(c.clickTrack, c.rowTrack);
    EXPECT_EQ(e.create, c.create);
    EXPECT_EQ(e.extendShrink, c.onRow);
    EXPECT_EQ(e.clear, c.onRow);
    EXPECT_EQ(e.save, c.onRow);
  }
}

}  // namespace

// The clicks are written a whole segment at a time; the same walk with the
// bar position worked out for every beat is what they must equal. Maps with
// fractional tempos (samples per tick with 53 significant bits), meters whose
// beats are odd or fractional tick counts, segments that start off the beat,
// other resolutions and rates, and a sequence start offset.
TEST_F(ClickFixture, SegmentWalkEqualsTheBeatByBeatWalk) {
  struct MapCase {
    const char* name;
    uint32_t rate, ppq, offset;
    std::vector<RowSpec> rows;
  };
  const std::vector<MapCase> cases = {
      {"default", 44100, 480, 0, {{120.0, 4, 4, 0}}},
      {"fractional tempos", 44100, 480, 0,
       {{97.123, 4, 4, 0}, {133.777, 3, 4, 1920 * 7}, {61.001, 7, 8, 1920 * 7 + 1440 * 9}}},
      {"tempo every bar", 48000, 960, 0, {{90.5, 4, 4, 0}, {91.25, 4, 4, 3840}, {92.125, 4, 4, 7680},
                                          {140.999, 4, 4, 11520}, {20.0, 4, 4, 15360}, {350.0, 4, 4, 19200}}},
      {"odd and fractional beats", 44100, 90, 0, {{120.0, 5, 16, 0}, {111.111, 9, 64, 900}, {77.7, 2, 2, 2000}}},
      {"entry off the beat", 44100, 480, 0, {{120.0, 4, 4, 0}, {100.0, 4, 4, 1000}, {130.0, 6, 8, 5000}}},
      {"low rate", 8000, 96, 0, {{333.333, 4, 4, 0}, {21.5, 3, 4, 384 * 3}}},
      {"offset start", 44100, 480, 12345, {{128.0, 4, 4, 0}, {64.5, 12, 8, 1920 * 4}}},
  };
  for (const MapCase& m : cases) {
    SCOPED_TRACE(m.name);
    p.time.base.sampleRate = m.rate;
    p.time.base.ticksPerQuarter = m.ppq;
    p.time.cursor.ticksPerQuarter = m.ppq;
    p.host.sequenceStartOffset = m.offset;
    TerminateTempoMap(p.time.map, 0);
    uint32_t i = 0;
    for (const RowSpec& r : m.rows) {
      TempoEntry& e = p.time.map.rows[i++];
      e = TempoEntry{};
      e.tempo = r.tempo;
      e.numerator = r.numerator;
      e.denominator = r.denominator;
      e.startTick = r.startTick;
      e.startSample = e.measure = e.beat = e.tickInBeat = e.measureOffset = 0;
      e.measureAnchor = kNoMeasureAnchor;
    }
    TerminateTempoMap(p.time.map, i);
    RebuildFromTicks(p.time, m.ppq);
    const uint32_t end = 40u * 44100u * 60u;  // forty minutes
    ASSERT_TRUE(WriteClickEvents(p, 4, end, false));
    ASSERT_TRUE(WriteClickEvents(p, 5, end, true));
    const EventArray& fast = p.store.tracks[4];
    const EventArray& slow = p.store.tracks[5];
    ASSERT_GT(slow.count, 100u);
    ASSERT_EQ(fast.count, slow.count);
    for (uint32_t k = 0; k < slow.count; ++k) {
      const SeqEvent& a = fast.events[k];
      const SeqEvent& b = slow.events[k];
      ASSERT_TRUE(a.sample == b.sample && a.tick == b.tick && a.status == b.status && a.data1 == b.data1 &&
                  a.data2 == b.data2)
          << "event " << k << ": " << a.sample << "/" << a.tick << " vs " << b.sample << "/" << b.tick;
    }
    EXPECT_TRUE(IsEndMarker(fast.events[fast.count]));
    for (int32_t t : {4, 5}) {
      p.store.tracks[t].count = 0;
      p.store.tracks[t].events[0] = kEndMarker;
    }
  }
}

// A new click track made from the track popup on a stored instrument device
// plays that device's patch at once: its bank and program go out on the found port and channel, and
// the track carries the instrument's name.
TEST(ClickTrackPatch, CreateSendsTheStoredBankAndProgram) {
  EngineHarness h;
  Plugin& p = h.p;
  for (int32_t r = 0; r < kTrackCount; ++r) p.store.rowOrder[r] = r;
  p.store.currentRow = 2;
  p.engine.outputs[1].outDevice = 0;  // port 1 plays Windows device 0
  h.Open();
  p.patches.deviceCount = 1;
  std::snprintf(p.patches.devices[0].name, sizeof p.patches.devices[0].name, "%s", "Drum Rack");
  p.patches.instrumentSetup[1][9] = 0;
  PatchRecord patch{};
  patch.device = 0;
  patch.bank = 0;
  patch.program = 25;
  std::snprintf(patch.name, sizeof patch.name, "%s", "Sticks");
  ASSERT_EQ(EnsureCapacity(p.store, kListPatches, 1, -1, 0), 0);
  p.store.patches.items[0] = patch;
  p.store.patches.count = 1;
  p.patches.click.device = 0;
  p.patches.click.bank = -1;
  p.patches.click.program = 25;
  h.ClearDevice(0);
  ASSERT_EQ(RunClickTrackItem(p, kPopupClickCreate), kClickDone);
  EXPECT_EQ(p.store.settings.outputPort[2], 1);
  EXPECT_EQ(p.store.settings.channel[2], 9);
  EXPECT_EQ(h.Bytes(0), "C919");  // program 25 on channel 10
  EXPECT_STREQ(p.store.settings.instrumentName[2], "Drum Rack: Sticks");
  EXPECT_STREQ(p.store.settings.name[2], kClickTrackName);
}
