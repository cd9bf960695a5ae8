/*
 * Encodes the store as a format 1 Standard MIDI File in memory: a header, a conductor chunk that
 * merges tempo map and markers, and one chunk for each track with events. All chunks go through
 * one TrackWriter, which appends to the shared byte vector, keeps the last tick for the deltas and
 * patches each chunk's length when it ends. A delta too large for the format only sets a flag,
 * which EncodeMidiFile checks once everything is written. The path form hands the finished bytes
 * to the atomic write, so a failed encoding never touches the target.
 */
#include "files/midi_export.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "files/smf_format.h"
#include "model/midi.h"
#include "model/track_store.h"
#include "model/velocity_scale.h"
#include "timebase/tempo_map.h"

namespace {

constexpr int32_t kUnchangedVelocity = kDefaultVelocityScale;

// Each chunk needs Begin, then its events, then End, with a delta written before each event. Begin
// resets the tick but not `overflow`, so one bad delta in any chunk still counts at the end.
struct TrackWriter {
  std::vector<uint8_t>& out;
  size_t lengthAt = 0;
  uint32_t lastTick = 0;
  bool overflow = false;

  void Begin() {
    const uint8_t head[8] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
    out.insert(out.end(), head, head + 8);
    lengthAt = out.size() - 4;
    lastTick = 0;
  }
  // A delta to `tick`; an earlier tick than the last one written gives 0.
  void Delta(uint32_t tick) {
    const uint32_t delta = tick > lastTick ? tick - lastTick : 0;
    // The masked delta keeps the encoding going; the bytes are thrown away later because of the
    // flag.
    if (delta >= kVlqLimit) overflow = true;
    WriteVlq(out, delta & (kVlqLimit - 1));
    if (tick > lastTick) lastTick = tick;
  }
  void Bytes(std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
  void Text(uint8_t type, const char* text, size_t maxLength) {
    const size_t n = strnlen(text, maxLength);
    // The length is written as one byte, which the format's variable-length numbers allow only up
    // to 127, so maxLength must not exceed that. The callers pass 63 and 127.
    Bytes({0xFF, type, static_cast<uint8_t>(n)});
    out.insert(out.end(), text, text + n);
  }
  void End() {
    Bytes({0x00, 0xFF, 0x2F, 0x00});
    // The length counts neither the chunk's tag nor the length field itself, hence the 4, and is
    // stored with its highest byte first.
    const auto length = static_cast<uint32_t>(out.size() - lengthAt - 4);
    out[lengthAt] = static_cast<uint8_t>(length >> 24);
    out[lengthAt + 1] = static_cast<uint8_t>(length >> 16);
    out[lengthAt + 2] = static_cast<uint8_t>(length >> 8);
    out[lengthAt + 3] = static_cast<uint8_t>(length);
  }
};

// The format stores the denominator as a power of two, so 8 gives 3. Any value not listed, 4
// included, is written as a quarter.
uint8_t PowerOfDenominator(uint32_t denominator) {
  switch (denominator) {
    case 2: return 1;
    case 8: return 3;
    case 16: return 4;
    default: return 2;
  }
}

void WriteConductor(const TrackStore& store, const TimeState& time, TrackWriter& w) {
  const TempoMap& map = time.map;
  const RecordArray<Marker>& markers = store.markers;
  const uint32_t entries = TempoEntryCount(map);
  const uint32_t markerCount = markers.items != nullptr ? markers.count : 0;
  double lastTempo = kEndRowTempo;
  int64_t lastNumerator = -1, lastDenominator = -1;
  uint32_t e = 0, m = 0;
  while (e < entries || m < markerCount) {
    // Merges two lists that are each in tick order. On equal ticks the tempo row goes first, so a
    // marker follows the change at its position.
    const bool tempoFirst = m >= markerCount || (e < entries && map.rows[e].startTick <= markers.items[m].tick);
    if (tempoFirst) {
      const TempoEntry& row = map.rows[e++];
      const double bpm = std::clamp(row.tempo, kMinTempo, kMaxTempo);
      const double r = CutTempo(bpm);
      // Compared after clamping and cutting, so rows that would write the same tempo produce one
      // event. At 120 BPM the value is 500000 microseconds per quarter, bytes 07 A1 20.
      if (r != lastTempo) {
        const uint32_t us = FloorTol(60 / r * 1000000);
        w.Delta(row.startTick);
        w.Bytes({0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
                 static_cast<uint8_t>(us)});
        lastTempo = r;
      }
      if (row.numerator != lastNumerator || row.denominator != lastDenominator) {
        w.Delta(row.startTick);
        w.Bytes({0xFF, 0x58, 0x04, static_cast<uint8_t>(row.numerator), PowerOfDenominator(row.denominator), 24, 8});
        lastNumerator = row.numerator;
        lastDenominator = row.denominator;
      }
    } else {
      const Marker& marker = markers.items[m++];
      w.Delta(marker.tick);
      w.Text(0x06, marker.text, 63);
    }
  }
}

// Writes names, port, channel and patch at delta 0, ahead of the events. A track without a valid
// channel gets no channel, bank, program or volume message, and its events go out on the first
// channel. `order` is scratch space that the caller reuses from track to track.
void WriteTrack(const TrackStore& store, int32_t track, TrackWriter& w, std::vector<uint32_t>& order) {
  const TrackSettings& s = store.settings;
  const EventArray& a = store.tracks[track];
  const int32_t channel = s.channel[track];
  const bool hasChannel = channel >= 0 && channel <= 15;
  const auto c = static_cast<uint8_t>(hasChannel ? channel : 0);
  if (s.name[track][0] != '\0') {
    w.Bytes({0x00});
    w.Text(0x03, s.name[track], 63);
  }
  w.Bytes({0x00});
  w.Text(0x04, s.instrumentName[track], 127);
  const int32_t port = s.outputPort[track];
  const bool hasPort = port >= 0 && port <= 127;
  if (hasPort) w.Bytes({0x00, 0xFF, 0x21, 0x01, static_cast<uint8_t>(port)});
  if (hasChannel) w.Bytes({0x00, 0xFF, 0x20, 0x01, c});
  const int32_t bank = s.bank[track];
  // Bank select comes before the program change, which picks a sound from the bank selected last.
  // The 14-bit number is split into seven-bit halves: 300 gives 2 and 44.
  if (bank >= 0 && bank <= 16383 && hasPort && hasChannel) {
    w.Bytes({0x00, static_cast<uint8_t>(kController | c), kCcBankMsb, static_cast<uint8_t>(bank >> 7)});
    w.Bytes({0x00, static_cast<uint8_t>(kController | c), kCcBankLsb, static_cast<uint8_t>(bank & 0x7F)});
  }
  const int32_t program = s.program[track];
  if (program >= 0 && hasChannel) w.Bytes({0x00, static_cast<uint8_t>(kProgramChange | c), static_cast<uint8_t>(program & 0x7F)});
  if (hasChannel)
    w.Bytes({0x00, static_cast<uint8_t>(kController | c), kCcVolume, static_cast<uint8_t>(s.volume[track] & 0x7F)});

  // Events in tick order (stable: the array order among equal ticks).
  order.resize(a.count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t x, uint32_t y) { return a.events[x].tick < a.events[y].tick; });
  const int32_t scale = s.velocityScale[track];
  for (uint32_t index : order) {
    const SeqEvent& e = a.events[index];
    // Skipped before Delta, so the time up to a skipped event is counted in the delta of the next
    // one written.
    if (IsEndMarker(e) || !IsChannelStatus(e.status)) continue;  // no channel message
    const uint8_t type = StatusKind(e.status);
    w.Delta(e.tick);
    const uint8_t status = hasChannel ? static_cast<uint8_t>(type | c) : type;
    // Data bytes must stay below 128, or a reader would take them for status bytes.
    const uint8_t d1 = e.data1 & 0x7F;
    if (HasOneDataByte(type)) {
      w.Bytes({status, d1});
      continue;
    }
    uint8_t d2 = e.data2 & 0x7F;
    if (type == kNoteOn && scale != kUnchangedVelocity) d2 = ScaledVelocity(scale, d2);
    w.Bytes({status, d1, d2});
  }
}

}  // namespace

