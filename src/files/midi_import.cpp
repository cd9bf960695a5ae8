#include "files/midi_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "files/file_io.h"
#include "files/session_format.h"
#include "files/smf_format.h"
#include "model/event_list.h"
#include "model/midi.h"
#include "model/track_store.h"
#include "timebase/map_ticks.h"
#include "timebase/tempo_map.h"
#include "timebase/tempo_refresh.h"

namespace {

constexpr uint32_t kSessionResolutions[] = {48, 72, 96, 120, 144, 192, 240, 384, 480, 768, 960};
constexpr int32_t kDrumTrack = 9;

const char* const kProgramNames[128] = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-Tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet", "Celesta", "Glockenspiel", "Music Box",
    "Vibraphone", "Marimba", "Xylophone", "Tubular Bell", "Dulcimer", "Drawbar Organ", "Percussive Organ",
    "Rock Organ", "Church Organ", "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Gtr (Nylon)", "Acoustic Gtr (Steel)", "Electric Gtr (Jazz)", "Electric Gtr (Clean)",
    "Electric Gtr (Muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics", "Acoustic Bass",
    "Elec Bass (Finger)", "Elec Bass (Pick)", "Fretless Bass", "Slap Bass 1", "Slap Bass 2", "Synth Bass 1",
    "Synth Bass 2", "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings",
    "Orchestral Harp", "Timpani", "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit", "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2", "Soprano Sax", "Alto Sax", "Tenor Sax",
    "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet", "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Bottle Blow", "Shakuhachi", "Whistle", "Ocarina", "Lead 1 (Square)", "Lead 2 (Sawtooth)",
    "Lead 3 (Calliope)", "Lead 4 (Chiff)", "Lead 5 (Charang)", "Lead 6 (Voice)", "Lead 7 (Fifths)",
    "Lead 8 (Bass & Lead)", "Pad 1 (New Age)", "Pad 2 (Warm)", "Pad 3 (Polysynth)", "Pad 4 (Choir)",
    "Pad 5 (Bowed)", "Pad 6 (Metallic)", "Pad 7 (Halo)", "Pad 8 (Sweep)", "FX 1 (Rain)", "FX 2 (Soundtrack)",
    "FX 3 (Crystal)", "FX 4 (Atmosphere)", "FX 5 (Brightness)", "FX 6 (Goblins)", "FX 7 (Echoes)",
    "FX 8 (Sci-Fi)", "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bag Pipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Tom", "Synth Drum",
    "Reverse Cymbal", "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring",
    "Helicopter", "Applause", "Gunshot",
};

struct DrumSet {
  int32_t program;
  const char* name;
};
constexpr DrumSet kDrumSets[] = {
    {0, "Standard Drum Set"}, {8, "Room Drum Set"},       {16, "Power Drum Set"},
    {24, "Electric Drum Set"}, {25, "Analog Drum Set"},   {32, "Jazz Drum Set"},
    {40, "Brush Drum Set"},   {48, "Orchestral Drum Set"}, {56, "SFX Drum Set"},
};

// A tempo or meter event of any chunk, kept until every chunk is read: the
// map is built from all of them merged in tick order.
struct TimelineItem {
  uint32_t tick = 0;
  SmfItemKind kind = SmfItemKind::kTempo;
  uint32_t value = 0;  // tempo microseconds
  uint8_t data1 = 0;   // meter numerator byte
  uint8_t data2 = 0;   // meter denominator power
};

// The tracks an import or blend touches, staged: the settings it may
// change, and the events and markers it adds.
struct Staging {
  TrackSettings settings;
  std::vector<SeqEvent> added[kTrackCount];
  std::vector<Marker> markers;
  std::vector<TimelineItem> timeline;
  std::vector<TempoEntry> rows;  // entries, without the end row
  uint32_t entryIndex = 0;
  bool tempoTaken = false;
  bool tempoIgnored = false;  // time in frames: the events' ticks already hold their real time
  double defaultTempo = 120.0;
  uint32_t defaultNumerator = 4;
  uint32_t defaultDenominator = 4;
  uint32_t existingCount[kTrackCount] = {};  // events the track held before
  // Per track: the file set its volume at the start, and a chunk of the
  // file mapped onto it.
  bool startVolume[kTrackCount] = {};
  bool touched[kTrackCount] = {};
  // The volume the file sets on each channel at its start, -1 none.
  int32_t channelVolume[16];
  Staging() { std::fill(std::begin(channelVolume), std::end(channelVolume), -1); }
};

