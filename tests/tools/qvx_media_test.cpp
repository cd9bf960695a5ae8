// qvx render-audio and draw, run as commands, their files read back by
// independent readers: the WAV by Python's wave module (wav_probe.py), the
// PNG by ImageMagick's decoder. Every expected sample, pixel and colour is
// worked out by hand from the fixtures below.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/session.h"
#include "model/track_store.h"
#include "qvx_session.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    path = fs::temp_directory_path() / ("qvx_media_test_" + std::to_string(getpid()));
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code e;
    fs::remove_all(path, e);
  }
  std::string operator/(const char* name) const { return (path / name).string(); }
};

struct Ran {
  int status = -1;
  std::string out;
};

// Runs a shell command, its stderr joined to stdout.
Ran Shell(const std::string& command) {
  Ran r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Qvx() { return SMT_QVX_PATH; }

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// ------------------------------------------------------------------ audio

constexpr int kRate = 44100;
constexpr int kMs = kRate / 1000;  // 44 frames

std::vector<long> Probe(const std::string& wav, const std::string& queries) {
  const Ran r = Shell("/usr/bin/python3 " SMT_SOURCE_DIR "/tests/tools/wav_probe.py " + wav + " " + queries);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<long> values;
  std::istringstream in(r.out);
  long v;
  while (in >> v) values.push_back(v);
  return values;
}

// The played log: notes on three ports that start at known samples, each
// after a silence. Port 0 channel 1 a piano note at 0.5 s (held 0.25 s);
// port 7 channel 1 an organ note at 2.5 s + 17 frames (not on a 64-frame
// block); port 15 channel 10 (drums) a snare at 5 s + 5 frames. The organ
// sounds for as long as its key is held. An all-notes-off for port 0's
// channel 1 at 2.6 s must leave it sounding (every port has channels of its
// own); its key is released only by an all-notes-off that the host logged
// with sample 0 after a later message on port 7 (as it logs messages queued
// between buffers), which must take effect at 2.75 s, where the port had got
// to, not at sample 0.
constexpr long kPianoAt = 22050;
constexpr long kOrganAt = 110250 + 17;
constexpr long kSnareAt = 220500 + 5;
const char* const kPlayedLog =
    "0,0,192,0,0\n"
    "7,0,192,19,0\n"    // port 7 channel 1: church organ
    "15,0,201,0,0\n"    // channel 10: the standard kit
    "0,22050,144,60,100\n"
    "0,33075,128,60,64\n"
    "7,110267,144,60,100\n"
    "0,114660,176,123,0\n"  // all notes off on port 0 channel 1: not port 7's
    "7,121275,176,7,100\n"  // a controller at 2.75 s, then the logged all-notes-off
    "7,0,176,123,0\n"
    "15,220505,153,38,110\n"
    "15,224910,137,38,0\n";

TEST(QvxRenderAudio, NotesStartAtTheirSamplesOnEveryPortAndSilenceStaysSilent) {
  Folder dir;
  const std::string csv = dir / "played.csv", wav = dir / "played.wav";
  WriteText(csv, kPlayedLog);
  const Ran r = Shell(Qvx() + " render-audio " + csv + " " + wav);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("44100 Hz stereo 16-bit, peak -"), std::string::npos) << r.out;

  const std::vector<long> format = Probe(wav, "format");
  ASSERT_EQ(format.size(), 4u);
  EXPECT_EQ(format[0], 2);
  EXPECT_EQ(format[1], kRate);
  EXPECT_EQ(format[2], 2);
  EXPECT_GT(format[3], kSnareAt + 100 * kMs);

  // Each note: nothing at all in the 0.3 s before it, and sound (above
  // -60 dBFS) within 5 ms after its sample. The synthesizer starts notes at
  // its 64-frame blocks and each sample has a short lead-in, so the onset is
  // a little after the message, never before it.
  for (const long at : {kPianoAt, kOrganAt, kSnareAt}) {
    const std::vector<long> v = Probe(wav, "peak " + std::to_string(at - 300 * kMs) + " " + std::to_string(at) +
                                               " onset " + std::to_string(at) + " " + std::to_string(at + 50 * kMs) +
                                               " 32");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], 0) << "sound before the note at " << at;
    EXPECT_GE(v[1], at) << "note at " << at;
    EXPECT_LE(v[1], at + 5 * kMs) << "note at " << at;
  }
  // The organ sounds on to 2.75 s, past port 0's all-notes-off.
  const std::vector<long> held = Probe(wav, "peak 119070 121275");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_GT(held[0], 1000) << "the organ stopped early";

  // The silent stretches: from 0 to the first note, and the last 0.3 s
  // before each later note (checked above); the organ stops: 1.5 s after
  // the all-notes-off at 2.75 s its release and the reverb are over (at
  // about 4.35 s; the held organ would still sound at full level).
  const std::vector<long> quiet = Probe(wav, "peak 0 " + std::to_string(kPianoAt) + " peak " +
                                                 std::to_string(121275 + 77175) + " " + std::to_string(kSnareAt));
  ASSERT_EQ(quiet.size(), 2u);
  EXPECT_EQ(quiet[0], 0);
  EXPECT_EQ(quiet[1], 0) << "the organ went on sounding";
}

