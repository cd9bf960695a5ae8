// Ports: opening devices, the input callback's filters and ring, labels.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "engine_test_util.h"

namespace {

// The harness gets two fake outputs and one fake input. Port numbers and device numbers are
// separate: input port 3 uses device 0, so its ring is rings[3] while the fake device is
// inputs[0].
TEST(Ports, OpenPortsOpensAssignedDevicesAndWarnsForOnesThatFail) {
  EngineHarness h(2, 1);
  h.p.engine.outputs[0].outDevice = 0;
  h.p.engine.outputs[1].outDevice = 1;
  h.p.engine.outputs[2].outDevice = 104;  // virtual: nothing to open
  h.p.engine.inputs[3].inDevice = 0;
  // The failed open must leave port 1 with a zero handle and raise the single warning box checked
  // below. The virtual port 2 and the unassigned ports raise none.
  h.midi.outputs[1].failOpen = true;
  h.Open();
  EXPECT_TRUE(h.midi.outputs[0].open);
  EXPECT_EQ(h.midi.outputs[0].resets, 1);  // reset after opening
  EXPECT_NE(h.p.engine.outputs[0].handle, 0u);
  EXPECT_EQ(h.p.engine.outputs[1].handle, 0u);
  EXPECT_NE(h.p.engine.outputs[0].batch, nullptr);
  EXPECT_TRUE(h.midi.inputs[0].open);
  EXPECT_NE(h.p.engine.rings[3].slots, nullptr);
  ASSERT_EQ(h.t.host.boxes.size(), 1u);
  EXPECT_EQ(h.t.host.boxes[0].title, "WARNING!");
  EXPECT_EQ(h.t.host.boxes[0].text, "Midi Tessarin MIDI Device Out Driver Is Currently Not Available!");
  // A return of 0 means there is nothing left to open, which covers a virtual port and a port that
  // is already open. 1 means the port has no usable device.
  EXPECT_EQ(OpenOutput(h.p, 2), 0);
  EXPECT_EQ(OpenOutput(h.p, 5), 1);  // unassigned
  EXPECT_EQ(OpenOutput(h.p, 0), 0);  // already open
  // Still one open, so the repeated call for port 0 never reached the device.
  EXPECT_EQ(h.midi.outputs[0].opens, 1);

  h.midi.inputs.push_back(FakeMidiInput{});
  h.midi.inputs[1].failOpen = true;
  h.p.engine.inputs[4].inDevice = 1;
  EXPECT_EQ(OpenInput(h.p, 4), 1);
  EXPECT_EQ(h.t.host.boxes.back().text, "Midi Tessarin MIDI Device In Driver Is Currently Not Available!");

  ClosePorts(h.p);
  EXPECT_FALSE(h.midi.outputs[0].open);
  EXPECT_FALSE(h.midi.inputs[0].open);
  EXPECT_EQ(h.p.engine.outputs[0].batch, nullptr);
  EXPECT_EQ(h.p.engine.rings[3].slots, nullptr);
}

TEST(Ports, ReopeningKeepsTheSessionsTrackSettings) {
  EngineHarness h(1, 0);
  TrackSettings& s = h.p.store.settings;
  s.volume[3] = 90;
  s.velocityScale[3] = 20;
  s.muteCount[3] = 1;
  s.disabled[3] = 1;
  // Punch mutes and held notes belong to a run of playback, so opening the ports clears them. The
  // settings above belong to the session and must survive.
  h.p.engine.playback.punchMute[3] = 2;
  h.p.engine.playback.heldNotes[3][60] = 100;
  h.Open();
  EXPECT_EQ(s.volume[3], 90);
  EXPECT_EQ(s.velocityScale[3], 20);
  EXPECT_EQ(s.muteCount[3], 1);
  EXPECT_EQ(s.disabled[3], 1);
  EXPECT_EQ(h.p.engine.playback.punchMute[3], 0);
  EXPECT_EQ(h.p.engine.playback.heldNotes[3][60], 0);
}

TEST(Ports, LabelsAndNamesOfVirtualPorts) {
  EngineHarness h;
  std::strcpy(h.p.engine.outputs[4].outLabel, "Strings");
  std::strcpy(h.p.engine.outputs[9].outLabel, "Later");
  // Both ports share device 104. Virtual devices count from 100, so 104 is host port 4.
  h.p.engine.outputs[4].outDevice = 104;
  h.p.engine.outputs[9].outDevice = 104;
  // Host port 4 is device 104; the lower-numbered port wins.
  EXPECT_EQ(PortLabelForHostPort(h.p, 4), h.p.engine.outputs[4].outLabel);
  // No port uses device 110, so host port 10 has no label. The argument is a host port, not a
  // device number, so 104 finds nothing either.
  EXPECT_EQ(PortLabelForHostPort(h.p, 10), nullptr);
  EXPECT_EQ(PortLabelForHostPort(h.p, 104), nullptr);
  EXPECT_EQ(PortLabelForHostPort(h.p, 16), nullptr);

  h.t.record().cmdValue1 = 4;
  // 77 is a marker: the command replaces it when a label is found and leaves it alone when none
  // is, as the second call shows.
  h.t.record().cmdData = 77;
  h.t.Command(kCmdPortLabel);
  EXPECT_EQ(h.t.host.Pointer(h.t.record().cmdData), h.p.engine.outputs[4].outLabel);
  h.t.record().cmdValue1 = 11;
  h.t.record().cmdData = 77;
  h.t.Command(kCmdPortLabel);
  EXPECT_EQ(h.t.record().cmdData, 77u);

  char name[64];
  OutputDeviceName(h.p, 104, name, sizeof name);
  // Device 104 is host port 4, shown counting from one as 05.
  EXPECT_STREQ(name, "QVX Virtual Port Out 05");
  OutputDeviceName(h.p, 1, name, sizeof name);
  EXPECT_STREQ(name, "Out 1");
  OutputDeviceName(h.p, -1, name, sizeof name);
  EXPECT_STREQ(name, "");
}

TEST(Ports, ShortMessageModeMenu) {
  EngineHarness h;
  h.p.engine.outputs[0].outDevice = 0;
  std::strcpy(h.p.engine.outputs[0].outLabel, "Piano");
  h.p.engine.outputs[2].outDevice = 102;
  MenuList items = ShortMsgMenu(h.p);
  // One item per output port, assigned or not. The ids count from zero and the texts from one, so
  // id 23 reads "Port 24".
  ASSERT_EQ(items.size(), 24u);
  EXPECT_EQ(items[0].text, "Port 01: Piano");
  EXPECT_FALSE(HasFlag(items[0], kMenuGrayed));
  EXPECT_EQ(items[1].text, "Port 02: ");
  EXPECT_TRUE(HasFlag(items[1], kMenuGrayed));
  EXPECT_EQ(items[23].text, "Port 24: ");
  EXPECT_EQ(items[23].id, 23);
  EXPECT_FALSE(AnyShortMsgMode(h.p));

  EXPECT_TRUE(ToggleShortMsgMode(h.p, 0));
  EXPECT_FALSE(ToggleShortMsgMode(h.p, 1));  // unassigned
  items = ShortMsgMenu(h.p);
  EXPECT_TRUE(HasFlag(items[0], kMenuChecked));
  EXPECT_TRUE(AnyShortMsgMode(h.p));
  // The result says whether the toggle was accepted, not the new state: this call switches the
  // mode off and still returns true.
  EXPECT_TRUE(ToggleShortMsgMode(h.p, 0));
  EXPECT_FALSE(AnyShortMsgMode(h.p));

  h.p.host.transportMode = kModePlaying;  // only while stopped
  EXPECT_FALSE(ToggleShortMsgMode(h.p, 0));
}

TEST(Ports, TheMonitoringInputStartsWhenItOpens) {
  EngineHarness h(0, 2);
  h.p.engine.inputs[0].inDevice = 0;
  h.p.engine.inputs[1].inDevice = 1;
  h.p.prefs.input.midiMonitoring = 1;
  // This is an input port index. Both inputs open, but only port 1 starts at once.
  h.p.prefs.input.monitoringInput = 1;
  h.Open();
  EXPECT_FALSE(h.midi.inputs[0].started);  // started when a track is armed on it
  EXPECT_TRUE(h.midi.inputs[1].started);
}

// The input thread drains the rings in the background; these tests hold the
// input lock so that they see the ring as the callback left it.
struct InputHarness : EngineHarness {
  // Device 0 sits on input port 2, so the tests inject into device 0 and read ring 2.
  InputHarness() : EngineHarness(0, 1) {
    p.engine.inputs[2].inDevice = 0;
    Open();
  }
  // Call this with the input lock held, or the input thread may take entries first.
  std::vector<InputRingEntry> Take() {
    std::vector<InputRingEntry> out;
    InputRingEntry e;
    while (PopInputEntryLocked(p.engine.rings[2], e)) out.push_back(e);
    return out;
  }
};

TEST(InputCallback, FiltersRealTimeAndTimeCodeAndOtherDriverMessages) {
  InputHarness h;
  // Declared after the harness, the guard is destroyed first, so the lock is free again before the
  // harness is torn down.
  LockGuard input(h.p.locks.input);
  h.p.host.lastPosition = 4321;
  for (uint32_t m : {0xF8u, 0xFEu, 0xFFu, 0xF1u}) h.midi.Inject(0, m);
  h.midi.Inject(0, 0x403C90, 964);  // not a data message
  // F0 passes, so the filter drops particular system statuses and not the whole F0 to FF range.
  h.midi.Inject(0, 0xF0);
  h.midi.Inject(0, 0x403C90);
  const std::vector<InputRingEntry> got = h.Take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, 0xF0u);
  EXPECT_EQ(got[1].message, 0x403C90u);
  // Each entry carries the host's last position, read when the message arrives.
  EXPECT_EQ(got[1].position, 4321u);
}

