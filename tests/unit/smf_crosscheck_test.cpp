// Cross-checks against independent MIDI file tools: midicsv/csvmidi, mido and
// the midi-file parser (installed by the test set-up; a missing tool fails
// with the command that installs it). Native only: the tools run on the
// build machine.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/midi_export.h"
#include "files/midi_import.h"
#include "files/smf_format.h"
#include "files_test_util.h"
#include "smf_test_util.h"
#include "test_plugin.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

const std::string kToolsDir = [] {
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/unit/")) + "/tests/tools/";
}();

// Runs a shell command; its standard output, and false when it failed.
bool RunTool(const std::string& command, std::string& out) {
  out.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return pclose(pipe) == 0;
}

// Why a tool could not run, with the command that installs it.
std::string Missing(const std::string& tool) {
  if (tool == "midi-file")
    return "the npm module midi-file is missing: run (cd tests/tools && npm ci), or ./test.sh";
  if (tool == "mido") return "python3-mido is missing: run apt-get install python3-mido, or ./test.sh";
  return tool + " is missing: run apt-get install midicsv, or ./test.sh";
}

// The midi-file module must be installed beside the dump scripts.
bool HasMidiFileModule() { return std::filesystem::exists(kToolsDir + "node_modules/midi-file/package.json"); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// midicsv's text in the normalised lines of the other two dumps.
std::vector<std::string> FromMidicsv(const std::string& csv) {
  std::vector<std::string> lines;
  for (const std::string& raw : Lines(csv)) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream in(raw);
    while (std::getline(in, field, ',')) {
      const size_t a = field.find_first_not_of(' ');
      f.push_back(a == std::string::npos ? "" : field.substr(a));
    }
    const std::string& type = f[2];
    if (type == "Header") {
      lines.push_back("header," + f[3] + "," + f[4] + "," + f[5]);
      continue;
    }
    const std::string head = std::to_string(std::stoi(f[0]) - 1) + "," + f[1] + ",";
    auto text = [&](size_t i) {
      std::string t = raw.substr(raw.find('"') + 1);
      return t.substr(0, t.rfind('"'));
      (void)i;
    };
    if (type == "Note_on_c") lines.push_back(head + "note_on," + f[3] + "," + f[4] + "," + f[5]);
    else if (type == "Note_off_c") lines.push_back(head + "note_off," + f[3] + "," + f[4] + "," + f[5]);
    else if (type == "Control_c") lines.push_back(head + "control," + f[3] + "," + f[4] + "," + f[5]);
    else if (type == "Program_c") lines.push_back(head + "program," + f[3] + "," + f[4]);
    else if (type == "Channel_aftertouch_c") lines.push_back(head + "pressure," + f[3] + "," + f[4]);
    else if (type == "Poly_aftertouch_c") lines.push_back(head + "poly," + f[3] + "," + f[4] + "," + f[5]);
    else if (type == "Pitch_bend_c") lines.push_back(head + "pitch," + f[3] + "," + f[4]);
    else if (type == "Tempo") lines.push_back(head + "tempo," + f[3]);
    else if (type == "Time_signature") lines.push_back(head + "meter," + f[3] + "," + std::to_string(1 << std::stoi(f[4])));
    else if (type == "Marker_t") lines.push_back(head + "marker," + text(3));
    else if (type == "Title_t") lines.push_back(head + "name," + text(3));
    else if (type == "End_track") lines.push_back(head + "end");
  }
  return lines;
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& line : v) s += line + "\n";
  return s;
}