uint8_t ScaledVelocity(int32_t velocityScale, uint8_t velocity) { return ScaleVelocity(velocity, velocityScale); }

MidiExportResult EncodeMidiFile(const TrackStore& store, const TimeState& time, std::vector<uint8_t>& out) {
  out.clear();
  const uint32_t ppq = time.base.ticksPerQuarter;
  // The division field has 15 bits for ticks per quarter; its top bit would mark time in frames.
  if (ppq == 0 || ppq >= 32768) return MidiExportResult::kUnwritable;
  uint32_t used = 0;
  // Only an estimate to avoid regrowth: an event takes at most 4 delta bytes and 3 message bytes,
  // so 8 covers it.
  size_t bytes = 64;
  for (int32_t t = 0; t < kTrackCount; ++t) {
    if (store.tracks[t].events != nullptr && store.tracks[t].count > 0) {
      ++used;
      bytes += 220 + static_cast<size_t>(store.tracks[t].count) * 8;
    }
  }
  out.reserve(bytes + store.markers.count * 72 + kTempoMapRows * 16);
  // The track count includes the conductor, hence used + 1. The loop that writes the tracks must
  // skip exactly those not counted above, or the header would disagree with the chunks.
  const uint8_t header[14] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, static_cast<uint8_t>((used + 1) >> 8),
                              static_cast<uint8_t>(used + 1), static_cast<uint8_t>(ppq >> 8), static_cast<uint8_t>(ppq)};
  out.insert(out.end(), header, header + 14);
  TrackWriter w{out};
  w.Begin();
  WriteConductor(store, time, w);
  w.End();
  std::vector<uint32_t> order;
  for (int32_t t = 0; t < kTrackCount; ++t) {
    if (store.tracks[t].events == nullptr || store.tracks[t].count == 0) continue;
    w.Begin();
    WriteTrack(store, t, w, order);
    w.End();
  }
  if (w.overflow) {
    out.clear();
    return MidiExportResult::kUnwritable;
  }
  return MidiExportResult::kOk;
}

FileResult ExportMidiPathQuietly(const TrackStore& store, const TimeState& time, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (EncodeMidiFile(store, time, bytes) != MidiExportResult::kOk) return FileResult::kCannotWrite;
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}
