// qvx commands over session and MIDI files: dump, import-smf, export-smf,
// check and demo-song. Each runs the plug-in's own load, import and export
// functions over a plug-in state on a fake host, exactly as the plug-in does.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/midi_export.h"
#include "files/preferences.h"
#include "files/midi_import.h"
#include "files/session.h"
#include "files/session_format.h"
#include "files/smf_format.h"
#include "host/plugin.h"
#include "qvx_commands.h"
#include "qvx_patches.h"
#include "qvx_session.h"
#include "timebase/bar_positions.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

// Each command checks its arguments and prints its usage on a mismatch, then works on a Session,
// which pairs a plug-in state with a host, or on the raw bytes of a file. The first step that
// fails ends the command through FileError, so the later steps can rely on the earlier ones. This
// rate is the one a Session starts with when no --rate is given, and export-smf and demo-song use
// it throughout.
constexpr uint32_t kDefaultRate = kQvxDefaultRate;
using Session = QvxSession;

// Returns the exit code for a file error, so a caller can print and leave in one return statement.
int FileError(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  return 1;
}

int Usage(const char* usage) {
  std::fprintf(stderr, "usage: qvx %s\n", usage);
  return 2;
}

// Splits "--rate N" off the arguments; false on a bad value.
bool TakeRate(int& argc, char** argv, uint32_t& rate) {
  // Set before the scan, so the caller has a usable rate even when the option is absent.
  rate = kDefaultRate;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rate") != 0) continue;
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    // The end pointer rejects an empty value and trailing characters: "48000x" stops at the x and
    // fails, while "48000" ends at the terminator and passes. A number too large for strtoul comes
    // back as its maximum and fails the range test.
    const unsigned long v = std::strtoul(argv[i + 1], &end, 10);
    if (end == argv[i + 1] || *end != '\0' || v < 1 || v > 1000000) return false;
    rate = static_cast<uint32_t>(v);
    // Closes the gap over the option and its value, so the callers can count plain arguments
    // wherever the option stood. "--rate 48000 a.mid" arrives with argc 3 and leaves argc 1 with
    // argv[0] "a.mid". Only the first --rate is taken out; a second one stays behind and fails the
    // caller's count check.
    for (int k = i; k + 2 < argc; ++k) argv[k] = argv[k + 2];
    argc -= 2;
    return true;
  }
  return true;
}

// Writes a text as a CSV field: a quote inside it is doubled, so 5" drum becomes "5"" drum".
// Commas and line breaks pass through unchanged, which the surrounding quotes allow.
void PrintQuoted(const char* text) {
  std::fputc('"', stdout);
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"') std::fputc('"', stdout);
    std::fputc(*c, stdout);
  }
  std::fputc('"', stdout);
}

// Prints the whole store as comma-separated lines, each starting with a letter for its kind: tempo
// rows, markers, the header for the S lines, track settings, then events. Scripts may depend on
// the order of the fields, so the H line here and the help text in the command table have to
// change along with the formats.
void Dump(const Plugin& p) {
  const TempoMap& map = p.time.map;
  const uint32_t entries = TempoEntryCount(map);
  for (uint32_t i = 0; i < entries; ++i) {
    const TempoEntry& e = map.rows[i];
    std::printf("T,%u,%u,%u,%.3f,%u,%u,%u,%u,%u\n", i, e.startTick, e.startSample, e.tempo, e.numerator,
                e.denominator, e.measure, e.beat, e.tickInBeat);
  }
  for (uint32_t i = 0; i < p.store.markers.count; ++i) {
    const Marker& m = p.store.markers.items[i];
    std::printf("M,%u,%u,%u,", i, m.sample, m.tick);
    PrintQuoted(m.text);
    std::fputc('\n', stdout);
  }
  // Printed once, even when no track has events and no S line follows.
  std::printf("H,S,track,channel,outputPort,bank,program,volume,velocityScale,disabled,muteCount,lowNote,noteSpan,"
              "name,instrumentName\n");
  const TrackSettings& s = p.store.settings;
  for (int t = 0; t < kTrackCount; ++t) {
    // Settings of a track without events are left out, so track numbers in the S lines can have
    // gaps.
    if (p.store.tracks[t].count == 0) continue;
    std::printf("S,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,", t, s.channel[t], s.outputPort[t], s.bank[t], s.program[t],
                s.volume[t], s.velocityScale[t], s.disabled[t], s.muteCount[t], s.lowNote[t], s.noteSpan[t]);
    PrintQuoted(s.name[t]);
    std::fputc(',', stdout);
    PrintQuoted(s.instrumentName[t]);
    std::fputc('\n', stdout);
  }
  for (int t = 0; t < kTrackCount; ++t) {
    const EventArray& a = p.store.tracks[t];
    for (uint32_t i = 0; i < a.count; ++i) {
      const SeqEvent& e = a.events[i];
      std::printf("E,%d,%u,%u,%02X,%u,%u,%u\n", t, e.sample, e.tick, e.status, e.data1, e.data2, e.flags);
    }
  }
}

