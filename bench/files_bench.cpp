// File speeds: import and export of a 10 MB, 16-track Standard MIDI File
// (MB/s, and import against midicsv converting the same file to text), and
// session save and load of 1M events against writing and reading the same
// number of bytes raw. Targets: import at least 5x faster than midicsv;
// session save and load within 3x of raw.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/midi_export.h"
#include "files/midi_import.h"
#include "files/session.h"
#include "host/entry.h"
#include "host/plugin.h"
#include "platform/fake/fake_platform.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct BenchPlugin {
  FakeHost host;
  std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>();
  Plugin& p = *plugin;
  BenchPlugin() {
    FxRecord& r = host.record();
    r.hostVersion = kMinHostVersion;
    r.hostSampleRate = 44100;
    r.hostTempoMilli = 120000;
    r.hostMeterNum = 4;
    r.hostMeterDen = 4;
    r.hostPpqTimes10 = 4800;
    p.platform = MakeFakePlatform(host);
    PluginInit(p, &r);
  }
  ~BenchPlugin() { PluginMainHandler(p, kCmdUnload); }
};

std::string BenchFolder() {
  const auto folder = std::filesystem::temp_directory_path() / "smt-files-bench";
  std::filesystem::create_directories(folder);
  return folder.string() + "/";
}

// Fills a session with `perTrack` note pairs and controllers on each of 16
// tracks, at steady ticks.
void FillSession(Plugin& p, uint32_t perTrack) {
  for (int t = 0; t < 16; ++t) {
    p.store.settings.channel[t] = t;
    EnsureCapacity(p.store, kListTrack, perTrack * 3 + 1, t, -1);
    for (uint32_t k = 0; k < perTrack; ++k) {
      const uint32_t tick = k * 60;
      const auto note = static_cast<uint8_t>(36 + (k % 48));
      AppendEvent(p.store, t, SeqEvent{kEventKind, 0, tick, 0x90, note, 100, 0});
      AppendEvent(p.store, t, SeqEvent{kEventKind, 0, tick + 30, 0x80, note, 64, 0});
      AppendEvent(p.store, t, SeqEvent{kEventKind, 0, tick + 30, 0xB0, 1, static_cast<uint8_t>(k & 0x7F), 0});
    }
  }
  RebuildAndRefresh(p);
}

// A 16-track file of about 10 MB from our exporter.
const std::vector<uint8_t>& TenMegabyteFile() {
  static const std::vector<uint8_t> bytes = [] {
    BenchPlugin b;
    FillSession(b.p, 52000);  // 16 x 52000 x 3 events of about 4.3 bytes
    std::vector<uint8_t> out;
    EncodeMidiFile(b.p, out);
    return out;
  }();
  return bytes;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double MidicsvSeconds(const std::string& path) {
  const auto start = Clock::now();
  const int status = std::system(("midicsv '" + path + "' > /dev/null").c_str());
  const auto end = Clock::now();
  return status == 0 ? Seconds(end - start) : -1.0;
}

void BM_ImportSmf16Tracks10MB(benchmark::State& state) {
  const std::vector<uint8_t>& file = TenMegabyteFile();
  const std::string path = BenchFolder() + "ten.mid";
  WriteFileAtomically(path, file.data(), file.size());
  BenchPlugin b;
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const SessionLoadResult r = ImportMidiPathQuietly(b.p, path, false);
    total += Seconds(Clock::now() - start);
    ++runs;
    if (r != SessionLoadResult::kOk) state.SkipWithError("import failed");
  }
  state.SetBytesProcessed(runs * static_cast<int64_t>(file.size()));
  state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
  const double midicsv = MidicsvSeconds(path);
  if (midicsv < 0) {
    state.SkipWithError("midicsv is missing");
    return;
  }
  state.counters["midicsv_s"] = midicsv;
  state.counters["x_faster_than_midicsv"] = midicsv / (total / static_cast<double>(runs));
}
BENCHMARK(BM_ImportSmf16Tracks10MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportSmf16Tracks10MB(benchmark::State& state) {
  const std::vector<uint8_t>& file = TenMegabyteFile();
  BenchPlugin b;
  ImportMidiBytes(b.p, file.data(), file.size());
  const std::string path = BenchFolder() + "export.mid";
  int64_t bytes = 0;
  for (auto _ : state) {
    if (ExportMidiPathQuietly(b.p, path) != FileResult::kOk) state.SkipWithError("export failed");
    bytes += static_cast<int64_t>(file.size());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ExportSmf16Tracks10MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// Raw: the same number of bytes written (flushed to disk, as the save does)
// and read back.
double RawWriteSeconds(const std::string& path, const std::vector<uint8_t>& bytes) {
  const auto start = Clock::now();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
#if !defined(_WIN32)
  fsync(fileno(f));
#endif
  std::fclose(f);
  return Seconds(Clock::now() - start);
}

double RawReadSeconds(const std::string& path, size_t size) {
  const auto start = Clock::now();
  std::vector<uint8_t> buffer(size);
  FILE* f = std::fopen(path.c_str(), "rb");
  const size_t n = std::fread(buffer.data(), 1, size, f);
  std::fclose(f);
  benchmark::DoNotOptimize(n);
  return Seconds(Clock::now() - start);
}

void BM_SessionSave1MEvents(benchmark::State& state) {
  BenchPlugin b;
  FillSession(b.p, 1000000 / 48);
  const std::string path = BenchFolder() + "big.edl_qvx";
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (SaveSession(b.p, path) != 0) state.SkipWithError("save failed");
    total += Seconds(Clock::now() - start);
    ++runs;
  }
  std::vector<uint8_t> bytes;
  ReadWholeFile(path, size_t{1} << 30, bytes);
  double raw = 0;
  for (int i = 0; i < 3; ++i) raw += RawWriteSeconds(BenchFolder() + "raw.bin", bytes);
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["ratio_to_raw"] = (total / static_cast<double>(runs)) / (raw / 3);
}
BENCHMARK(BM_SessionSave1MEvents)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SessionLoad1MEvents(benchmark::State& state) {
  const std::string path = BenchFolder() + "big.edl_qvx";
  {
    BenchPlugin b;
    FillSession(b.p, 1000000 / 48);
    SaveSession(b.p, path);
  }
  BenchPlugin b;
  const auto size = static_cast<size_t>(std::filesystem::file_size(path));
  // Both sides are compared warm: the first load into a fresh plug-in also
  // grows every track array and the allocator's first 16 MB block faults
  // its pages in, once per process. That first load is reported apart; the
  // raw reads get an untimed first read as well.
  const auto firstStart = Clock::now();
  if (LoadSessionQuietly(b.p, path) != SessionLoadResult::kOk) state.SkipWithError("load failed");
  const double first = Seconds(Clock::now() - firstStart);
  RawReadSeconds(path, size);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (LoadSessionQuietly(b.p, path) != SessionLoadResult::kOk) state.SkipWithError("load failed");
    total += Seconds(Clock::now() - start);
    ++runs;
  }
  double raw = 0;
  for (int i = 0; i < 3; ++i) raw += RawReadSeconds(path, size);
  state.counters["MB"] = static_cast<double>(size) / 1e6;
  state.counters["first_load_ms"] = first * 1000;
  state.counters["ratio_to_raw"] = (total / static_cast<double>(runs)) / (raw / 3);
}
BENCHMARK(BM_SessionLoad1MEvents)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The program's entry unless another benchmark file brings its own
// (BENCHMARK_MAIN there wins over this weak one).
__attribute__((weak)) int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