// A session with two tempos, two meters, markers, names and every channel
// message kind, on two tracks with a velocity scale on one.
void BuildSession(Plugin& p) {
  TimeState& t = p.time;
  t.map.rows[1] = t.map.rows[0];
  t.map.rows[1].startTick = 1920;
  t.map.rows[1].tempo = 90.0;
  t.map.rows[2] = t.map.rows[0];
  t.map.rows[2].startTick = 3840;
  t.map.rows[2].tempo = 90.0;
  t.map.rows[2].numerator = 3;
  t.map.rows[2].denominator = 8;
  TerminateTempoMap(t.map, 3);
  TrackSettings& s = p.store.settings;
  s.channel[0] = 3;
  s.program[0] = 5;
  s.volume[0] = 77;
  s.bank[0] = 129;
  s.velocityScale[0] = 32;  // 50 %
  SetText(s.name[0], 64, "Keys");
  AppendEvent(p.store, 0, Ev(0, 0, 0x90, 60, 100));
  AppendEvent(p.store, 0, Ev(0, 240, 0xA0, 60, 20));
  AppendEvent(p.store, 0, Ev(0, 480, 0x80, 60, 64));
  AppendEvent(p.store, 0, Ev(0, 480, 0xB0, 64, 127));
  AppendEvent(p.store, 0, Ev(0, 960, 0xC0, 9, 0));
  AppendEvent(p.store, 0, Ev(0, 1000, 0xD0, 33, 0));
  AppendEvent(p.store, 0, Ev(0, 2000, 0xE0, 0x00, 0x40));
  AppendEvent(p.store, 0, Ev(0, 4000, 0xE0, 0x7F, 0x7F));
  s.channel[5] = 9;
  SetText(s.name[5], 64, "Drums");
  for (uint32_t k = 0; k < 12; ++k) {
    AppendEvent(p.store, 5, Ev(0, k * 360, 0x90, 36 + (k % 3), 90 + k));
    AppendEvent(p.store, 5, Ev(0, k * 360 + 30, 0x80, 36 + (k % 3), 0));
  }
  AddMarker(p, 0, 0, "Start");
  AddMarker(p, 0, 3840, "Waltz");
  RebuildAndRefresh(p);
}

// What the export of BuildSession means, written by hand.
std::vector<std::string> ExpectedMeaning() {
  std::vector<std::string> e = {"header,1,3,480",
                                "0,0,tempo,500000", "0,0,meter,4,4", "0,0,marker,Start",
                                "0,1920,tempo,666666", "0,3840,meter,3,8", "0,3840,marker,Waltz", "0,3840,end",
                                "1,0,name,Keys",
                                "1,0,control,3,0,1", "1,0,control,3,32,1", "1,0,program,3,5", "1,0,control,3,7,77",
                                "1,0,note_on,3,60,50", "1,240,poly,3,60,20", "1,480,note_off,3,60,64",
                                "1,480,control,3,64,127", "1,960,program,3,9", "1,1000,pressure,3,33",
                                "1,2000,pitch,3,8192", "1,4000,pitch,3,16383", "1,4000,end",
                                "2,0,name,Drums", "2,0,control,9,7,100"};
  for (uint32_t k = 0; k < 12; ++k) {
    e.push_back("2," + std::to_string(k * 360) + ",note_on,9," + std::to_string(36 + k % 3) + "," +
                std::to_string(90 + k));
    e.push_back("2," + std::to_string(k * 360 + 30) + ",note_off,9," + std::to_string(36 + k % 3) + ",0");
  }
  e.push_back("2," + std::to_string(11 * 360 + 30) + ",end");
  return e;
}

struct CrossCheck : ::testing::Test {
  TempFolder folder;
};

TEST_F(CrossCheck, OurExportMeansTheSameToMidicsvMidoAndMidiFile) {
  TestPlugin t;
  t.Init();
  BuildSession(t.p);
  const std::string path = folder / "ours.mid";
  ASSERT_EQ(ExportMidiPath(t.p, path), 0);
  const std::vector<std::string> expected = ExpectedMeaning();

  std::string out;
  ASSERT_TRUE(RunTool("midicsv '" + path + "'", out)) << Missing("midicsv");
  EXPECT_EQ(Join(FromMidicsv(out)), Join(expected)) << "midicsv";
  ASSERT_TRUE(RunTool("/usr/bin/python3 '" + kToolsDir + "mido_dump.py' '" + path + "'", out)) << Missing("mido");
  EXPECT_EQ(out, Join(expected)) << "mido";
  ASSERT_TRUE(HasMidiFileModule()) << Missing("midi-file");
  ASSERT_TRUE(RunTool("node '" + kToolsDir + "midi_file_dump.js' '" + path + "'", out)) << Missing("midi-file");
  // The parser turns a note-on of velocity 0 into a note-off; we write none.
  // Every status byte is written, so nothing is read in running status.
  EXPECT_EQ(out, Join(expected)) << "midi-file";
  EXPECT_EQ(out.find("running"), std::string::npos);
}