int RunDump(int argc, char** argv) {
  const char* usage = "dump FILE [--rate N]";
  uint32_t rate;
  // TakeRate has to run before argc is tested, because it removes the option from the count. The
  // || guarantees that order.
  if (!TakeRate(argc, argv, rate) || argc != 1) return Usage(usage);
  // Patch-type files are listed straight from the path and need no plug-in state; a --rate given
  // with one is accepted and has no effect.
  if (QvxIsPatchFile(argv[0])) return QvxDumpPatchFile(argv[0], stdout);
  Session s(rate);
  const SessionLoadResult r = QvxLoadAny(s.p, argv[0]);
  if (r != SessionLoadResult::kOk) return FileError(SessionLoadResultText(r));
  Dump(s.p);
  return 0;
}

int RunImport(int argc, char** argv) {
  const char* usage = "import-smf IN.mid OUT.edl_qvx [--rate N]";
  uint32_t rate;
  if (!TakeRate(argc, argv, rate) || argc != 2) return Usage(usage);
  Session s(rate);
  const SessionLoadResult r = ImportMidiPathQuietly(s.p, argv[0], false);
  if (r != SessionLoadResult::kOk) return FileError(SessionLoadResultText(r));
  // SaveSession returns only a number; the readable reason is the text of the last message box the
  // host collected. back() needs at least one box, so this relies on a failed save having posted
  // one.
  if (SaveSession(s.p, argv[1]) != 0) return FileError(s.host.boxes.back().text.c_str());
  return 0;
}

int RunExport(int argc, char** argv) {
  const char* usage = "export-smf IN.edl_qvx OUT.mid";
  if (argc != 2) return Usage(usage);
  Session s(kDefaultRate);
  const SessionLoadResult r = LoadSessionQuietly(s.p, argv[0]);
  if (r != SessionLoadResult::kOk) return FileError(SessionLoadResultText(r));
  const FileResult w = ExportMidiPathQuietly(s.p, argv[1]);
  if (w != FileResult::kOk) return FileError(FileResultText(w));
  return 0;
}

// Validates a file by decoding it, without loading it into a plug-in state. Patch-type files are
// recognized first; the rest are told apart by their first four bytes.
int RunCheck(int argc, char** argv) {
  const char* usage = "check FILE";
  if (argc != 1) return Usage(usage);
  if (QvxIsPatchFile(argv[0])) return QvxCheckPatchFile(argv[0], stdout);
  // The plug-in's own bound for the kind of file: a MIDI file starts with
  // "MThd", anything else is checked as a session.
  std::vector<uint8_t> head;
  // The kind must be known before the full read, because the size limit passed to ReadWholeFile
  // depends on it.
  const FileResult peek = ReadFilePrefix(argv[0], 4, head);
  if (peek != FileResult::kOk) return FileError(FileResultText(peek));
  // The size test keeps memcmp inside the bytes read when the file is shorter than four bytes.
  const bool midi = head.size() >= 4 && std::memcmp(head.data(), "MThd", 4) == 0;
  std::vector<uint8_t> bytes;
  const FileResult read = ReadWholeFile(argv[0], midi ? kMaxMidiFileBytes : kMaxSessionFileBytes, bytes);
  if (read == FileResult::kTooLarge) return FileError(kAllocationTroubleText);
  if (read != FileResult::kOk) return FileError(FileResultText(read));
  if (midi) {
    SmfFile file;
    const SmfError parsed = ParseSmf(bytes.data(), bytes.size(), 0, file);
    // Too large is reported separately, with the same text as a file over the read limit above;
    // every other parse error becomes the incorrect-format text.
    if (parsed == SmfError::kTooLarge) return FileError(kAllocationTroubleText);
    if (parsed != SmfError::kOk) return FileError(kIncorrectFormatText);
    std::printf("%s: Standard MIDI File, format %u, %u chunks, division %u\n", argv[0], file.header.format,
                file.header.chunkCount, file.header.division);
    return 0;
  }
  // The image lives on the heap and is used only for the verdict and the counts below.
  auto image = std::make_unique<SessionImage>();
  if (DecodeSession(bytes.data(), bytes.size(), *image) != SessionError::kOk) return FileError(kIncorrectFormatText);
  size_t events = 0;
  for (const auto& track : image->events) events += track.size();
  std::printf("%s: session, %zu events, %zu markers, %zu tempo rows\n", argv[0], events, image->markers.size(),
              image->tempoRows.size());
  return 0;
}

