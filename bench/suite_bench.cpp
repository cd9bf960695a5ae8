// The figures of ./bench.sh that need a measurement of their own (see
// bench/suite/ and bench.sh): the buffer fill's median and 99th percentile,
// the event-sample refresh against memcpy, the SMF import and export on the
// suite's input files (the same files the peer programs read), and session
// save and load against a raw write and read of the same bytes. Each
// reference is timed in the same loop as the work it is compared with,
// alternating, so a noisy machine moves both sides alike.
//
// Sizes: the figure's size (4 quarters) and, for the growth fit, 1 and 2
// quarters of it, timed in turn within one loop. With SMT_BENCH_SMOKE set every size is tiny. The SMF
// inputs are read from SMT_BENCH_INPUTS (written by bench/suite/gen_inputs)
// or generated into a temporary folder; files written go to SMT_BENCH_WORK
// or the same temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/unit/test_plugin.h"
#include "host/plugin.h"
#include "model/track_store.h"
#include "suite/dense_session.h"
#include "suite/measure.h"
#include "suite/smf_input.h"
#include "timebase/tempo_map.h"

#if __has_include("files/midi_import.h") && __has_include("files/midi_export.h")
#define SMT_SUITE_HAVE_FILES 1
#include "files/file_io.h"
#include "files/midi_export.h"
#include "files/midi_import.h"
#include "files/session.h"
#include "timebase/tempo_refresh.h"
#else
#define SMT_SUITE_HAVE_FILES 0
#endif

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

using suite::Median;
using suite::Now;
using suite::Quantile;

// ---------------------------------------------------------------- folders

