// Start-up, a transport run and teardown of the plug-in in the reference host
// under Wine, where there are no MIDI devices, then a second load in the same
// host process. The plug-in's worker threads run from start-up to command 1:
// one left running after the library is freed would execute unmapped code
// within its idle wait (at most 0.5 s) and crash the host, so the script
// waits well past that after each unload.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/preferences.h"
#include "files/session.h"
#include "files/session_format.h"
#include "host/plugin.h"
#include "model/track_store.h"
#include "qelhost_harness.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

const std::string kInitOk = "init 0 name=\"Studio Midi Tessarin\"";

TEST(Engine, RunsWithoutMidiDevicesAndEndsEveryThreadAtUnload) {
  std::string script = "load\n";
  for (int i = 0; i < 16; ++i) script += "queue " + std::to_string(i) + " 8192\n";
  script +=
      "play 0 44100 frames=512 mode=1\n"  // 87 buffers: 0, 512, ..., 44032
      "queue-dump 0\n"
      "play 22050 44100 frames=256 mode=5\n"
      "cmd 407 v1=4\n"                    // no output port on host port 4
      "unload\n"
      "wait 1500\n"
      "load\n"
      "queue 0 4096\n"
      "play 0 22050 frames=512 mode=1\n"
      "unload\n"
      "wait 1500\n";
  const QelhostRun run = RunQelhost(script);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "msgbox").empty()) << "no device, no warning\n" << Describe(run);

  const int first = FindLine(run, kInitOk);
  ASSERT_GE(first, 0) << Describe(run);
  EXPECT_GT(FindLine(run, "play-end buffers=87 messages=0", first), first) << Describe(run);
  EXPECT_GT(FindLine(run, "queue-dump 0 messages=0 terminator=0", first), first) << Describe(run);
  EXPECT_GT(FindLine(run, "play-end buffers=87 messages=0", first), first) << Describe(run);
  const int unload = FindLine(run, "cmd 1 -> 0 v1=0 v2=0 v3=0", first);
  ASSERT_GT(unload, first) << Describe(run);
  EXPECT_GT(FindLine(run, "unload", unload), unload) << Describe(run);

  const int second = FindLine(run, kInitOk, unload);
  ASSERT_GT(second, unload) << "second load in the same process\n" << Describe(run);
  EXPECT_GT(FindLine(run, "play-end buffers=44 messages=0", second), second) << Describe(run);
  EXPECT_GT(FindLine(run, "cmd 1 -> 0 v1=0 v2=0 v3=0", second), second) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "unload").size(), 2u) << Describe(run);
}

// The stop leaves the host where it stopped: with no window the view has
// its default zoom, so the plug-in sends no locate (service 17) back to the
// now position, which followed the run.
TEST(Engine, AStopLeavesTheHostWhereItStopped) {
  const QelhostRun run = RunQelhost(
      "load\n"
      "queue 0 8192\n"
      "play 50000 100000 frames=512 mode=1\n"
      "locate 30000\n"
      "play 30000 60000 frames=512 mode=1\n"
      "unload\n");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "play-end").size(), 2u) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "svc 17 ").empty()) << Describe(run);
  EXPECT_TRUE(LinesStartingWith(run, "locate ").size() == 1u) << "only the script's own locate\n" << Describe(run);
}

// Sixteen tracks on host port 0 (channels 1 to 16), a note every 2 ticks
// (92 samples at 120 beats a minute and 480 ticks a quarter) lasting one
// tick: about 1400 messages in each 4096-frame buffer, for a queue of 8192
// bytes that holds 1023.
std::string DenseSessionBytes() {
  auto p = std::make_unique<Plugin>();
  SetTrackDefaults(p->store);
  AllocateTrackStore(p->store);
  TrackSettings& s = p->store.settings;
  for (int t = 0; t < 16; ++t) {
    s.channel[t] = t;
    s.outputPort[t] = 0;
    for (uint32_t k = 0; k < 1800; ++k) {
      const auto note = static_cast<uint8_t>(36 + (k + static_cast<uint32_t>(t)) % 48);
      AppendEvent(p->store, t, SeqEvent{kEventKind, 0, k * 2, 0x90, note, 100, 0});
      AppendEvent(p->store, t, SeqEvent{kEventKind, 0, k * 2 + 1, 0x80, note, 64, 0});
    }
  }
  RebuildAndRefresh(*p);
  SessionImage image;
  CaptureSession(*p, image);
  const std::vector<uint8_t> bytes = EncodeSession(image);
  FreeTrackStore(p->store);
  return std::string(bytes.begin(), bytes.end());
}

