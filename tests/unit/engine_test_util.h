// A plug-in over the fake host and fake MIDI devices, started up, with a
// session present, for the scheduler and port tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/playback.h"
#include "engine/ports.h"
#include "engine/transport.h"
#include "platform/fake/fake_midi.h"
#include "test_plugin.h"

// One queue message as the host reads it.
struct QMsg {
  uint32_t sample;
  uint8_t status, data1, data2;
  bool operator==(const QMsg& o) const {
    return sample == o.sample && status == o.status && data1 == o.data1 && data2 == o.data2;
  }
};
inline void PrintTo(const QMsg& m, std::ostream* os) {
  char b[48];
  std::snprintf(b, sizeof b, "{%u %02X %02X %02X}", m.sample, m.status, m.data1, m.data2);
  *os << b;
}

struct EngineHarness {
  // The devices and queues outlive the plug-in, whose teardown closes them.
  FakeMidi midi;
  std::vector<uint8_t> queueBuffers[kHostPortCount];
  TestPlugin t;
  Plugin& p = t.p;

  explicit EngineHarness(int outputDevices = 2, int inputDevices = 2) {
    for (int i = 0; i < outputDevices; ++i) {
      FakeMidiOutput o;
      o.name = "Out " + std::to_string(i);
      midi.outputs.push_back(o);
    }
    for (int i = 0; i < inputDevices; ++i) {
      FakeMidiInput in;
      in.name = "In " + std::to_string(i);
      midi.inputs.push_back(in);
    }
    p.platform.midi = MakeFakeMidiDevices(midi);
    t.Init();
    p.engine.startSettleMs = 0;
    p.host.sessionPresent = true;
  }

  void Register(int index, uint32_t bytes = 8192) {
    queueBuffers[index].assign(bytes, 0xEE);
    t.record().cmdValue1 = static_cast<uint32_t>(index);
    t.record().cmdValue2 = bytes;
    t.record().cmdData = t.host.Address(queueBuffers[index].data());
    t.Command(kCmdRegisterQueue);
  }

  // Routes a track to output port `port`, which is set to `device`.
  void Route(int track, int port, int32_t device, int32_t channel) {
    p.engine.outputs[port].outDevice = device;
    p.store.settings.outputPort[track] = port;
    p.store.settings.channel[track] = channel;
  }
  // Opens every assigned port (Windows devices need it).
  void Open() { OpenPorts(p); }

  void Add(int track, uint32_t sample, uint8_t status, uint8_t d1, uint8_t d2) {
    ASSERT_EQ(AppendEvent(p.store, track, SeqEvent{kEventKind, sample, 0, status, d1, d2, 0}), 0);
    // Kept in sample order; equal samples stay in the order they were added.
    EventArray& a = p.store.tracks[track];
    for (uint32_t i = a.count - 1; i > 0 && a.events[i - 1].sample > a.events[i].sample; --i)
      std::swap(a.events[i - 1], a.events[i]);
  }
  void Note(int track, uint32_t on, uint32_t off, uint8_t note, uint8_t velocity = 100) {
    Add(track, on, 0x90, note, velocity);
    Add(track, off, 0x80, note, 64);
  }

  void Start(uint32_t playStart, uint32_t mode = kModePlaying) {
    t.record().transportMode = mode;
    t.record().playStart = playStart;
    t.Command(kCmdTransportStart);
  }
  void Stop() {
    t.Command(kCmdTransportStop);
    Position(p.host.lastPosition);  // the mode-0 report that runs the stop processing
  }
  void Fill(int hostPort, uint32_t bufferStart, uint32_t frames = 512) {
    t.record().bufferStart = bufferStart;
    t.record().bufferBytes = frames * 8;
    t.record().bufferPass = kFillPass;
    PluginProcessBuffer(p, kFirstHostPortNumber + static_cast<uint32_t>(hostPort));
  }
  void Position(uint32_t position) {
    t.record().newPosition = position;
    PluginChangePosition(p);
  }

  // The queue's messages from its start up to the terminator.
  std::vector<QMsg> Queue(int index) const {
    std::vector<QMsg> out;
    const std::vector<uint8_t>& b = queueBuffers[index];
    for (size_t at = 0; at + 4 <= b.size(); at += 8) {
      uint32_t sample;
      std::memcpy(&sample, &b[at], 4);
      if (sample == 0xFFFFFFFFu) return out;
      out.push_back(QMsg{sample, b[at + 4], b[at + 5], b[at + 6]});
    }
    ADD_FAILURE() << "queue " << index << " has no terminator";
    return out;
  }
  uint32_t WritePosition(int index) const { return p.queues.queue[index].writeBytes; }

  // Everything sent to a fake output device, as one hex string.
  std::string Bytes(int device) const {
    std::string s;
    char b[3];
    for (uint8_t v : midi.outputs[device].bytes) {
      std::snprintf(b, sizeof b, "%02X", v);
      s += b;
    }
    return s;
  }
  void ClearDevice(int device) {
    midi.outputs[device].bytes.clear();
    midi.outputs[device].log.clear();
    midi.outputs[device].longMessages.clear();
    midi.outputs[device].shortMessages.clear();
  }
};