TEST(InputCallback, ChannelFilterDropsOtherChannels) {
  InputHarness h;
  LockGuard input(h.p.locks.input);
  // The filter counts channels from zero and is compared with the low four bits of the status: 2
  // matches 0x92 but not 0x90.
  h.p.prefs.input.channelFilter = 2;  // channel 3
  h.midi.Inject(0, 0x403C90);  // channel 1
  h.midi.Inject(0, 0x403C92);  // channel 3
  const std::vector<InputRingEntry> got = h.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, 0x403C92u);
}

TEST(InputCallback, AFullRingDropsTheNewestAndCountsIt) {
  InputHarness h;
  LockGuard input(h.p.locks.input);
  // The status is in the low byte, then the note, then the velocity: i = 0 gives 0x10090. The ring
  // takes 1023 entries, so the last one kept is i = 1022, with note 1022 % 128 = 126, and 77 are
  // dropped.
  for (uint32_t i = 0; i < 1100; ++i) h.midi.Inject(0, 0x90 | (i % 128) << 8 | 1 << 16);
  EXPECT_EQ(InputRingWaiting(h.p.engine.rings[2]), 1023u);
  EXPECT_EQ(h.p.engine.rings[2].dropped.load(), 1100u - 1023u);
  const std::vector<InputRingEntry> got = h.Take();
  ASSERT_EQ(got.size(), 1023u);
  EXPECT_EQ(got.front().message, 0x10090u);  // the oldest survive
  EXPECT_EQ(got.back().message, 0x90u | (1022u % 128) << 8 | 1u << 16);
  // Room again after the drain.
  h.midi.Inject(0, 0x403C90);
  EXPECT_EQ(InputRingWaiting(h.p.engine.rings[2]), 1u);
}

TEST(InputCallback, WakesTheInputThreadWhichDrainsEveryEntry) {
  InputHarness h;
  // The input lock is not taken here, so the thread can drain. Waiting for an empty ring before
  // each new round makes the callback wake the thread again and again, and a lost wake-up would
  // leave entries behind.
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 10; ++i) h.midi.Inject(0, 0x403C90);
    // The deadline turns a stuck thread into a failed check instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (InputRingWaiting(h.p.engine.rings[2]) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_EQ(InputRingWaiting(h.p.engine.rings[2]), 0u) << "round " << round;
  }
}

}  // namespace