// One fixture written as midicsv text, turned into files by csvmidi with
// running status and with every status byte (-x); both import alike.
TEST_F(CrossCheck, CsvmidiFilesWithAndWithoutRunningStatusImportAlike) {
  const std::string csv =
      "0, 0, Header, 1, 2, 240\n"
      "1, 0, Start_track\n"
      "1, 0, Tempo, 750000\n"             // 80 BPM
      "1, 0, Time_signature, 2, 2, 24, 8\n"
      "1, 480, Marker_t, \"Two\"\n"
      "1, 480, End_track\n"
      "2, 0, Start_track\n"
      "2, 0, Title_t, \"Line\"\n"
      "2, 0, Note_on_c, 6, 72, 100\n"
      "2, 120, Note_on_c, 6, 72, 0\n"     // velocity 0: a note-off of velocity 64
      "2, 120, Note_on_c, 6, 74, 90\n"
      "2, 240, Note_off_c, 6, 74, 10\n"
      "2, 240, Pitch_bend_c, 6, 12288\n"
      "2, 241, Control_c, 6, 1, 33\n"
      "2, 241, End_track\n"
      "0, 0, End_of_file\n";
  const std::string text = folder / "fixture.csv";
  {
    FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(csv.c_str(), f);
    std::fclose(f);
  }
  std::string out;
  for (const char* flags : {"", "-x"}) {
    SCOPED_TRACE(flags);
    const std::string mid = folder / (std::string("fixture") + flags + ".mid");
    ASSERT_TRUE(RunTool(std::string("csvmidi ") + flags + " '" + text + "' '" + mid + "'", out)) << Missing("csvmidi");
    TestPlugin t;
    t.Init();
    ASSERT_EQ(ImportMidiPath(t.p, mid, false), 0);
    EXPECT_EQ(t.p.time.base.ticksPerQuarter, 240u);
    EXPECT_EQ(t.p.time.map.rows[0].tempo, 80.0);
    EXPECT_EQ(t.p.time.map.rows[0].numerator, 2u);
    EXPECT_STREQ(t.p.store.settings.name[0], "Line");
    EXPECT_EQ(t.p.store.settings.channel[0], 6);
    const EventArray& a = t.p.store.tracks[0];
    ASSERT_EQ(a.count, 6u);
    // 80 BPM, 44100 Hz, 240 ticks: 137.8125 samples per tick.
    const uint32_t ticks[6] = {0, 120, 120, 240, 240, 241};
    const uint32_t samples[6] = {0, 16538, 16538, 33075, 33075, 33213};
    const uint8_t status[6] = {0x90, 0x80, 0x90, 0x80, 0xE0, 0xB0};
    const uint8_t d1[6] = {72, 72, 74, 74, 0x00, 1};
    const uint8_t d2[6] = {100, 64, 90, 10, 0x60, 33};
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(a.events[k].tick, ticks[k]);
      EXPECT_EQ(a.events[k].sample, samples[k]);
      EXPECT_EQ(a.events[k].status, status[k]);
      EXPECT_EQ(a.events[k].data1, d1[k]);
      EXPECT_EQ(a.events[k].data2, d2[k]);
    }
    ASSERT_EQ(t.p.store.markers.count, 1u);
    EXPECT_EQ(t.p.store.markers.items[0].sample, 66150u);
  }
}

TEST_F(CrossCheck, MidoWrittenFileWithRunningStatusImports) {
  const std::string mid = folder / "mido.mid";
  std::string out;
  ASSERT_TRUE(RunTool("/usr/bin/python3 '" + kToolsDir + "mido_write.py' '" + mid + "'", out)) << Missing("mido");
  ASSERT_TRUE(HasMidiFileModule()) << Missing("midi-file");
  ASSERT_TRUE(RunTool("node '" + kToolsDir + "midi_file_dump.js' '" + mid + "'", out)) << Missing("midi-file");
  EXPECT_NE(out.find("running"), std::string::npos);  // the fixture does use running status
  TestPlugin t;
  t.Init();
  ASSERT_EQ(ImportMidiPath(t.p, mid, false), 0);
  EXPECT_EQ(t.p.time.base.ticksPerQuarter, 96u);
  EXPECT_EQ(t.p.time.map.rows[0].tempo, 100.0);
  EXPECT_EQ(t.p.time.map.rows[0].numerator, 3u);
  EXPECT_STREQ(t.p.store.settings.name[0], "Mido");
  EXPECT_EQ(t.p.store.settings.channel[0], 4);
  const EventArray& a = t.p.store.tracks[0];
  ASSERT_EQ(a.count, 5u);
  // 100 BPM, 96 ticks: 275.625 samples per tick.
  const uint32_t samples[5] = {0, 13230, 26460, 52920, 52920};
  const uint8_t status[5] = {0x90, 0x90, 0x80, 0x80, 0xE0};
  const uint8_t d2[5] = {90, 80, 64, 30, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(a.events[k].sample, samples[k]) << k;
    EXPECT_EQ(a.events[k].status, status[k]) << k;
    EXPECT_EQ(a.events[k].data2, d2[k]) << k;
  }
  EXPECT_EQ(t.p.store.markers.items[0].tick, 288u);
}