// A temporary folder made here is removed when the program ends.
struct OwnedFolder {
  std::string path;
  ~OwnedFolder() {
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
};

std::string WorkFolder() {
  static OwnedFolder owned;
  static const std::string folder = [] {
    std::string f = suite::EnvOr("SMT_BENCH_WORK", "");
    if (f.empty()) {
      f = (std::filesystem::temp_directory_path() / ("smt-bench-" + std::to_string(getpid()))).string();
      owned.path = f;
    }
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

size_t SmfFullBytes() { return suite::Smoke() ? 40000 : suite::kSmfFullBytes; }

// The SMF input at `quarters` quarters of the full size.
[[maybe_unused]] std::string SmfInput(int quarters) {
  const std::string given = suite::EnvOr("SMT_BENCH_INPUTS", "");
  if (!given.empty()) return given + "/" + suite::SmfInputName(quarters);
  const std::string path = WorkFolder() + "/" + suite::SmfInputName(quarters);
  if (!std::filesystem::exists(path)) suite::WriteBytes(path, suite::MakeSmf(SmfFullBytes() / 4 * quarters));
  return path;
}

// ------------------------------------------------- 1. the buffer fill

constexpr uint32_t kFrames = 512;
constexpr uint32_t kSampleRate = 44100;
constexpr uint32_t kQueueBytes = 65536;
constexpr double kBufferSeconds = static_cast<double>(kFrames) / kSampleRate;

// Play starts without the settling pause where the engine has one.
using FillSession = DenseSession;

// Every size spans the same song length: halving the events doubles the
// spacing.
std::unique_ptr<FillSession> MakeFillSession(uint32_t events, uint32_t spacing) {
  return MakeDenseSession(events, spacing, kQueueBytes, 0xFF, 64);
}

// Messages the last fill left in the 16 queues (up to each terminator);
// then a terminator at the front of each, so a fill that writes nothing
// counts nothing.
uint64_t CountQueued(FillSession& s) {
  uint64_t messages = 0;
  for (std::vector<uint8_t>& q : s.queues) {
    for (size_t at = 0; at + 8 <= q.size(); at += 8) {
      uint32_t sample;
      std::memcpy(&sample, &q[at], 4);
      if (sample == kQueueTerminator) break;
      ++messages;
    }
    std::memcpy(q.data(), &kQueueTerminator, 4);
  }
  return messages;
}

// The full session is 128 tracks x 100k events, 441 samples apart (about
// 149 events due per buffer); the growth sizes have 1/4 and 1/2 of its
// events over the same song. One iteration fills one buffer of each size in
// turn (FxProcessBuffer's fill for all 16 ports, timed as one), so load on
// the machine falls on all three sizes alike.
struct FillRun {
  std::unique_ptr<FillSession> s;
  uint32_t playStart = 0;
  uint32_t start = 0;
  uint64_t messages = 0;
  std::vector<double> seconds;
};

void BM_SuiteFill(benchmark::State& state) {
  const uint32_t fullEvents = suite::Smoke() ? 2000 : 100000;
  FillRun runs[3];
  for (int k = 0; k < 3; ++k) {
    const uint32_t quarters = 1u << k;
    FillRun& run = runs[k];
    run.s = MakeFillSession(fullEvents / 4 * quarters, 441 * 4 / quarters);
    FxRecord& r = run.s->t.record();
    run.playStart = run.s->songStart + (run.s->songEnd - run.s->songStart) / 2;
    r.transportMode = kModePlaying;
    r.playStart = run.playStart;
    run.s->t.Command(kCmdTransportStart);
    r.bufferBytes = kFrames * 8;
    r.bufferPass = kFillPass;
    run.start = run.playStart;
    run.seconds.reserve(static_cast<size_t>(state.max_iterations));
  }
  for (auto _ : state) {
    for (FillRun& run : runs) {
      Plugin& p = run.s->t.p;
      run.s->t.record().bufferStart = run.start;
      const double t0 = Now();
      for (uint32_t port = 0; port < kHostPortCount; ++port) PluginProcessBuffer(p, kFirstHostPortNumber + port);
      const double t1 = Now();
      run.seconds.push_back(t1 - t0);
      run.messages += CountQueued(*run.s);
      run.start += kFrames;
      if (run.start + kFrames >= run.s->songEnd) run.start = run.playStart;
    }
  }
  for (int k = 0; k < 3; ++k) {
    FillRun& run = runs[k];
    if (run.messages == 0) {
      state.SkipWithError("the fill wrote no messages: the playback scheduler is not in this build");
      return;
    }
    const std::string q = "_q" + std::to_string(1 << k);
    state.counters["median_s" + q] = Median(run.seconds);
    state.counters["p99_s" + q] = Quantile(run.seconds, 0.99);
    state.counters["messages_per_buffer" + q] =
        static_cast<double>(run.messages) / static_cast<double>(run.seconds.size());
    state.counters["events" + q] = static_cast<double>(fullEvents / 4 * (1u << k)) * kTrackCount;
  }
  state.counters["median_fraction"] = state.counters["median_s_q4"] / kBufferSeconds;
  state.counters["p99_fraction"] = state.counters["p99_s_q4"] / kBufferSeconds;
}

// -------------------------------------- 2. RefreshEventSamples vs memcpy

struct RefreshSession {
  std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>();
  uint64_t events = 0;
  explicit RefreshSession(uint32_t perTrack) {
    Plugin& p = *plugin;
    AllocateTrackStore(p.store);
    ClearAllEvents(p.store);
    // A 100-row map: rows two 4/4 measures apart, tempos and meters varying.
    TempoCursor c = p.time.cursor;
    const uint32_t meters[3][2] = {{4, 4}, {3, 4}, {6, 8}};
    for (uint32_t i = 1; i < 100; ++i) {
      c.tempo = 70.0 + (i * 53 % 180) + 0.25 * (i % 5);
      c.numerator = meters[i % 3][0];
      c.denominator = meters[i % 3][1];
      SetTempoEntry(p.time, i * 3840, false, c);
    }
    const uint32_t span = 100 * 3840 + 20000;
    for (int t = 0; t < kTrackCount; ++t) {
      EventArray& a = p.store.tracks[t];
      EnsureCapacity(p.store, kListTrack, perTrack + 1, t, -1);
      for (uint32_t i = 0; i < perTrack; ++i) {
        const uint32_t tick = static_cast<uint32_t>(static_cast<uint64_t>(i) * span / perTrack) + (t % 7);
        a.events[i] = SeqEvent{kEventKind, 0, tick, 0xB0, 7, static_cast<uint8_t>(i & 0x7F), 0};
      }
      a.count = perTrack;
      a.events[perTrack] = kEndMarker;
      events += perTrack;
    }
  }
  ~RefreshSession() { FreeTrackStore(plugin->store); }
};

// Sizes: 1/4, 1/2 and all of 128 tracks x 100k events. Each iteration
// times, for each size in turn, one memcpy of every track's events into a
// scratch copy, then one RefreshEventSamples.
void BM_SuiteRefresh(benchmark::State& state) {
  const uint32_t full = suite::Smoke() ? 2000 : 100000;
  std::unique_ptr<RefreshSession> sessions[3];
  std::vector<SeqEvent> scratch[3];
  std::vector<double> refresh[3], copy[3];
  for (int k = 0; k < 3; ++k) {
    sessions[k] = std::make_unique<RefreshSession>(full / 4 * (1u << k));
    scratch[k].assign(sessions[k]->events, SeqEvent{});
  }
  uint64_t check = 0;
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      RefreshSession& s = *sessions[k];
      const double t0 = Now();
      SeqEvent* out = scratch[k].data();
      for (int t = 0; t < kTrackCount; ++t) {
        const EventArray& a = s.plugin->store.tracks[t];
        std::memcpy(out, a.events, a.count * sizeof(SeqEvent));
        out += a.count;
      }
      benchmark::DoNotOptimize(scratch[k].data());
      benchmark::ClobberMemory();
      const double t1 = Now();
      RefreshEventSamples(*s.plugin);
      benchmark::ClobberMemory();
      const double t2 = Now();
      copy[k].push_back(t1 - t0);
      refresh[k].push_back(t2 - t1);
      // Both results read back (untimed) so neither can be dropped.
      const EventArray& last = s.plugin->store.tracks[kTrackCount - 1];
      check += last.events[last.count - 1].sample + scratch[k][s.events / 2].tick;
    }
  }
  benchmark::DoNotOptimize(check);
  for (int k = 0; k < 3; ++k) {
    const std::string q = "_q" + std::to_string(1 << k);
    state.counters["refresh_s" + q] = Median(refresh[k]);
    state.counters["memcpy_s" + q] = Median(copy[k]);
    state.counters["events" + q] = static_cast<double>(sessions[k]->events);
  }
  const double events = static_cast<double>(sessions[2]->events);
  state.counters["ratio"] = Median(refresh[2]) / Median(copy[2]);
  state.counters["ns_per_event"] = Median(refresh[2]) * 1e9 / events;
  state.counters["bytes"] = events * sizeof(SeqEvent);
}

#if SMT_SUITE_HAVE_FILES

uint64_t StoredEvents(const Plugin& p) {
  uint64_t n = 0;
  for (int t = 0; t < kTrackCount; ++t) n += p.store.tracks[t].count;
  return n;
}

// ------------------------------------------------------ 4. SMF import

// The 10 MB input and its 1/4 and 1/2 sizes. Each iteration imports each
// file in turn from disk as a new session (read, parse, validate, map onto
// the tracks), each size into a plug-in of its own.
void BM_SuiteSmfImport(benchmark::State& state) {
  std::string paths[3];
  double bytes[3];
  TestPlugin plugins[3];
  std::vector<double> seconds[3];
  for (int k = 0; k < 3; ++k) {
    paths[k] = SmfInput(1 << k);
    bytes[k] = static_cast<double>(std::filesystem::file_size(paths[k]));
    plugins[k].Init();
  }
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      const double t0 = Now();
      const SessionLoadResult result = ImportMidiPathQuietly(plugins[k].p, paths[k], false);
      const double t1 = Now();
      if (result != SessionLoadResult::kOk) {
        state.SkipWithError("the import failed");
        return;
      }
      seconds[k].push_back(t1 - t0);
    }
  }
  for (int k = 0; k < 3; ++k) {
    const std::string q = "_q" + std::to_string(1 << k);
    state.counters["seconds" + q] = Median(seconds[k]);
    state.counters["file_bytes" + q] = bytes[k];
    state.counters["events" + q] = static_cast<double>(StoredEvents(plugins[k].p));
  }
  state.counters["mb_per_s"] = bytes[2] / Median(seconds[2]) * 1e-6;
}