// The bundled demo song: 20 bars, four tracks on channels 1, 2, 3 and 10,
// 120 BPM then 132 from bar 9, 3/4 for bars 13-16, 126 BPM in 4/4 from bar
// 17, and a marker at each section.
void BuildDemoSong(Plugin& p) {
  // Ticks per quarter note. A 4/4 bar is 4 * 480 = 1920 ticks and a 3/4 bar 1440.
  constexpr uint32_t kPpq = 480;
  TimeState& t = p.time;
  struct Section {
    uint32_t bars;
    double tempo;
    uint32_t numerator;
    const char* marker;
  };
  const Section sections[] = {{4, 120.0, 4, "Intro"}, {4, 120.0, 4, "Verse"}, {4, 132.0, 4, "Chorus"},
                              {4, 132.0, 3, "Bridge"}, {4, 126.0, 4, "Outro"}};
  uint32_t rows = 0;
  uint32_t barTick = 0;
  // Start tick and beat count of every bar, collected while the sections are laid out, so the note
  // loop below need not work out the meter again.
  std::vector<uint32_t> barStarts, barBeats;
  for (const Section& s : sections) {
    // A tempo row is written only where tempo or meter differs from the last row. Verse repeats
    // Intro's values and adds none, so the five sections give five markers but four rows, starting
    // at ticks 0, 15360, 23040 and 28800.
    const bool change = rows == 0 || s.tempo != t.map.rows[rows - 1].tempo ||
                        s.numerator != t.map.rows[rows - 1].numerator;
    if (change) {
      TempoEntry& e = t.map.rows[rows++];
      e = TempoEntry();
      e.startTick = barTick;
      // Only the tick, tempo and meter are known here; sample positions are computed from them at
      // the end.
      e.startSample = e.measure = e.beat = e.tickInBeat = e.measureOffset = 0;
      e.measureAnchor = kNoMeasureAnchor;
      e.tempo = s.tempo;
      e.numerator = s.numerator;
      e.denominator = 4;
    }
    RecordArray<Marker>& m = p.store.markers;
    // Room is made before m.items is used, since growing the list may move it.
    EnsureCapacity(p.store, kListMarkers, m.count + 1, -1, -1);
    Marker marker{kMarkerKind, 0, barTick, {}};
    // Copies no terminator; the marker was zero-filled by its {} initializer, so the text stays
    // terminated as long as the name is shorter than the field.
    std::memcpy(marker.text, s.marker, std::strlen(s.marker));
    m.items[m.count++] = marker;
    // The slot after the last marker is filled with 0xFF bytes and is not counted; the next
    // section's marker overwrites it.
    std::memset(&m.items[m.count], 0xFF, sizeof(Marker));
    for (uint32_t b = 0; b < s.bars; ++b) {
      barStarts.push_back(barTick);
      barBeats.push_back(s.numerator);
      barTick += s.numerator * kPpq;
    }
  }
  TerminateTempoMap(t.map, rows);
  // The base and the cursor each hold a copy of the resolution, and both must match the ticks used
  // here.
  t.base.ticksPerQuarter = t.cursor.ticksPerQuarter = kPpq;

  TrackSettings& set = p.store.settings;
  struct Voice {
    const char* name;
    int32_t channel;
    int32_t program;
    int32_t port;
  };
  const Voice voices[] = {{"Piano", 0, 0, 0}, {"Bass", 1, 33, 1}, {"Strings", 2, 48, 2}, {"Drums", 9, 0, 3}};
  for (int v = 0; v < 4; ++v) {
    // The terminator is not copied, so the name fields must already be zero, as in a fresh state.
    std::memcpy(set.name[v], voices[v].name, std::strlen(voices[v].name));
    set.channel[v] = voices[v].channel;
    set.program[v] = voices[v].program;
    set.outputPort[v] = voices[v].port;
    set.bank[v] = 0;
    set.volume[v] = 100;
  }
  // Appends a note-on and its note-off together, so a track is out of tick order until the sort
  // below. Both have channel nibble 0; the track's channel is in the settings filled above.
  auto note = [&](int track, uint32_t tick, uint32_t length, uint8_t key, uint8_t velocity) {
    AppendEvent(p.store, track, SeqEvent{kEventKind, 0, tick, 0x90, key, velocity, 0});
    AppendEvent(p.store, track, SeqEvent{kEventKind, 0, tick + length, 0x80, key, 64, 0});
  };
  const uint8_t roots[4] = {60, 57, 53, 55};  // C, A, F, G
  for (size_t bar = 0; bar < barStarts.size(); ++bar) {
    const uint32_t start = barStarts[bar];
    const uint32_t beats = barBeats[bar];
    const uint8_t root = roots[bar % 4];
    const uint32_t barLength = beats * kPpq;
    // Piano: a triad on every beat.
    for (uint32_t b = 0; b < beats; ++b)
      for (uint8_t step : {0, 4, 7}) note(0, start + b * kPpq, kPpq - 60, static_cast<uint8_t>(root + step), 80);
    // Bass: root on beat 1, fifth on the last beat.
    note(1, start, 2 * kPpq - 40, static_cast<uint8_t>(root - 24), 96);
    // root - 17 is the bass root (root - 24) plus 7 semitones. In 3/4 this note starts at tick 960
    // of the bar, after the first one ended at 920, so the two do not overlap.
    note(1, start + (beats - 1) * kPpq, kPpq - 40, static_cast<uint8_t>(root - 17), 90);
    // Strings: the bar held, with an expression swell.
    note(2, start, barLength - 10, static_cast<uint8_t>(root + 12), 70);
    // The swell goes from 64 to 100 at mid-bar. It falls back to 64 on the next bar line, 10 ticks
    // after the held note has ended.
    AppendEvent(p.store, 2, SeqEvent{kEventKind, 0, start, 0xB0, 11, 64, 0});
    AppendEvent(p.store, 2, SeqEvent{kEventKind, 0, start + barLength / 2, 0xB0, 11, 100, 0});
    // Drums: kick on 1, snare on 2 and 4 (beat 3 in 3/4), hats on eighths.
    for (uint32_t e = 0; e < beats * 2; ++e) note(3, start + e * kPpq / 2, 60, 42, e % 2 == 0 ? 90 : 60);
    note(3, start, 120, 36, 110);
    for (uint32_t b = 1; b < beats; b += 2) note(3, start + b * kPpq, 120, 38, 100);
    // With three beats the loop above stops after b = 1, so beat 3 is added here.
    if (beats == 3) note(3, start + 2 * kPpq, 120, 38, 100);
  }
  // Events were added beat by beat and voice by voice: put each track in
  // tick order before the samples are computed.
  for (int v = 0; v < 4; ++v) {
    EventArray& a = p.store.tracks[v];
    // The stable sort keeps events of equal tick in the order they were added.
    std::stable_sort(a.events, a.events + a.count, [](const SeqEvent& x, const SeqEvent& y) { return x.tick < y.tick; });
  }
  // Must come last: it needs the terminated tempo map, the resolution and the sorted tracks.
  RebuildAndRefresh(p);
}