void CopyText(char* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

bool HoldsEvents(const Staging& s, int32_t track) {
  return s.existingCount[track] > 0 || !s.added[track].empty();
}

// 60 / (u * 0.000001), limited to the allowed tempos before any integer is
// taken (u = 0 gives 350), then cut to 0.001 BPM.
double TempoFromMicroseconds(uint32_t u) {
  const double tempo = 60 / (u * 0.000001);
  if (!(tempo >= kMinTempo)) return kMinTempo;
  if (tempo > kMaxTempo) return kMaxTempo;
  return CutAndClampTempo(tempo);
}

uint32_t DenominatorFromPower(uint8_t dd) {
  if (dd < 2) return 2;
  if (dd == 2) return 4;
  if (dd == 3) return 8;
  return 16;
}

// An entry at the running tick: a new row when the tick differs from row
// i's, else row i again. The table keeps room for its end row. A tick before
// row i (a blend behind the last existing entry) places nothing.
void PlaceEntry(Staging& s, uint32_t tick) {
  TempoEntry& current = s.rows[s.entryIndex];
  if (tick < current.startTick) return;
  if (current.startTick != tick && s.entryIndex + 1 < kMaxTempoEntries) {
    ++s.entryIndex;
    if (s.entryIndex >= s.rows.size()) s.rows.emplace_back();
  }
  TempoEntry& e = s.rows[s.entryIndex];
  e.startTick = tick;
  e.tempo = s.defaultTempo;
  e.numerator = s.defaultNumerator;
  e.denominator = s.defaultDenominator;
  e.startSample = e.measure = e.beat = e.tickInBeat = e.measureOffset = 0;
  e.measureAnchor = kNoMeasureAnchor;
}

// The tempo and meter events of every chunk in tick order (among equal
// ticks: chunk order, then file order), placed as entries. Events of one
// chunk are in tick order already, so a file whose changes all lie in one
// chunk gives the entries it always gave.
void BuildTimeline(Staging& s) {
  std::stable_sort(s.timeline.begin(), s.timeline.end(),
                   [](const TimelineItem& a, const TimelineItem& b) { return a.tick < b.tick; });
  for (const TimelineItem& item : s.timeline) {
    if (item.kind == SmfItemKind::kTempo) {
      s.defaultTempo = TempoFromMicroseconds(item.value);
    } else {
      s.defaultNumerator = std::clamp<uint32_t>(item.data1, 1, 16);
      s.defaultDenominator = DenominatorFromPower(item.data2);
    }
    PlaceEntry(s, item.tick);
  }
}

struct MapContext {
  bool blend = false;
  bool format0 = false;
  uint32_t startTick = 0;
  bool stop = false;  // a format-0 blend met a channel past row 127
  int32_t baseRow = 0;
};

// Bank selects, volume and program at the start tick are track settings,
// not events.
bool IsStartSetting(const SmfItem& item, uint32_t tick, uint32_t startTick) {
  const uint8_t type = StatusKind(item.status);
  if (tick != startTick) return false;
  return (type == kController && (item.data1 == kCcBankMsb || item.data1 == kCcBankLsb || item.data1 == kCcVolume)) ||
         type == kProgramChange;
}

// The channels whose messages a chunk stores, and the first of them (-1:
// none). A chunk's first tick is the start tick, so the reader found them.
int32_t StoredChannels(const SmfChunk& chunk, bool stored[16]) {
  for (int32_t channel = 0; channel < 16; ++channel) stored[channel] = (chunk.storedChannels >> channel) & 1u;
  return chunk.firstStoredChannel;
}

// One channel message on its track: a start setting, or an event.
inline void MapChannelItem(Staging& s, const SmfItem& item, uint32_t tick, uint32_t startTick, int32_t track,
                           int32_t channel) {
  TrackSettings& set = s.settings;
  const uint8_t type = StatusKind(item.status);
  if (IsStartSetting(item, tick, startTick)) {
    if (type == kProgramChange) {
      set.program[track] = item.data1;
      return;
    }
    // Bank select replaces its seven bits; a repeat does not add up.
    int32_t& bank = set.bank[track];
    const int32_t base = bank == kNoBank ? 0 : bank;
    if (item.data1 == kCcBankMsb) bank = (base & 0x7F) | (item.data2 << 7);
    if (item.data1 == kCcBankLsb) bank = (base & ~0x7F) | item.data2;
    if (item.data1 == kCcVolume) {
      set.volume[track] = item.data2;
      s.startVolume[track] = true;
      s.channelVolume[channel] = item.data2;
    }
    return;
  }
  s.added[track].push_back(SeqEvent{kEventKind, 0, tick, type, item.data1, item.data2, 0});
  if (set.channel[track] == kNoChannel) set.channel[track] = channel;
}

// The loop of MapChunk. Without `kByChannel` every channel event goes to
// `eventTrack` (a chunk of one channel in a format-1 file, the common case),
// so the loop looks up nothing per event.
template <bool kByChannel>
SessionLoadResult MapItems(const TrackStore& store, const SmfFile& file, const SmfChunk& chunk, Staging& s, MapContext& m,
                           int32_t metaTrack, int32_t eventTrack, const int32_t* channelTrack, bool split) {
  TrackSettings& set = s.settings;
  // A text event names the track only when the chunk has no name of its own.
  const bool named = chunk.hasName;
  // Locals, not the context's fields: the stores of each event would make
  // the compiler read those again.
  const bool format0 = m.format0;
  const bool blend = m.blend;
  const uint32_t startTick = m.startTick;
  const int32_t baseRow = m.baseRow;
  const bool eventTrackValid = IsValidTrack(eventTrack);
  for (const SmfItem& item : chunk.items) {
    const uint64_t wide = item.tick + uint64_t{startTick};
    if (wide > kMaxImportTick) return SessionLoadResult::kFormat;
    const auto tick = static_cast<uint32_t>(wide);
    switch (item.kind) {
      case SmfItemKind::kChannel: {
        const int32_t channel = item.status & 0x0F;
        int32_t track = eventTrack;
        if constexpr (kByChannel) {
          if (split && channelTrack[channel] >= 0) track = channelTrack[channel];
          if (format0) {
            if (blend) {
              const int32_t row = baseRow + channel;
              if (row >= kTrackCount) {
                m.stop = true;
                return SessionLoadResult::kOk;
              }
              track = store.rowOrder[row];
            } else {
              track = channel;
            }
          }
          if (!IsValidTrack(track)) break;
          if (format0) s.touched[track] = true;
        } else {
          if (!eventTrackValid) break;
        }
        MapChannelItem(s, item, tick, startTick, track, channel);
        break;
      }
      case SmfItemKind::kTempo:
      case SmfItemKind::kMeter:
        if (!s.tempoTaken) break;
        if (item.kind == SmfItemKind::kTempo && s.tempoIgnored) break;
        s.timeline.push_back(TimelineItem{tick, item.kind, item.value, item.data1, item.data2});
        break;
      case SmfItemKind::kMarker: {
        Marker marker{kMarkerKind, 0, tick, {}};
        CopyText(marker.text, sizeof marker.text, file.texts[item.value]);
        s.markers.push_back(marker);
        break;
      }
      case SmfItemKind::kName:
        if (IsValidTrack(metaTrack)) CopyText(set.name[metaTrack], 64, file.texts[item.value]);
        break;
      case SmfItemKind::kText:
        if (!named && IsValidTrack(metaTrack)) CopyText(set.name[metaTrack], 64, file.texts[item.value]);
        break;
      case SmfItemKind::kInstrument:
        if (IsValidTrack(metaTrack)) CopyText(set.instrumentName[metaTrack], 128, file.texts[item.value]);
        break;
      case SmfItemKind::kChannelPrefix:
        if (IsValidTrack(metaTrack)) set.channel[metaTrack] = item.data1;
        break;
      case SmfItemKind::kPort:
        if (IsValidTrack(metaTrack)) set.outputPort[metaTrack] = item.data1;
        break;
    }
  }
  return SessionLoadResult::kOk;
}

// Maps one chunk's items: channel events to the track of their channel
// (`channelTrack`, -1: `eventTrack`; format 0: by channel), track metas to
// `metaTrack` (-1: dropped), tempo and meter events to the timeline.
SessionLoadResult MapChunk(const TrackStore& store, const SmfFile& file, const SmfChunk& chunk, Staging& s, MapContext& m,
                           int32_t metaTrack, int32_t eventTrack, const int32_t* channelTrack = nullptr) {
  // Channels are looked up only for a chunk that plays several.
  const bool split = channelTrack != nullptr && (chunk.storedChannels & (chunk.storedChannels - 1)) != 0;
  if (!m.format0) {
    if (IsValidTrack(eventTrack)) s.touched[eventTrack] = true;
    if (split)
      for (int c = 0; c < 16; ++c)
        if (channelTrack[c] >= 0) s.touched[channelTrack[c]] = true;
  }
  if (m.format0 || split) return MapItems<true>(store, file, chunk, s, m, metaTrack, eventTrack, channelTrack, split);
  return MapItems<false>(store, file, chunk, s, m, metaTrack, eventTrack, channelTrack, split);
}

// The extra tracks of a chunk that stores messages on several channels get
// the chunk's name, instrument name and port.
void NameAfterChunk(Staging& s, int32_t chunkTrack, const int32_t* channelTrack) {
  if (!IsValidTrack(chunkTrack)) return;
  TrackSettings& set = s.settings;
  for (int c = 0; c < 16; ++c) {
    const int32_t t = channelTrack[c];
    if (t < 0 || t == chunkTrack) continue;
    std::memcpy(set.name[t], set.name[chunkTrack], 64);
    std::memcpy(set.instrumentName[t], set.instrumentName[chunkTrack], 128);
    set.outputPort[t] = set.outputPort[chunkTrack];
  }
}

SessionLoadResult MapImport(const TrackStore& store, const SmfFile& file, Staging& s) {
  MapContext m;
  m.format0 = file.header.format == 0;
  int32_t nextTrack = 0;
  for (size_t c = 0; c < file.chunks.size(); ++c) {
    const SmfChunk& chunk = file.chunks[c];
    const auto index = static_cast<int32_t>(c);
    int32_t channelTrack[16];
    std::fill(std::begin(channelTrack), std::end(channelTrack), -1);
    int32_t metaTrack = -1, eventTrack = -1;
    if (m.format0) {
      metaTrack = index < kTrackCount ? index : -1;
    } else {
      // Each chunk takes the next track (the conductor chunk only when it
      // stores channel messages); a chunk's other channels take the tracks
      // after it, in channel order.
      bool stored[16] = {};
      const int32_t first = StoredChannels(chunk, stored);
      int extra = 0;
      if (c > 0 || first >= 0) {
        if (nextTrack >= kTrackCount) return SessionLoadResult::kAllocation;  // no store track left
        metaTrack = eventTrack = nextTrack++;
        if (first >= 0) channelTrack[first] = eventTrack;
        for (int32_t channel = 0; channel < 16; ++channel) {
          if (!stored[channel] || channel == first) continue;
          if (nextTrack >= kTrackCount) return SessionLoadResult::kAllocation;
          channelTrack[channel] = nextTrack++;
          ++extra;
        }
      }
      if (extra == 0 && IsValidTrack(eventTrack)) s.added[eventTrack].reserve(chunk.items.size());
    }
    const SessionLoadResult r = MapChunk(store, file, chunk, s, m, metaTrack, eventTrack, channelTrack);
    if (r != SessionLoadResult::kOk) return r;
    if (!m.format0) NameAfterChunk(s, eventTrack, channelTrack);
  }
  return SessionLoadResult::kOk;
}

SessionLoadResult MapBlend(const TrackStore& store, const SmfFile& file, Staging& s, uint32_t startTick, int32_t& baseRow) {
  MapContext m;
  m.blend = true;
  m.format0 = file.header.format == 0;
  m.startTick = startTick;
  int32_t r = store.currentRow >= 0 && store.currentRow < kTrackCount ? store.currentRow : 0;
  baseRow = r;
  for (size_t c = 0; c < file.chunks.size() && r < kTrackCount && !m.stop; ++c) {
    const SmfChunk& chunk = file.chunks[c];
    if (m.format0 || c > 0) {
      while (r < kTrackCount && HoldsEvents(s, store.rowOrder[r])) ++r;
      if (r >= kTrackCount) break;
    }
    const int32_t track = store.rowOrder[r];
    m.baseRow = r;
    int32_t channelTrack[16];
    std::fill(std::begin(channelTrack), std::end(channelTrack), -1);
    if (!m.format0) {
      // A chunk's other channels go to the next rows whose tracks are empty.
      bool stored[16] = {};
      const int32_t first = StoredChannels(chunk, stored);
      if (first >= 0) channelTrack[first] = track;
      int32_t free = r + 1;
      for (int32_t channel = 0; channel < 16; ++channel) {
        if (!stored[channel] || channel == first) continue;
        while (free < kTrackCount && HoldsEvents(s, store.rowOrder[free])) ++free;
        if (free >= kTrackCount) return SessionLoadResult::kAllocation;  // no track left for the channel
        channelTrack[channel] = store.rowOrder[free++];
      }
    }
    const SessionLoadResult result = MapChunk(store, file, chunk, s, m, track, track, channelTrack);
    if (result != SessionLoadResult::kOk) return result;
    if (!m.format0) NameAfterChunk(s, track, channelTrack);
    if (m.format0 || c > 0) ++r;
  }
  return SessionLoadResult::kOk;
}

// A track the file gave no volume of its own before its first note plays at
// the volume the file set on its channel, so start of play does not reset
// the channel that another track of the file set.
// Whether the file gave track t a volume of its own before its first note:
// at the start, or as a controller 7 before the first note-on.
bool OwnVolume(const Staging& s, int32_t t) {
  if (s.startVolume[t]) return true;
  for (const SeqEvent& e : s.added[t]) {
    if (e.status == kNoteOn && e.data2 != 0) return false;
    if (e.status == kController && e.data1 == kCcVolume) return true;
  }
  return false;
}

void TakeChannelVolumes(Staging& s) {
  TrackSettings& set = s.settings;
  for (int32_t t = 0; t < kTrackCount; ++t) {
    if (!s.touched[t] || OwnVolume(s, t)) continue;
    const int32_t channel = set.channel[t];
    if (channel < 0 || channel > 15 || s.channelVolume[channel] < 0) continue;
    set.volume[t] = s.channelVolume[channel];
  }
}

// Whether the session, with what the import or blend brings, still fits in
// a session file.
bool FitsSession(const TrackStore& store, const Staging& s, bool keepExisting) {
  SessionCounts counts;
  for (int32_t t = 0; t < kTrackCount; ++t)
    counts.events[t] = (keepExisting ? s.existingCount[t] : 0) + s.added[t].size();
  counts.markers = (keepExisting ? store.markers.count : 0) + s.markers.size();
  counts.namedTracks = counts.instrumentNamedTracks = kTrackCount;
  counts.tempoRows = kTempoRowLimit;
  counts.binEntries = kBinLimit;
  return SessionCountsFit(counts);
}

// Room for everything staged, before anything changes; growth keeps
// contents, so a failure leaves the session as it was.
bool Reserve(TrackStore& store, const Staging& s, bool keepExisting) {
  for (int32_t t = 0; t < kTrackCount; ++t) {
    const uint64_t needed = (keepExisting ? s.existingCount[t] : 0) + s.added[t].size();
    if (needed == 0) continue;
    if (needed + 2 > 0xFFFFFFFFull || EnsureCapacity(store, kListTrack, static_cast<uint32_t>(needed) + 1, t, -1) != 0)
      return false;
  }
  const uint64_t markers = (keepExisting ? store.markers.count : 0) + s.markers.size();
  return markers + 2 <= 0xFFFFFFFFull &&
         EnsureCapacity(store, kListMarkers, static_cast<uint32_t>(markers) + 1, -1, -1) == 0;
}

void AppendStaged(TrackStore& store, const Staging& s) {
  for (int32_t t = 0; t < kTrackCount; ++t) {
    EventArray& a = store.tracks[t];
    const std::vector<SeqEvent>& added = s.added[t];
    if (!added.empty()) std::memcpy(a.events + a.count, added.data(), added.size() * sizeof(SeqEvent));
    a.count += static_cast<uint32_t>(added.size());
    a.events[a.count] = kEndMarker;
  }
  RecordArray<Marker>& m = store.markers;
  if (!s.markers.empty()) std::memcpy(m.items + m.count, s.markers.data(), s.markers.size() * sizeof(Marker));
  m.count += static_cast<uint32_t>(s.markers.size());
  std::stable_sort(m.items, m.items + m.count, [](const Marker& a, const Marker& b) { return a.tick < b.tick; });
  std::memset(&m.items[m.count], 0xFF, sizeof(Marker));
}

void CopyImportSettings(TrackStore& store, const Staging& s) {
  TrackSettings& t = store.settings;
  std::memcpy(t.name, s.settings.name, sizeof t.name);
  std::memcpy(t.instrumentName, s.settings.instrumentName, sizeof t.instrumentName);
  std::memcpy(t.channel, s.settings.channel, sizeof t.channel);
  std::memcpy(t.outputPort, s.settings.outputPort, sizeof t.outputPort);
  std::memcpy(t.bank, s.settings.bank, sizeof t.bank);
  std::memcpy(t.program, s.settings.program, sizeof t.program);
  std::memcpy(t.volume, s.settings.volume, sizeof t.volume);
}

void InstallStagedTempo(TimeState& t, const Staging& s) {
  const auto entries = static_cast<uint32_t>(std::min<size_t>(s.rows.size(), kMaxTempoEntries));
  for (uint32_t i = 0; i < entries; ++i) t.map.rows[i] = s.rows[i];
  TerminateTempoMap(t.map, entries);
  t.base.defaultTempo = t.map.rows[0].tempo;
  t.base.defaultNumerator = t.map.rows[0].numerator;
  t.base.defaultDenominator = t.map.rows[0].denominator;
  t.cursor.ticksPerQuarter = t.base.ticksPerQuarter;
  LoadSegment(t, 0, t.cursor);
}

// Finishing steps after the events are in: samples from ticks, note-ons of
// velocity 0 as note-offs, sorted tracks, note pairs, the tempo map to the
// host, General MIDI names for format-0 files, then the host's own steps
// (the redraw, every track's patch sent, the session present).
void Finish(MidiImportTarget& target, const Staging& s, bool tempoTaken, bool format0, int32_t firstNamedRow,
            bool blend) {
  TrackStore& store = target.store;
  RebuildAndRefresh(store, target.Line());
  for (int32_t t = 0; t < kTrackCount; ++t) {
    EventArray& a = store.tracks[t];
    for (uint32_t i = 0; i < a.count; ++i) {
      if (a.events[i].status == kNoteOn && a.events[i].data2 == 0) {
        a.events[i].status = kNoteOff;
        a.events[i].data2 = 64;
      }
    }
    if (!s.added[t].empty()) SortTrack(store, t);
  }
  MapTicks ticks = MakeMapTicks(target.time, target.sequenceStartOffset);
  RepairAllNotePairs(store, AsTickSource(ticks));
  if (tempoTaken) {
    NormalizeTempoMap(store, target.Line());
    target.host.PublishTempoMap();
  }
  if (format0) {
    for (int32_t k = 0; k < 16; ++k) {
      const int32_t t = blend ? (firstNamedRow + k < kTrackCount ? store.rowOrder[firstNamedRow + k] : -1) : k;
      if (!IsValidTrack(t) || store.tracks[t].count == 0) continue;
      TrackSettings& set = store.settings;
      if (set.bank[t] == kNoBank) set.bank[t] = 0;
      if (set.name[t][0] == '\0' && set.program[t] != kNoProgram) {
        const char* name = t == kDrumTrack ? DrumSetName(set.program[t]) : GeneralMidiProgramName(set.program[t]);
        std::memset(set.name[t], 0, 64);
        std::memcpy(set.name[t], name, std::strlen(name));
      }
    }
  }
  target.host.Finished();
}

// The resolution the session will have after the import's clear: the file's
// division when it is one of the session resolutions, else the host's.
uint32_t ImportResolution(MidiImportTarget& target, uint16_t division) {
  for (uint32_t r : kSessionResolutions)
    if (r == division) return r;
  return target.host.UnlistedResolution(target.time.base.ticksPerQuarter);
}

int32_t CurrentRowOrZero(const TrackStore& store) {
  return store.currentRow >= 0 && store.currentRow < kTrackCount ? store.currentRow : 0;
}

}  // namespace