// A note-on as heard: channel, note, time in seconds.
struct Heard {
  int channel;
  int note;
  double seconds;
};
using HeardByChannel = std::map<int, std::vector<Heard>>;

HeardByChannel ByChannel(std::vector<Heard> notes) {
  std::sort(notes.begin(), notes.end(), [](const Heard& a, const Heard& b) {
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.note < b.note;
  });
  HeardByChannel out;
  for (const Heard& h : notes) out[h.channel].push_back(h);
  return out;
}

// "channel,note,seconds" lines.
HeardByChannel ParseHeard(const std::string& text) {
  std::vector<Heard> notes;
  for (const std::string& line : Lines(text)) {
    Heard h{};
    if (std::sscanf(line.c_str(), "%d,%d,%lf", &h.channel, &h.note, &h.seconds) == 3) notes.push_back(h);
  }
  return ByChannel(notes);
}

// midicsv's note-ons in seconds, over one tempo map of every track's tempo
// events (500000 us per quarter before the first).
HeardByChannel HeardFromMidicsv(const std::string& csv) {
  struct Tempo {
    long tick;
    double us;
  };
  std::vector<Tempo> tempos;
  struct Raw {
    long tick;
    int channel, note;
  };
  std::vector<Raw> raw;
  double division = 0;
  for (const std::string& line : Lines(csv)) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) f.push_back(field.substr(field.find_first_not_of(' ')));
    if (f.size() < 3) continue;
    if (f[2] == "Header") division = std::stod(f[5]);
    if (f[2] == "Tempo") tempos.push_back({std::stol(f[1]), std::stod(f[3])});
    if (f[2] == "Note_on_c" && std::stoi(f[5]) > 0) raw.push_back({std::stol(f[1]), std::stoi(f[3]), std::stoi(f[4])});
  }
  std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
  std::vector<Heard> notes;
  for (const Raw& r : raw) {
    double s = 0, us = 500000;
    long at = 0;
    for (const Tempo& t : tempos) {
      if (t.tick > r.tick) break;
      s += (t.tick - at) * us / division / 1e6;
      at = t.tick;
      us = t.us;
    }
    notes.push_back({r.channel, r.note, s + (r.tick - at) * us / division / 1e6});
  }
  return ByChannel(notes);
}

// What the imported session plays: every track's note-ons on the track's
// channel, at their samples.
HeardByChannel HeardFromSession(const Plugin& p) {
  std::vector<Heard> notes;
  for (int t = 0; t < kTrackCount; ++t) {
    const EventArray& a = p.store.tracks[t];
    for (uint32_t i = 0; i < a.count; ++i)
      if (a.events[i].status == 0x90)
        notes.push_back({p.store.settings.channel[t], a.events[i].data1,
                         a.events[i].sample / static_cast<double>(p.time.base.sampleRate)});
  }
  return ByChannel(notes);
}

// Every channel has the tool's notes, each within 1 ms of the tool's time,
// and notes the tool plays together lie within 1 ms of each other.
void ExpectHeardAlike(const HeardByChannel& tool, const HeardByChannel& ours, const char* name) {
  SCOPED_TRACE(name);
  ASSERT_FALSE(tool.empty());
  for (const auto& [channel, expected] : tool) {
    SCOPED_TRACE("channel " + std::to_string(channel + 1));
    const auto found = ours.find(channel);
    ASSERT_NE(found, ours.end()) << "the channel lost all its notes";
    const std::vector<Heard>& got = found->second;
    ASSERT_EQ(got.size(), expected.size()) << "the channel lost notes";
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].note, expected[i].note) << i;
      EXPECT_LE(std::fabs(got[i].seconds - expected[i].seconds), 0.001) << i << " at " << expected[i].seconds;
    }
  }
  // Together in the original: the same time to the tool, whatever channel.
  std::vector<std::pair<double, double>> pairs;  // tool time, our time
  for (const auto& [channel, expected] : tool) {
    const auto found = ours.find(channel);
    if (found == ours.end() || found->second.size() != expected.size()) continue;
    for (size_t i = 0; i < expected.size(); ++i) pairs.emplace_back(expected[i].seconds, found->second[i].seconds);
  }
  std::sort(pairs.begin(), pairs.end());
  size_t groups = 0;
  for (size_t i = 0; i < pairs.size();) {
    size_t j = i;
    double low = pairs[i].second, high = pairs[i].second;
    while (j < pairs.size() && std::fabs(pairs[j].first - pairs[i].first) < 1e-6) {
      low = std::min(low, pairs[j].second);
      high = std::max(high, pairs[j].second);
      ++j;
    }
    if (j - i > 1) ++groups;
    EXPECT_LE(high - low, 0.001) << "notes together at " << pairs[i].first << " s drift apart";
    i = j;
  }
  EXPECT_GT(groups, 0u);
}