TEST(QvxRenderAudio, BadInputIsReportedAndNoFileIsWritten) {
  Folder dir;
  const std::string wav = dir / "out.wav";
  struct Case {
    const char* name;
    const char* log;
    const char* extra;
    const char* message;
  };
  const Case cases[] = {
      {"a field missing", "0,100,144,60,100\n0,200,128,60\n", "", "line 2: not port,sample,status,data1,data2"},
      {"port beyond 15", "16,100,144,60,100\n", "", "line 1: port 16 is not a host port (0-15)"},
      {"a data byte above 127", "0,100,144,60,128\n", "", "line 1: not a channel message"},
      {"a system message", "0,100,240,0,0\n", "", "line 1: not a channel message"},
      {"no sound font", "0,100,144,60,100\n", " --soundfont /nonexistent.sf2", "not a readable SoundFont"},
  };
  for (const Case& c : cases) {
    const std::string csv = dir / "bad.csv";
    WriteText(csv, c.log);
    const Ran r = Shell(Qvx() + " render-audio " + csv + " " + wav + c.extra);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
    EXPECT_FALSE(fs::exists(wav)) << c.name;
    EXPECT_FALSE(fs::exists(wav + ".tmp")) << c.name;
  }
  const Ran usage = Shell(Qvx() + " render-audio only-one-file.csv");
  EXPECT_EQ(usage.status, 2) << usage.out;
}

// ---------------------------------------------------------------- picture

struct Rgb {
  int r, g, b;
};

// The picture's pixels as ImageMagick decodes them.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  Rgb At(int x, int y) const {
    const size_t k = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {static_cast<uint8_t>(rgb[k]), static_cast<uint8_t>(rgb[k + 1]), static_cast<uint8_t>(rgb[k + 2])};
  }
};