// Preferences routing output port 0 to host virtual port 0.
std::string PortZeroPreferences() {
  PreferenceValues v;
  for (uint32_t k = 0; k < kPrefPortCount; ++k) v.outDevice[k] = k == 0 ? 100 : -1;
  return PreferencesFileBytes(v);
}

// The dense session as the host's project, with preferences that route its
// output port to host port 0.
QelhostOptions DenseProjectOnPortZero() {
  QelhostOptions options;
  options.files = {{"dense.edl_qvx", DenseSessionBytes()}, {"dense.edl", PresetBlock("dense.edl_qvx")},
                   {"bin/Studio_Midi_Tessarin.prf", PortZeroPreferences()}};
  return options;
}

// With the windows there, the drops of a run are also the user's to read: at
// the stop the message window comes up beside the mouse with the count per
// port and the advice.
TEST(Engine, DroppedMessagesAreShownInTheMessageWindowAtTheStop) {
  const QelhostOptions options = DenseProjectOnPortZero();
  const QelhostRun run = RunQelhost(
      "load\n"
      "queue 0 8192\n"
      "load-project dense.edl\n"
      "on-window MIDI_TESSARIN_MSG screenshot drops.png\n"
      "play 0 160000 frames=4096 mode=1\n"
      "idle\n"
      "unload\n",
      options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "on-window MIDI_TESSARIN_MSG").size(), 1u) << Describe(run);
  const std::string png = ReadWorkFile(run, "drops.png");
  ASSERT_GT(png.size(), 8u) << Describe(run);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

// A run without drops shows no notice.
TEST(Engine, ARunWithoutDropsShowsNoNotice) {
  const QelhostOptions options = DenseProjectOnPortZero();
  const QelhostRun run = RunQelhost(
      "load\n"
      "queue 0 1048576\n"
      "load-project dense.edl\n"
      "play 0 20000 frames=512 mode=1\n"
      "idle\n"
      "window MIDI_TESSARIN_MSG\n"
      "unload\n",
      options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(LinesStartingWith(run, "queue-drops 0 0").size(), 1u) << Describe(run);
  EXPECT_TRUE(HasLine(run, "window MIDI_TESSARIN_MSG none")) << Describe(run);
}

// A queue too small for its buffers drops messages, and says so: the host
// logs the plug-in's count after the run. Whatever was dropped, every note
// that went out also ended by the fill after the stop.
TEST(Engine, AnOverflowingQueueCountsItsDropsAndLeavesNoNoteOn) {
  const QelhostOptions options = DenseProjectOnPortZero();
  const QelhostRun run = RunQelhost(
      "load\n"
      "queue 0 8192\n"
      "queue 1 8192\n"
      "load-project dense.edl\n"
      "play 0 160000 frames=4096 mode=1\n"
      "unload\n",
      options);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::vector<std::string> drops = LinesStartingWith(run, "queue-drops ");
  ASSERT_EQ(drops.size(), 2u) << Describe(run);
  ASSERT_EQ(drops[0].rfind("queue-drops 0 ", 0), 0u) << Describe(run);
  EXPECT_GT(std::stoul(drops[0].substr(14)), 0u) << Describe(run);
  EXPECT_EQ(drops[1], "queue-drops 1 0") << Describe(run);

  int sounding[16][128] = {};
  size_t noteOns = 0;
  for (const PlayedMessage& m : run.played) {
    if (m.port != 0) continue;
    const uint32_t kind = m.status & 0xF0, ch = m.status & 0x0F;
    if (kind == 0x90 && m.data2 != 0) {
      sounding[ch][m.data1] = 1;
      ++noteOns;
    } else if (kind == 0x80 || kind == 0x90) {
      sounding[ch][m.data1] = 0;
    }
  }
  int left = 0;
  for (auto& channel : sounding)
    for (int on : channel) left += on;
  EXPECT_GT(noteOns, 1000u) << Describe(run);
  EXPECT_EQ(left, 0) << Describe(run);
}

}  // namespace