const char* GeneralMidiProgramName(int32_t program) {
  if (program < 0) program = 0;
  if (program > 127) program = 127;
  return kProgramNames[program];
}

const char* DrumSetName(int32_t program) {
  const char* name = kDrumSets[0].name;
  for (const DrumSet& set : kDrumSets)
    if (set.program <= program) name = set.name;
  return name;
}

namespace {

SessionLoadResult FromSmfError(SmfError e) {
  return e == SmfError::kTooLarge ? SessionLoadResult::kAllocation : SessionLoadResult::kFormat;
}

SessionLoadResult ImportStaged(MidiImportTarget& target, const uint8_t* bytes, size_t size) {
  SmfHeader header;
  if (ReadSmfHeader(bytes, size, header) != SmfError::kOk) return SessionLoadResult::kFormat;
  const uint32_t resolution = ImportResolution(target, header.division);

  auto s = std::make_unique<Staging>();
  // The staged settings start from the clear's defaults.
  TrackSettings& set = s->settings;
  std::memset(&set, 0, sizeof set);
  for (int32_t t = 0; t < kTrackCount; ++t) {
    set.channel[t] = kNoChannel;
    set.bank[t] = kNoBank;
    set.program[t] = kNoProgram;
    set.volume[t] = 100;
  }
  s->tempoTaken = true;
  // Row 0 is the reset map's entry; the running tempo and meter start from
  // the defaults the reset will give.
  TimeState preview = target.time;
  target.host.HostDefaults(preview.base);
  ResetTempoMapFromDefaults(preview);
  s->rows.push_back(preview.map.rows[0]);
  s->defaultTempo = preview.base.defaultTempo;
  s->defaultNumerator = preview.base.defaultNumerator;
  s->defaultDenominator = preview.base.defaultDenominator;
  // Time in frames lies on the reset map's one tempo; the file's tempo
  // events do not move it.
  s->tempoIgnored = IsSmpteDivision(header.division);

  auto file = std::make_unique<SmfFile>();
  const SmfError parsed = ParseSmf(bytes, size, resolution, *file, preview.map.rows[0].tempo);
  if (parsed != SmfError::kOk) return FromSmfError(parsed);

  TrackStore& store = target.store;
  const SessionLoadResult mapped = MapImport(store, *file, *s);
  if (mapped != SessionLoadResult::kOk) return mapped;
  BuildTimeline(*s);
  TakeChannelVolumes(*s);
  if (!FitsSession(store, *s, false) || !Reserve(store, *s, false)) return SessionLoadResult::kAllocation;

  target.host.CloseSession();
  target.host.PublishTempoMap();
  target.time.base.ticksPerQuarter = resolution;
  CopyImportSettings(store, *s);
  AppendStaged(store, *s);
  InstallStagedTempo(target.time, *s);
  Finish(target, *s, true, file->header.format == 0, 0, false);
  return SessionLoadResult::kOk;
}

SessionLoadResult BlendStaged(MidiImportTarget& target, const uint8_t* bytes, size_t size) {
  TrackStore& store = target.store;
  const TimeState& time = target.time;
  SmfHeader header;
  if (ReadSmfHeader(bytes, size, header) != SmfError::kOk) return SessionLoadResult::kFormat;
  // Time in frames would need the session's tempo map at every event; such a
  // file is imported, not blended.
  if (IsSmpteDivision(header.division)) return SessionLoadResult::kFormat;
  auto file = std::make_unique<SmfFile>();
  const SmfError parsed = ParseSmf(bytes, size, time.base.ticksPerQuarter, *file);
  if (parsed != SmfError::kOk) return FromSmfError(parsed);

  auto s = std::make_unique<Staging>();
  s->settings = store.settings;
  uint32_t songEnd = 0;
  for (int32_t t = 0; t < kTrackCount; ++t) {
    s->existingCount[t] = store.tracks[t].count;
    if (store.tracks[t].count > 0) songEnd = std::max(songEnd, LastEventSample(store, t));
  }
  const uint32_t now = target.nowPosition;
  s->tempoTaken = now >= songEnd;
  const uint32_t entries = TempoEntryCount(time.map);
  for (uint32_t i = 0; i < entries; ++i) s->rows.push_back(time.map.rows[i]);
  s->entryIndex = entries - 1;
  s->defaultTempo = time.base.defaultTempo;
  s->defaultNumerator = time.base.defaultNumerator;
  s->defaultDenominator = time.base.defaultDenominator;
  const uint32_t startTick = EventTickFromSample(target.Line(), now);

  int32_t baseRow = 0;
  const SessionLoadResult mapped = MapBlend(store, *file, *s, startTick, baseRow);
  if (mapped != SessionLoadResult::kOk) return mapped;
  BuildTimeline(*s);
  TakeChannelVolumes(*s);
  if (!FitsSession(store, *s, true) || !Reserve(store, *s, true)) return SessionLoadResult::kAllocation;

  // The blend only adds: events, markers, the settings its chunks set, and
  // the tempo entries when it lies at or after the song's end.
  TrackSettings& t = store.settings;
  for (int32_t k = 0; k < kTrackCount; ++k) {
    std::memcpy(t.name[k], s->settings.name[k], 64);
    std::memcpy(t.instrumentName[k], s->settings.instrumentName[k], 128);
    t.channel[k] = s->settings.channel[k];
    t.outputPort[k] = s->settings.outputPort[k];
    t.bank[k] = s->settings.bank[k];
    t.program[k] = s->settings.program[k];
    t.volume[k] = s->settings.volume[k];
  }
  AppendStaged(store, *s);
  if (s->tempoTaken) InstallStagedTempo(target.time, *s);
  Finish(target, *s, s->tempoTaken, file->header.format == 0, CurrentRowOrZero(store), true);
  (void)baseRow;
  return SessionLoadResult::kOk;
}

}  // namespace

// An allocation that fails while the file is staged leaves the session as it
// was; the commit itself allocates nothing beyond what was reserved.
SessionLoadResult ImportMidiBytes(MidiImportTarget& target, const uint8_t* bytes, size_t size) {
  try {
    return ImportStaged(target, bytes, size);
  } catch (const std::bad_alloc&) {
    return SessionLoadResult::kAllocation;
  }
}

SessionLoadResult BlendMidiBytes(MidiImportTarget& target, const uint8_t* bytes, size_t size) {
  try {
    return BlendStaged(target, bytes, size);
  } catch (const std::bad_alloc&) {
    return SessionLoadResult::kAllocation;
  }
}

SessionLoadResult ReadMidiFile(const std::string& path, std::vector<uint8_t>& bytes) {
  FileResult read;
  try {
    read = ReadWholeFile(path, kMaxMidiFileBytes, bytes);
  } catch (const std::bad_alloc&) {
    return SessionLoadResult::kAllocation;
  }
  if (read == FileResult::kCannotOpen) return SessionLoadResult::kOpen;
  if (read == FileResult::kTooLarge) return SessionLoadResult::kAllocation;
  if (read != FileResult::kOk) return SessionLoadResult::kRead;
  return SessionLoadResult::kOk;
}
