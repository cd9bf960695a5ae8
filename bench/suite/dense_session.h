// The dense session the fill benchmarks play: 128 tracks routed over the 16
// host ports (8 channels each), `events` events per track alternating
// note-on and note-off `spacing` samples apart from sample 1000, the tracks
// 3 samples apart, every host queue registered with `queueBytes` bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../../tests/unit/test_plugin.h"

struct DenseSession {
  TestPlugin t;
  std::vector<uint8_t> queues[kHostPortCount];
  uint32_t songStart = 1000;
  uint32_t songEnd = 0;
};

inline std::unique_ptr<DenseSession> MakeDenseSession(uint32_t events, uint32_t spacing, uint32_t queueBytes,
                                                      uint8_t queueFill, int32_t velocityScale) {
  auto s = std::make_unique<DenseSession>();
  Plugin& p = s->t.p;
  s->t.Init();
  p.engine.startSettleMs = 0;
  p.host.sessionPresent = true;
  for (int port = 0; port < kHostPortCount; ++port) {
    s->queues[port].assign(queueBytes, queueFill);
    FxRecord& r = s->t.record();
    r.cmdValue1 = static_cast<uint32_t>(port);
    r.cmdValue2 = queueBytes;
    r.cmdData = s->t.host.Address(s->queues[port].data());
    s->t.Command(kCmdRegisterQueue);
    p.engine.outputs[port].outDevice = 100 + port;
  }
  for (int t = 0; t < kTrackCount; ++t) {
    p.store.settings.outputPort[t] = t % kHostPortCount;
    p.store.settings.channel[t] = t / kHostPortCount;
    p.store.settings.velocityScale[t] = velocityScale;
    EnsureCapacity(p.store, kListTrack, events + 1, t, -1);
    EventArray& a = p.store.tracks[t];
    for (uint32_t i = 0; i < events; ++i) {
      const uint32_t sample = s->songStart + i * spacing + static_cast<uint32_t>(t) * 3;
      const uint8_t note = static_cast<uint8_t>(36 + (i / 2) % 48);
      a.events[i] = SeqEvent{kEventKind, sample, 0, static_cast<uint8_t>(i % 2 ? 0x80 : 0x90), note, 100, 0};
    }
    a.count = events;
    a.events[events] = kEndMarker;
  }
  s->songEnd = s->songStart + events * spacing;
  return s;
}