int RunDemoSong(int argc, char** argv) {
  const char* usage = "demo-song OUT.mid";
  if (argc != 1) return Usage(usage);
  Session s(kDefaultRate);
  BuildDemoSong(s.p);
  const FileResult w = ExportMidiPathQuietly(s.p, argv[0]);
  if (w != FileResult::kOk) return FileError(FileResultText(w));
  return 0;
}

// The preset block a host keeps for PROJECT: it names PROJECT + "_qvx".
int RunProjectBlock(int argc, char** argv) {
  const char* usage = "project-block PROJECT OUT";
  if (argc != 2) return Usage(usage);
  // Block layout: 31 characters of magic and a zero byte, 20 zero bytes, then the zero-terminated
  // path from offset 52. For PROJECT "a.edl" the path is "a.edl_qvx" and the block is 32 + 20 + 9
  // + 1 = 62 bytes.
  std::string block(kPresetBlockMagic, 31);
  block.push_back('\0');
  block.append(20, '\0');
  const std::string sessionPath = std::string(argv[0]) + "_qvx";
  // The limit does not count the terminator, and a path over it fails before anything is written.
  if (sessionPath.size() > kPresetBlockPathChars) return FileError(kTroubleCreatingText);
  block += sessionPath;
  block.push_back('\0');
  const FileResult w = WriteFileAtomically(argv[1], block.data(), block.size());
  if (w != FileResult::kOk) return FileError(FileResultText(w));
  return 0;
}