// ------------------------------------------------------ 5. SMF export

// The full input imported once (untimed); each iteration exports the
// session to a file (encode, temporary file, flush to disk, rename).
void BM_SuiteSmfExport(benchmark::State& state) {
  const std::string path = SmfInput(4);
  const std::string out = WorkFolder() + "/suite_export.mid";
  TestPlugin t;
  t.Init();
  if (ImportMidiPathQuietly(t.p, path, false) != SessionLoadResult::kOk) {
    state.SkipWithError("the import before the export failed");
    return;
  }
  std::vector<double> seconds;
  for (auto _ : state) {
    const double t0 = Now();
    const FileResult result = ExportMidiPathQuietly(t.p, out);
    const double t1 = Now();
    if (result != FileResult::kOk) {
      state.SkipWithError("the export failed");
      return;
    }
    seconds.push_back(t1 - t0);
  }
  const double bytes = static_cast<double>(std::filesystem::file_size(out));
  state.counters["seconds"] = Median(seconds);
  state.counters["mb_per_s"] = bytes / Median(seconds) * 1e-6;
  state.counters["file_bytes"] = bytes;
  state.counters["events"] = static_cast<double>(StoredEvents(t.p));
}

// -------------------------------------- 6. session save and load vs raw

// A session of `total` events over 16 tracks: note pairs and controllers
// with consistent ticks and samples.
void FillSessionEvents(Plugin& p, uint32_t total) {
  const uint32_t perTrack = total / 16;
  for (int t = 0; t < 16; ++t) {
    EnsureCapacity(p.store, kListTrack, perTrack + 1, t, -1);
    EventArray& a = p.store.tracks[t];
    for (uint32_t i = 0; i < perTrack; ++i) {
      const uint32_t tick = i * 30 + static_cast<uint32_t>(t);
      const uint8_t note = static_cast<uint8_t>(40 + (i / 4) % 40);
      SeqEvent e{kEventKind, 0, tick, 0xB0, 1, static_cast<uint8_t>(i & 0x7F), 0};
      if (i % 4 == 0) e = SeqEvent{kEventKind, 0, tick, 0x90, note, 100, 0};
      if (i % 4 == 2) e = SeqEvent{kEventKind, 0, tick, 0x80, note, 64, 0};
      a.events[i] = e;
    }
    a.count = perTrack;
    a.events[perTrack] = kEndMarker;
  }
  RefreshEventSamples(p);
}

