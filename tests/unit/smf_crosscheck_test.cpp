// Cross-checks against independent MIDI file tools: midicsv/csvmidi, mido and
// the midi-file parser (installed by the test set-up; a missing tool fails).
// Native only: the tools run on the build machine.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "files/midi_export.h"
#include "files/midi_import.h"
#include "files_test_util.h"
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
  ASSERT_TRUE(RunTool("midicsv '" + path + "'", out)) << "midicsv missing or failed";
  EXPECT_EQ(Join(FromMidicsv(out)), Join(expected)) << "midicsv";
  ASSERT_TRUE(RunTool("/usr/bin/python3 '" + kToolsDir + "mido_dump.py' '" + path + "'", out)) << "mido missing";
  EXPECT_EQ(out, Join(expected)) << "mido";
  ASSERT_TRUE(RunTool("node '" + kToolsDir + "midi_file_dump.js' '" + path + "'", out)) << "midi-file missing";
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
    ASSERT_TRUE(RunTool(std::string("csvmidi ") + flags + " '" + text + "' '" + mid + "'", out)) << "csvmidi missing";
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
  ASSERT_TRUE(RunTool("/usr/bin/python3 '" + kToolsDir + "mido_write.py' '" + mid + "'", out)) << "mido missing";
  ASSERT_TRUE(RunTool("node '" + kToolsDir + "midi_file_dump.js' '" + mid + "'", out));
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

}  // namespace
#endif