// A chunk from (tick, message bytes) pairs in tick order: deltas as VLQs.
void TimedChunk(SmfBytes& file, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& events) {
  std::vector<uint8_t> data;
  uint32_t last = 0;
  for (const auto& [tick, bytes] : events) {
    WriteVlq(data, tick - last);
    last = tick;
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
  Chunk(file, data);
}

// A file as users have them, at division 1000 (no session resolution: the
// host's 480 stays, and every tick is converted):
// - chunk 0 plays notes (channel 1) besides the tempo (120 BPM) and a meter
//   change to 3/4 at tick 16000;
// - chunk 1 plays channels 2 and 10 and sets 90 BPM at tick 6000, before
//   the conductor's meter entry;
// - chunk 2 plays channel 3 in chords with chunk 1's channel 2.
// Odd deltas (333, 667) make any rounding per delta add up.
SmfBytes UsersFile() {
  using Event = std::pair<uint32_t, std::vector<uint8_t>>;
  SmfBytes f = Header(1, 3, 1000);
  std::vector<Event> c0 = {{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}};  // 500000 us: 120 BPM
  for (uint32_t k = 0; k < 12; ++k) {
    c0.push_back({k * 1667, {0x90, 60, 100}});
    c0.push_back({k * 1667 + 500, {0x80, 60, 64}});
  }
  c0.push_back({16000, {0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08}});  // 3/4
  std::vector<Event> c1, c2;
  for (uint32_t k = 0; k < 40; ++k) {
    const uint32_t at = 333 + k * 667;
    c1.push_back({at, {0x91, static_cast<uint8_t>(64 + k % 5), 90}});
    c1.push_back({at, {0x99, 36, 110}});
    c1.push_back({at + 333, {0x81, static_cast<uint8_t>(64 + k % 5), 0}});
    c1.push_back({at + 333, {0x89, 36, 0}});
    c2.push_back({at, {0x92, static_cast<uint8_t>(52 + k % 7), 80}});
    c2.push_back({at + 333, {0x82, static_cast<uint8_t>(52 + k % 7), 64}});
  }
  c1.push_back({6000, {0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2B}});  // 666667 us: 90 BPM
  auto byTick = [](const Event& a, const Event& b) { return a.first < b.first; };
  std::stable_sort(c1.begin(), c1.end(), byTick);
  TimedChunk(f, c0);
  TimedChunk(f, c1);
  TimedChunk(f, c2);
  return f;
}

TEST_F(CrossCheck, UsersFileSoundsAsTheToolsHearIt) {
  const std::string path = folder / "users.mid";
  WriteAll(path, UsersFile());
  TestPlugin t;
  t.Init();
  ASSERT_EQ(ImportMidiPath(t.p, path, false), 0);
  ASSERT_EQ(t.p.time.base.ticksPerQuarter, 480u);
  // 6000 / 1000 * 480 = 2880 ticks: 90 BPM from there.
  ASSERT_GE(TempoEntryCount(t.p.time.map), 2u);
  EXPECT_EQ(t.p.time.map.rows[1].startTick, 2880u);
  EXPECT_EQ(t.p.time.map.rows[1].tempo, 89.999);  // 60 / 0.666667 = 89.99995, cut to 0.001 BPM
  const HeardByChannel ours = HeardFromSession(t.p);

  std::string out;
  ASSERT_TRUE(RunTool("midicsv '" + path + "'", out)) << Missing("midicsv");
  ExpectHeardAlike(HeardFromMidicsv(out), ours, "midicsv");
  ASSERT_TRUE(RunTool("/usr/bin/python3 '" + kToolsDir + "mido_seconds.py' '" + path + "'", out)) << Missing("mido");
  ExpectHeardAlike(ParseHeard(out), ours, "mido");
  ASSERT_TRUE(HasMidiFileModule()) << Missing("midi-file");
  ASSERT_TRUE(RunTool("node '" + kToolsDir + "midi_file_seconds.js' '" + path + "'", out)) << Missing("midi-file");
  ExpectHeardAlike(ParseHeard(out), ours, "midi-file");
}

}  // namespace
#endif