Picture Read(const std::string& png, int width, int height) {
  Picture p;
  const Ran size = Shell("identify -format '%w %h' " + png);
  std::istringstream(size.out) >> p.width >> p.height;
  EXPECT_EQ(p.width, width);
  EXPECT_EQ(p.height, height);
  p.rgb = Shell("convert " + png + " -depth 8 rgb:-").out;
  EXPECT_EQ(p.rgb.size(), static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  return p;
}

::testing::AssertionResult Near(const Picture& p, int x, int y, Rgb want, int tolerance = 0) {
  if (p.rgb.size() < static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3)
    return ::testing::AssertionFailure() << "no picture";
  const Rgb got = p.At(x, y);
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g << ","
                                       << got.b << ", not " << want.r << "," << want.g << "," << want.b;
}

// A session at 44100 Hz, 480 ticks a quarter: 120 BPM 4/4 for bars 1-2
// (88200 samples a bar), then 60 BPM 3/4 from bar 3 (tick 3840, sample
// 176400; 44100 samples a beat, 132300 a bar): bar 4 starts at 308700 and
// bar 5 at 441000. One track (port 1, channel 1) with note 60 from beat 2 to
// beat 4 of bar 1 (samples 22050-66150) and controller 7 = 127 half a beat
// after beat 3 of bar 3 (tick 5040, sample 286650); a marker "Verse" on
// beat 2 of bar 2 (tick 2400, sample 110250).
void WriteSession(const std::string& path) {
  QvxSession s(kRate);
  Plugin& p = s.p;
  TempoMap& map = p.time.map;
  const struct {
    uint32_t tick;
    double tempo;
    uint32_t numerator;
  } rows[] = {{0, 120.0, 4}, {3840, 60.0, 3}};
  for (uint32_t i = 0; i < 2; ++i) {
    TempoEntry& e = map.rows[i];
    e = TempoEntry();
    e.startTick = rows[i].tick;
    e.startSample = e.measure = e.beat = e.tickInBeat = e.measureOffset = 0;
    e.measureAnchor = kNoMeasureAnchor;
    e.tempo = rows[i].tempo;
    e.numerator = rows[i].numerator;
    e.denominator = 4;
  }
  TerminateTempoMap(map, 2);
  p.time.base.ticksPerQuarter = p.time.cursor.ticksPerQuarter = 480;
  TrackSettings& set = p.store.settings;
  std::memcpy(set.name[0], "Keys", 5);
  set.channel[0] = 0;
  set.outputPort[0] = 0;
  AppendEvent(p.store, 0, SeqEvent{kEventKind, 0, 480, 0x90, 60, 100, 0});
  AppendEvent(p.store, 0, SeqEvent{kEventKind, 0, 1440, 0x80, 60, 64, 0});
  AppendEvent(p.store, 0, SeqEvent{kEventKind, 0, 5040, 0xB0, 7, 127, 0});
  RecordArray<Marker>& m = p.store.markers;
  EnsureCapacity(p.store, kListMarkers, 1, -1, -1);
  m.items[0] = Marker{kMarkerKind, 0, 2400, {}};
  std::memcpy(m.items[0].text, "Verse", 5);
  m.count = 1;
  std::memset(&m.items[1], 0xFF, sizeof(Marker));
  RebuildAndRefresh(p);
  ASSERT_EQ(p.store.tracks[0].events[0].sample, 22050u);
  ASSERT_EQ(p.store.tracks[0].events[2].sample, 286650u);
  ASSERT_EQ(SaveSession(p, path), 0);
}

// The fixed layout: title 28 px, ruler 64 px (markers 18, tempo 18, bars 28
// from y 64), lanes from y 92; a 1200-pixel picture keeps a 200-pixel
// header, so the note area is 1000 pixels from x 200.
constexpr int kWidth = 1200, kHeight = 192;  // one lane of 100 pixels
constexpr int kBarBandY = 80;                // inside the bar band (64-91)
const Rgb kRulerLine{0, 160, 255};
const Rgb kLane{38, 38, 43};

TEST(QvxDraw, NoteBarsRulerLinesMarkersAndControllerMarksLandWhereComputed) {
  Folder dir;
  const std::string session = dir / "s.edl_qvx", png = dir / "s.png", spectrum = dir / "spectrum.png";
  WriteSession(session);
  const std::string size = " --width " + std::to_string(kWidth) + " --height " + std::to_string(kHeight);
  const Ran r = Shell(Qvx() + " draw " + session + " " + png + " --from 1 --to 4" + size);
  ASSERT_EQ(r.status, 0) << r.out;
  const Ran r1 = Shell(Qvx() + " draw " + session + " " + spectrum + " --from 1 --to 4 --colors 1" + size);
  ASSERT_EQ(r1.status, 0) << r1.out;
  const Picture p = Read(png, kWidth, kHeight);
  const Picture s = Read(spectrum, kWidth, kHeight);

  // Bars 1-4 are samples 0-441000 over 1000 pixels: x = 200 + sample / 441.
  // Measure lines of the ruler: bar 2 (88200) at x 400 and bar 4 (308700)
  // at 900 (bar 3's, at 600, has the tempo change's line over it); their
  // neighbours are band background.
  for (const int x : {400, 900}) {
    EXPECT_TRUE(Near(p, x, kBarBandY, kRulerLine));
    EXPECT_FALSE(Near(p, x - 2, kBarBandY, kRulerLine, 40));
  }
  // Note 60 in the track's pitch window (low note 32, 40 notes): pitch step
  // (100 - 9) / 40 = 2.275, so 2-pixel bars; bottom 92 + 100 - 4 = 188,
  // top 188 - trunc(2.275 * 28) - 2 = 123: rows 123 and 124. It runs from x
  // 250 (22050) to 350 (66150), with a black left edge.
  const Rgb single{200, 200, 0}, c{215, 0, 0};
  for (const int y : {123, 124}) {
    EXPECT_TRUE(Near(p, 300, y, single));
    EXPECT_TRUE(Near(p, 349, y, single));
    EXPECT_TRUE(Near(s, 300, y, c));  // full spectrum: C is red
    EXPECT_TRUE(Near(p, 250, y, {0, 0, 0}));
  }
  EXPECT_TRUE(Near(p, 320, 122, kLane));
  EXPECT_TRUE(Near(p, 320, 125, kLane));
  EXPECT_TRUE(Near(p, 352, 123, kLane));
  // The controller mark at 286650: x 850, 32 pixels high (127/127 of 35% of
  // 92), rising from y 188 to 157, in the volume colour (240, 240, 0) at 80%
  // over the lane: about (200, 200, 9).
  EXPECT_TRUE(Near(p, 850, 180, {200, 200, 9}, 2));
  EXPECT_TRUE(Near(p, 850, 150, kLane));
  EXPECT_TRUE(Near(p, 851, 180, kLane));
  // The marker's flag at 110250, x 450-457 from y 30 to 38.
  EXPECT_TRUE(Near(p, 451, 34, {230, 60, 60}));

  // Bars 3-4 alone: 176400-441000 (264600 samples) over 1000 pixels; bar 4
  // starts 132300 samples in, at x 700.
  const std::string part = dir / "part.png";
  const Ran r2 = Shell(Qvx() + " draw " + session + " " + part + " --from 3 --to 4" + size);
  ASSERT_EQ(r2.status, 0) << r2.out;
  const Picture q = Read(part, kWidth, kHeight);
  EXPECT_TRUE(Near(q, 700, kBarBandY, kRulerLine));
  EXPECT_TRUE(Near(q, 850, 180, kLane)) << "the controller mark is now at x 200 + 110250 / 264.6 = 616";
  EXPECT_TRUE(Near(q, 616, 180, {200, 200, 9}, 2));
}

TEST(QvxDraw, BadRequestsAreReportedAndNoFileIsWritten) {
  Folder dir;
  const std::string session = dir / "s.edl_qvx", png = dir / "out.png";
  WriteSession(session);
  struct Case {
    const char* name;
    const char* args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"from after to", " --from 4 --to 2", 1, "--from not after --to"},
      {"too narrow", " --width 20", 1, "pixels wide"},
      {"colour mode out of range", " --colors 14", 2, "usage: qvx draw"},
      {"bar zero", " --from 0", 2, "usage: qvx draw"},
  };
  for (const Case& c : cases) {
    const Ran r = Shell(Qvx() + " draw " + session + " " + png + c.args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.name << ": " << r.out;
    EXPECT_FALSE(fs::exists(png)) << c.name;
  }
  const Ran missing = Shell(Qvx() + " draw " + (dir / "none.edl_qvx") + " " + png);
  EXPECT_EQ(missing.status, 1) << missing.out;
  EXPECT_FALSE(fs::exists(png));
}

}  // namespace
