// A plug-in with fake MIDI devices wired for recording tests: inputs 0 and 1
// on fake input devices 0 and 1, output port 0 on fake Windows device 0,
// output port 1 on host virtual port 0 (with a registered queue). The host
// drives it through its commands and position reports, as a host would.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/playback.h"
#include "engine/ports.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "host/host_services.h"
#include "host/port_queue.h"
#include "host/worker_threads.h"
#include "platform/fake/fake_midi.h"
#include "test_plugin.h"

struct RecordingRig {
  FakeMidi midi;  // outlives the plug-in, which closes its devices at unload
  TestPlugin t;
  Plugin& p = t.p;
  std::vector<uint8_t> queueBuffer = std::vector<uint8_t>(8 * 512, 0);

  // With `inputThread` false the worker threads are ended after start-up, so
  // the test decides when the rings are drained (DrainInputs).
  explicit RecordingRig(bool inputThread = false) {
    midi.inputs.resize(2);
    midi.outputs.resize(1);
    p.platform.midi = MakeFakeMidiDevices(midi);
    t.Init();
    if (!inputThread) StopWorkerThreads(p, std::chrono::milliseconds(2000));
    p.engine.startSettleMs = 0;
    p.engine.inputs[0].inDevice = 0;
    p.engine.inputs[1].inDevice = 1;
    p.engine.outputs[0].outDevice = 0;
    p.engine.outputs[1].outDevice = kFirstVirtualDevice;
    OpenPorts(p);
    midi.outputs[0].log.clear();  // the reset at opening
    {
      LockGuard queue(p.locks.queue);
      RegisterPortQueue(p.queues, 0, queueBuffer.data(), static_cast<uint32_t>(queueBuffer.size()));
    }
    p.host.sessionPresent = true;
  }

  // Track `track` plays on `port` and `channel`.
  void Route(int32_t track, int32_t port, int32_t channel) {
    p.store.settings.outputPort[track] = port;
    p.store.settings.channel[track] = channel;
    RebuildRouting(p);
  }

  void Start(uint32_t playStart, uint32_t mode = kModePlaying) {
    t.record().transportMode = mode;
    t.record().playStart = playStart;
    t.Command(kCmdTransportStart);
  }
  void Report(uint32_t position) {
    t.record().newPosition = position;
    PluginChangePosition(p);
  }
  void Stop() { t.Command(kCmdTransportStop); }
  void HostPunchIn(uint32_t position) {
    t.record().cmdValue1 = position;
    t.Command(kCmdPunchIn);
  }
  void HostPunchOut(uint32_t position) {
    t.record().cmdValue1 = position;
    t.Command(kCmdPunchOut);
  }
  // One message from fake input device `device`, at the last reported
  // position.
  bool Send(uint32_t device, uint8_t status, uint8_t data1, uint8_t data2) {
    return midi.Inject(device, static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) |
                                   (static_cast<uint32_t>(data2) << 16));
  }
  // Report `position`, then deliver the message and drain it.
  void SendAt(uint32_t position, uint32_t device, uint8_t status, uint8_t data1, uint8_t data2) {
    Report(position);
    Send(device, status, data1, data2);
    DrainInputs(p);
  }

  const EventArray& Track(int32_t track) const { return p.store.tracks[track]; }
  const EventArray& Buffer(int32_t input) const { return p.store.recordBuffers[input]; }
  std::vector<SeqEvent> Events(int32_t track) const {
    const EventArray& a = Track(track);
    return std::vector<SeqEvent>(a.events, a.events + a.count);
  }
  int UndoLabels(const char* label) const {
    int n = 0;
    for (const std::string& l : t.host.undoLabels) n += l == label;
    return n;
  }
};

// A compact form of an event for comparisons: sample, status, data1, data2.
struct Ev {
  uint32_t sample;
  uint8_t status, data1, data2;
  bool operator==(const Ev&) const = default;
};

inline std::vector<Ev> Compact(const std::vector<SeqEvent>& events) {
  std::vector<Ev> out;
  for (const SeqEvent& e : events) out.push_back(Ev{e.sample, e.status, e.data1, e.data2});
  return out;
}

inline void PrintTo(const Ev& e, std::ostream* os) {
  *os << "{" << e.sample << ", 0x" << std::hex << int(e.status) << std::dec << ", " << int(e.data1) << ", "
      << int(e.data2) << "}";
}