// Tracks, events, song length in bars and seconds, and the sample rate.
int RunSummary(int argc, char** argv) {
  const char* usage = "summary FILE [--rate N]";
  uint32_t rate;
  if (!TakeRate(argc, argv, rate) || argc != 1) return Usage(usage);
  Session s(rate);
  const SessionLoadResult r = QvxLoadAny(s.p, argv[0]);
  if (r != SessionLoadResult::kOk) return FileError(SessionLoadResultText(r));
  Plugin& p = s.p;
  uint32_t tracks = 0, endSample = 0, endTick = 0;
  uint64_t events = 0;
  for (int t = 0; t < kTrackCount; ++t) {
    const EventArray& a = p.store.tracks[t];
    if (a.count == 0) continue;
    ++tracks;
    events += a.count;
    // Takes the last event in store order as the track's latest sample, while the tick below is
    // the maximum over all events.
    endSample = std::max(endSample, a.events[a.count - 1].sample);
    for (uint32_t i = 0; i < a.count; ++i) endTick = std::max(endTick, a.events[i].tick);
  }
  // The bar that holds the last event, counted from 1.
  TempoCursor cursor = p.time.cursor;
  // The seek selects the tempo segment, the next call converts the ticks past its start, and the
  // last adds the segment's own position; the order matters. For tick 36470 in the demo song the
  // segment starts at 28800, with 16 bars before it. The 7670 ticks left hold 3 whole bars of
  // 1920, so the measure is 19 and the bar count 20.
  SeekByTick(p.time, endTick, cursor);
  TicksToPosition(cursor, endTick - cursor.segStartTick);
  AddSegmentStart(cursor);
  // The measure counts from 0, hence the + 1; a song without events has 0 bars rather than 1.
  const uint32_t bars = events == 0 ? 0 : cursor.pos.measure + 1;
  // The rate comes from the loaded state, not from the option, because a session keeps its own.
  // With endSample 96000 at 48000 the length is 2.000 seconds.
  std::printf("tracks=%u\nevents=%llu\nbars=%u\nseconds=%.3f\nendSample=%u\nrate=%u\n", tracks,
              static_cast<unsigned long long>(events), bars,
              static_cast<double>(endSample) / p.time.base.sampleRate, endSample, p.time.base.sampleRate);
  return 0;
}

}  // namespace

// The usage strings here are for the help listing. Each handler has its own shorter usage literal
// for errors, so a change to a command's arguments has to be made in both places.
const QvxCommand kQvxFileCommands[] = {
    {"dump", "dump FILE [--rate N]   load a session (or import a .mid into a cleared session) and print it:\n"
             "      T,row,startTick,startSample,tempo,numerator,denominator,measure,beat,tickInBeat per tempo entry\n"
             "      M,index,sample,tick,\"text\" per marker; H names the S fields; S,track,... per track with events\n"
             "      E,track,sample,tick,status(hex),data1,data2,flags per event in store order\n"
             "      (--rate: the host sample rate for a .mid; a session keeps its own)\n"
             "      .prf, .fky, .pch and .ini files are listed as their own kinds",
     RunDump},
    {"import-smf", "import-smf IN.mid OUT.edl_qvx [--rate N]   import a Standard MIDI File and save the session",
     RunImport},
    {"export-smf", "export-smf IN.edl_qvx OUT.mid   export a session as a format-1 Standard MIDI File", RunExport},
    {"check", "check FILE   validate a session, MIDI, preferences (.prf), view-key (.fky) or patch (.pch, .ini) file",
     RunCheck},
    {"demo-song", "demo-song OUT.mid   write the bundled demo song", RunDemoSong},
    {"project-block", "project-block PROJECT OUT   write the host's preset block for PROJECT (naming PROJECT_qvx)",
     RunProjectBlock},
    {"summary", "summary FILE [--rate N]   tracks, events, song length in bars and seconds", RunSummary},
};
// Computed here because the header declares the array without a size, so sizeof works only next to
// the definition.
const int kQvxFileCommandCount = sizeof kQvxFileCommands / sizeof kQvxFileCommands[0];