// The raw reference: the same byte count written the way a save writes it
// (a temporary file, flushed to disk, renamed over the target) and read back
// whole. Returns false on any failure.
bool RawWrite(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
#if !defined(_WIN32)
  ok = fsync(fileno(f)) == 0 && ok;
#endif
  ok = std::fclose(f) == 0 && ok;
  return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The read goes into a new buffer, as a whole-file read into memory must.
bool RawRead(const std::string& path, size_t size, std::vector<uint8_t>& into) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  into = std::vector<uint8_t>(size);
  const size_t n = std::fread(into.data(), 1, size, f);
  std::fclose(f);
  return n == size;
}

// Each iteration: a raw write, the session save, a raw read, the session
// load (read, validate into a staging image, replace the session).
void BM_SuiteSession(benchmark::State& state) {
  const uint32_t total = suite::Smoke() ? 16000 : 1000000;
  const std::string sessionPath = WorkFolder() + "/suite_session.edl_qvx";
  const std::string rawPath = WorkFolder() + "/suite_raw.bin";
  TestPlugin t;
  t.Init();
  FillSessionEvents(t.p, total);
  if (SaveSession(t.p, sessionPath) != 0) {
    state.SkipWithError("the first save failed");
    return;
  }
  std::vector<uint8_t> image;
  if (ReadWholeFile(sessionPath, kMaxSessionFileBytes, image) != FileResult::kOk) {
    state.SkipWithError("the saved session cannot be read back");
    return;
  }
  std::vector<uint8_t> readBack;
  std::vector<double> rawWrite, save, rawRead, load;
  uint64_t check = 0;
  for (auto _ : state) {
    double t0 = Now();
    const bool wrote = RawWrite(rawPath, image);
    double t1 = Now();
    const int saved = SaveSession(t.p, sessionPath);
    double t2 = Now();
    const bool read = RawRead(rawPath, image.size(), readBack);
    double t3 = Now();
    const SessionLoadResult loaded = LoadSessionQuietly(t.p, sessionPath);
    double t4 = Now();
    if (!wrote || saved != 0 || !read || loaded != SessionLoadResult::kOk) {
      state.SkipWithError("a write or read failed");
      return;
    }
    rawWrite.push_back(t1 - t0);
    save.push_back(t2 - t1);
    rawRead.push_back(t3 - t2);
    load.push_back(t4 - t3);
    check += readBack[readBack.size() / 2] + StoredEvents(t.p);
  }
  benchmark::DoNotOptimize(check);
  state.counters["save_s"] = Median(save);
  state.counters["raw_write_s"] = Median(rawWrite);
  state.counters["save_ratio"] = Median(save) / Median(rawWrite);
  state.counters["load_s"] = Median(load);
  state.counters["raw_read_s"] = Median(rawRead);
  state.counters["load_ratio"] = Median(load) / Median(rawRead);
  state.counters["file_bytes"] = static_cast<double>(image.size());
  state.counters["events"] = static_cast<double>(StoredEvents(t.p));
}

#endif  // SMT_SUITE_HAVE_FILES

// Fixed iteration counts: each benchmark builds its input once and reports
// order statistics over its own iterations.
const bool registered = [] {
  const bool smoke = suite::Smoke();
  benchmark::RegisterBenchmark("BM_SuiteFill", BM_SuiteFill)->Iterations(smoke ? 300 : 20000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_SuiteRefresh", BM_SuiteRefresh)->Iterations(smoke ? 3 : 7)->Unit(benchmark::kMillisecond);
#if SMT_SUITE_HAVE_FILES
  benchmark::RegisterBenchmark("BM_SuiteSmfImport", BM_SuiteSmfImport)->Iterations(smoke ? 3 : 5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_SuiteSmfExport", BM_SuiteSmfExport)->Iterations(smoke ? 3 : 5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_SuiteSession", BM_SuiteSession)->Iterations(smoke ? 2 : 5)->Unit(benchmark::kMillisecond);
#endif
  return true;
}();

}  // namespace
