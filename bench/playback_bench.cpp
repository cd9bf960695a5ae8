// The queue fill: 128 tracks routed over the 16 host ports, 512-frame
// buffers at 44100 Hz. Each iteration fills one buffer for all 16 ports, as
// the host's engine does. The output reports the median fill as a fraction
// of the buffer's duration (512 / 44100 s = 11.61 ms), and the events due per
// buffer, for sessions of different length and density: the cost follows the
// events due in the window, not the events in the tracks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "../tests/unit/test_plugin.h"
#include "suite/dense_session.h"
#include "engine/playback.h"

namespace {

constexpr uint32_t kFrames = 512;
constexpr uint32_t kSampleRate = 44100;
constexpr uint32_t kQueueBytes = 65536;
constexpr double kBufferSeconds = static_cast<double>(kFrames) / kSampleRate;

using Session = DenseSession;

std::unique_ptr<Session> MakeSession(uint32_t events, uint32_t spacing) {
  return MakeDenseSession(events, spacing, kQueueBytes, 0, 80);
}

Session& SessionFor(uint32_t events, uint32_t spacing) {
  static std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<Session>> sessions;
  auto& s = sessions[{events, spacing}];
  if (!s) s = MakeSession(events, spacing);
  return *s;
}

void BM_FillOneBufferAllPorts(benchmark::State& state) {
  const uint32_t events = static_cast<uint32_t>(state.range(0));
  const uint32_t spacing = static_cast<uint32_t>(state.range(1));
  Session& s = SessionFor(events, spacing);
  Plugin& p = s.t.p;
  FxRecord& r = s.t.record();
  // Play from the middle of the song.
  const uint32_t playStart = s.songStart + (s.songEnd - s.songStart) / 2;
  r.transportMode = kModePlaying;
  r.playStart = playStart;
  s.t.Command(kCmdTransportStart);
  r.bufferBytes = kFrames * 8;
  r.bufferPass = kFillPass;

  std::vector<double> seconds;
  seconds.reserve(1 << 20);
  uint64_t messages = 0;
  uint64_t buffers = 0;
  uint32_t start = playStart;
  for (auto _ : state) {
    r.bufferStart = start;
    const auto begin = std::chrono::steady_clock::now();
    for (uint32_t port = 0; port < kHostPortCount; ++port) PluginProcessBuffer(p, kFirstHostPortNumber + port);
    const auto end = std::chrono::steady_clock::now();
    if (seconds.size() < seconds.capacity()) seconds.push_back(std::chrono::duration<double>(end - begin).count());
    // Count what the fill wrote (outside the timed part).
    for (const std::vector<uint8_t>& q : s.queues) {
      for (size_t at = 0; at + 4 <= q.size(); at += 8) {
        uint32_t sample;
        std::memcpy(&sample, &q[at], 4);
        if (sample == kQueueTerminator) break;
        ++messages;
      }
    }
    ++buffers;
    start += kFrames;
    if (start + kFrames >= s.songEnd) start = playStart;  // loop back
  }
  if (seconds.empty()) return;
  std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
  const double median = seconds[seconds.size() / 2];
  state.counters["median_fill_us"] = median * 1e6;
  state.counters["median_fraction_of_buffer"] = median / kBufferSeconds;
  state.counters["median_percent_of_buffer"] = 100.0 * median / kBufferSeconds;
  state.counters["messages_per_buffer"] = buffers ? static_cast<double>(messages) / static_cast<double>(buffers) : 0;
  state.counters["events_in_tracks"] = static_cast<double>(events) * kTrackCount;
}

}  // namespace

// Args: events per track, samples between events. The first is the target
// session; the second has the same density and a tenth of the events; the
// third four times the density.
BENCHMARK(BM_FillOneBufferAllPorts)
    ->Args({100000, 441})
    ->Args({10000, 441})
    ->Args({100000, 110})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
