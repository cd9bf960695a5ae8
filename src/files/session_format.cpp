/*
 * Turns a session image into the bytes of a session file and back. EncodeSession sizes the result
 * from the image's counts, then appends header, tables, lists and tempo rows in a fixed order;
 * DecodeSession walks the same order, so any layout change has to be made in both and in
 * SessionFileBytes. Structural errors refuse the whole file, while single track settings out of
 * range fall back to defaults at the end. Unless the caller asks for copies, a decoded image may
 * refer to events inside the caller's bytes, so those bytes must outlive it.
 */
#include "files/session_format.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/byte_io.h"
#include "model/midi.h"
#include "model/track_defaults.h"

namespace {

constexpr const char* kTagSessionFormat = "SESSION FORMAT";
constexpr const char* kTagOrder = "MT TRACK ORDER";
constexpr const char* kTagRange = "MT TRACK RANGE";
constexpr const char* kTagOffset = "MT TRACK OFFSET";
constexpr const char* kTagChannel = "MIDI CHAN";
constexpr const char* kTagPort = "MIDI PORT";
constexpr const char* kTagBank = "MIDI BANK";
constexpr const char* kTagProgram = "MIDI PRG";
// Written for the shape of the list only: the reader skips this tag and recognises the end by the
// kListEnd number behind it.
constexpr const char* kTagEndOfList = "END OF LIST";
constexpr const char* kTagMarkers = "MRKR DATA";
constexpr const char* kTagTempoMap = "TEMPOMAP DATA";
constexpr const char* kTagVolume = "MT TRACK VOLUME";
constexpr const char* kTagVelocity = "MT TRACK VEL";
constexpr const char* kTagMute = "MT TRACK MUTE";
constexpr const char* kTagDisabled = "MT TRACK DISABL";
constexpr const char* kTagBin = "BIN DATA";
// With a two-digit track number each of these formats gives exactly 15 characters, for example 8 +
// 2 + 5 here, which leaves the 16th byte for the NUL.
constexpr const char* kNameTagFormat = "NAME_TRK%02u     ";
constexpr const char* kInstrumentTagFormat = "I_NAME_TRK%02u   ";
constexpr const char* kSequenceTagFormat = "SEQ_TRK%02u      ";

// Stands where a track index, a record count or a bin value would be, so the reader has to test
// for it before it applies range checks to that field.
constexpr uint32_t kListEnd = 0xFFFFFFFFu;
constexpr uint32_t kMaxSampleRate = 1000000;
constexpr uint32_t kMaxTicksPerQuarter = 32767;

// A tag: the text padded with spaces to 15 characters, then a NUL.
void MakeTag(char out[16], const char* text) {
  // The padding goes in first and the text over it: "MIDI PRG" keeps 7 spaces, while "MT TRACK
  // VOLUME" fills all 15 places. Longer text is cut so the NUL survives.
  std::memset(out, ' ', 15);
  out[15] = '\0';
  const size_t n = std::min<size_t>(std::strlen(text), 15);
  std::memcpy(out, text, n);
}

// Appends to a byte vector; never fails.
struct Sink {
  // Borrowed from the caller, who must keep the vector alive; data passed to Bytes must not lie
  // inside this same vector, because the insert may reallocate it.
  std::vector<uint8_t>& out;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void U32(uint32_t v) {
    // Shifting fixes the byte order whatever the machine: 0x01020304 goes out as 04 03 02 01.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    Bytes(b, 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // Low half first, the order ReadF64LE expects; the bits are copied, so the value comes back
    // exactly.
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
  }
  void Tag(const char* text) {
    char tag[16];
    MakeTag(tag, text);
    Bytes(tag, 16);
  }
  void Zeros(size_t n) { out.insert(out.end(), n, 0); }
  // Stores no count, so `values` must hold kTrackCount entries. The size is 16 + 4 * kTrackCount
  // bytes, the figure SessionFileBytes uses.
  void Table(const char* tag, const int32_t* values) {
    Tag(tag);
    for (int i = 0; i < kTrackCount; ++i) I32(values[i]);
  }
};

// Events and markers go out as the little-endian records they are in memory
// on every target the plug-in and the tools run on; written field by field so
// the file never depends on that.
void WriteEvent(Sink& s, const SeqEvent& e) {
  s.U32(e.kind);
  s.U32(e.sample);
  s.U32(e.tick);
  // ReadEvents copies these 16 bytes straight into a SeqEvent, so the field order here must stay
  // that of the struct.
  const uint8_t b[4] = {e.status, e.data1, e.data2, e.flags};
  s.Bytes(b, 4);
}

void WriteMarker(Sink& s, const Marker& m) {
  s.U32(m.kind);
  s.U32(m.sample);
  s.U32(m.tick);
  s.Bytes(m.text, sizeof m.text);
}

double ReadF64LE(ByteReader& r) {
  // Two statements, because the order in which the operands of one expression are evaluated is not
  // fixed and the low half must be read first.
  const uint64_t lo = ReadU32LE(r);
  const uint64_t hi = ReadU32LE(r);
  const uint64_t bits = lo | (hi << 32);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

bool TagMatches(ByteReader& r, const char* text) {
  char expected[16];
  MakeTag(expected, text);
  char got[16];
  // All 16 bytes count, padding and NUL included, and case matters, unlike in the file's magic
  // text. The 16 bytes are consumed even when they differ.
  if (!ReadBytes(r, got, 16)) return false;
  return std::memcmp(got, expected, 16) == 0;
}

bool ReadTable(ByteReader& r, const char* tag, int32_t* values) {
  if (!TagMatches(r, tag)) return false;
  for (int i = 0; i < kTrackCount; ++i) values[i] = ReadI32LE(r);
  // One check after the loop covers all the reads. On false the array may already be partly
  // overwritten, so the image must be dropped.
  return !r.failed;
}

// v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 leaves 4. Zero would pass that test
// and is excluded first.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool IsUsableTempo(double tempo) { return std::isfinite(tempo) && tempo >= kMinTempo && tempo <= kMaxTempo; }
bool IsUsableMeter(uint32_t numerator, uint32_t denominator) {
  return numerator >= 1 && numerator <= 255 && IsPowerOfTwo(denominator) && denominator <= 128;
}

// The channel bits must be zero; the channel is a setting of the track, not part of the stored
// event.
bool IsStorableStatus(uint8_t status) { return IsStatusByte(status) && (status & kChannelMask) == 0; }

// A value outside [low, high] becomes `fallback`.
void Bound(int32_t& v, int32_t low, int32_t high, int32_t fallback) {
  if (v < low || v > high) v = fallback;
}

// Repairs values that are wrong but harmless to the structure, so one bad setting does not cost
// the user the session.
void FallBackBadSettings(SessionImage& s) {
  for (int t = 0; t < kTrackCount; ++t) {
    Bound(s.channel[t], kNoChannel, 15, kNoChannel);
    Bound(s.outputPort[t], 0, 23, 0);
    Bound(s.bank[t], kNoBank, 16383, kNoBank);
    Bound(s.program[t], kNoProgram, 127, kNoProgram);
    Bound(s.lowNote[t], 0, 127, kDefaultLowNote);
    Bound(s.noteSpan[t], 1, 128, kDefaultNoteSpan);
    // The span counts notes from lowNote, so the sum may reach 128 (100 + 28 ends at note 127),
    // but 100 + 40 resets both. The two Bounds above must run first: they keep this sum small
    // enough not to overflow.
    if (s.lowNote[t] + s.noteSpan[t] > 128) {
      s.lowNote[t] = kDefaultLowNote;
      s.noteSpan[t] = kDefaultNoteSpan;
    }
    Bound(s.volume[t], 0, 127, kDefaultTrackVolume);
    Bound(s.velocityScale[t], 0, 127, kDefaultVelocityScale);
    if (s.muteCount[t] < 0) s.muteCount[t] = 0;
  }
  // These hold an index plus one with 0 for none, so kTrackCount itself is still valid.
  if (s.clickTrackPlusOne > kTrackCount) s.clickTrackPlusOne = 0;
  if (s.markedRowPlusOne > kTrackCount) s.markedRowPlusOne = 0;
  // A reversed range, say 500 to 200, becomes the empty range 0 to 0 rather than being swapped.
  if (s.rangeStart > s.rangeEnd) s.rangeStart = s.rangeEnd = 0;
}

bool IsPermutation(const int32_t* order) {
  bool seen[kTrackCount] = {};
  for (int i = 0; i < kTrackCount; ++i) {
    // The range tests come before the lookup, as the value indexes `seen`. kTrackCount values in
    // range without a repeat must cover every track.
    if (order[i] < 0 || order[i] >= kTrackCount || seen[order[i]]) return false;
    seen[order[i]] = true;
  }
  return true;
}

// count records of `recordSize` bytes must lie inside what is left.
bool CountFits(const ByteReader& r, uint32_t count, uint32_t recordSize) {
  if (count > kSessionRecordCap) return false;
  // Widened to 64 bits because a 32-bit product could wrap and make a huge count look small.
  // Callers rely on this before they allocate or copy.
  return static_cast<uint64_t>(count) * recordSize <= Remaining(r);
}

bool IsStorableEvent(const SeqEvent& e) {
  // The data bytes must not look like status bytes, and the sample must lie within the editable
  // range; one event that fails makes ReadEvents refuse the file.
  return e.kind == kEventKind && IsStorableStatus(e.status) && !IsStatusByte(e.data1) && !IsStatusByte(e.data2) &&
         e.sample <= kMaxEditSample;
}

// Checks count - 1 event records and the end record. Records in sample order
// stay where they are when `view` is set; otherwise (or when they are out of
// order) they are copied into `out` and sorted (stable).
bool ReadEvents(ByteReader& r, uint32_t count, EventList& out, bool view, size_t& offset, uint32_t& viewCount,
                bool& paired) {
  // Records are copied from the file into the struct without swapping bytes, which is right only
  // on a little-endian machine.
  static_assert(std::endian::native == std::endian::little);
  // Clearing everything first means that a second sequence for the same track replaces the earlier
  // one instead of adding to it.
  out.clear();
  viewCount = 0;
  paired = false;
  // A count of 0 holds no record at all, not even the end marker: an empty
  // track.
  if (count == 0) return true;
  // The count includes the end record: a count of 4 means 3 events, and 48 + 16 bytes must be
  // present. Taking 1 off is possible only because 0 has returned already.
  const size_t n = count - 1;
  const size_t bytes = n * sizeof(SeqEvent);
  if (!Need(r, bytes + sizeof(SeqEvent))) return false;
  const uint8_t* at = r.data + r.pos;
  bool sorted = true;
  uint32_t previous = 0;
  // Whether the records can stay as they are (SessionImage::sourcePaired),
  // found in the same walk.
  bool asStored = true;
  // Indexed by note number alone, which is enough because the stored statuses carry no channel.
  bool sounding[128] = {};
  uint8_t onFlags[128] = {};
  for (size_t i = 0; i < n; ++i) {
    SeqEvent e;
    // Copied out rather than read through a cast pointer, since the position in the file need not
    // be aligned for a SeqEvent.
    std::memcpy(&e, at + i * sizeof(SeqEvent), sizeof e);
    if (!IsStorableEvent(e)) return false;
    // Equal samples still count as sorted, so simultaneous events keep their file order.
    if (e.sample < previous) sorted = false;
    previous = e.sample;
    const uint8_t note = e.data1 & 0x7F;
    // Cleared by a temporary flag, a note-on for a note already sounding, a note-off with nothing
    // sounding, or a note-off whose flags differ from its note-on. On 60, on 60, off 60 fails at
    // the second record.
    asStored &= (e.flags & kFlagTemporary) == 0;
    if (IsNoteOn(e)) {
      asStored &= !sounding[note];
      sounding[note] = true;
      onFlags[note] = e.flags;
    } else if (IsNoteOff(e)) {
      asStored &= sounding[note] && e.flags == onFlags[note];
      sounding[note] = false;
      onFlags[note] = 0;
    }
  }
  // In a view `out` stays empty and only position and count are kept. Temporary flags remain in
  // the bytes, and CopyImageEvents removes them when the events are fetched.
  if (view && sorted) {
    offset = r.pos;
    viewCount = static_cast<uint32_t>(n);
    paired = asStored;
  } else {
    out.resize(n);
    // With no events the vector's data pointer may be null, which memcpy must not be given even
    // for zero bytes.
    if (n > 0) std::memcpy(out.data(), at, bytes);
    for (SeqEvent& e : out) e.flags &= static_cast<uint8_t>(~kFlagTemporary);
    if (!sorted)
      std::stable_sort(out.begin(), out.end(), [](const SeqEvent& a, const SeqEvent& b) { return a.sample < b.sample; });
  }
  // Steps over the end record too; its contents are not examined.
  r.pos += bytes + sizeof(SeqEvent);
  return true;
}

bool ReadMarkers(ByteReader& r, uint32_t count, std::vector<Marker>& out) {
  out.clear();
  if (count == 0) return true;  // no records, not even the end record: no markers
  // The caller has checked the count against the bytes left, so a damaged count cannot reserve
  // more than the file could hold.
  out.reserve(count - 1);
  for (uint32_t i = 0; i < count; ++i) {
    Marker m;
    m.kind = ReadU32LE(r);
    m.sample = ReadU32LE(r);
    m.tick = ReadU32LE(r);
    ReadBytes(r, m.text, sizeof m.text);
    if (r.failed) return false;
    // The last record is read to move past it but not tested or kept, since it is the end record
    // and carries no marker kind.
    if (i + 1 == count) break;
    if (m.kind != kMarkerKind) return false;
    // The text keeps what precedes its NUL, the rest is zero.
    m.text[sizeof m.text - 1] = '\0';
    const size_t n = std::strlen(m.text);
    std::memset(m.text + n, 0, sizeof m.text - n);
    out.push_back(m);
  }
  // Ordered by tick, whereas events are ordered by sample; markers on the same tick keep their
  // file order.
  std::stable_sort(out.begin(), out.end(), [](const Marker& a, const Marker& b) { return a.tick < b.tick; });
  return true;
}

// Rows 0..n-2 are entries with strictly increasing ticks and samples from 0,
// usable tempos and meters; row n-1 is the end row.
bool ValidTempoRows(const std::vector<SessionTempoRow>& rows) {
  if (rows.empty() || rows.size() > kTempoRowLimit) return false;
  const SessionTempoRow& end = rows.back();
  if (end.startTick != kEndRowValue || end.startSample != kEndRowValue) return false;
  // A lone end row would leave no tempo at position 0, so at least one real entry is needed.
  if (rows.size() < 2) return false;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    const SessionTempoRow& row = rows[i];
    if (!IsUsableTempo(row.tempo) || !IsUsableMeter(row.numerator, row.denominator)) return false;
    if (i == 0) {
      // The first entry must begin at zero and later ones must advance in both units, so no
      // stretch of the map has zero length. The end value is reserved for the last row.
      if (row.startTick != 0 || row.startSample != 0) return false;
    } else if (row.startTick <= rows[i - 1].startTick || row.startSample <= rows[i - 1].startSample ||
               row.startTick == kEndRowValue || row.startSample == kEndRowValue) {
      return false;
    }
  }
  return true;
}

// Text fields keep what precedes the first NUL (at most width - 1 bytes) and
// are zero after it.
void CopyText(char* field, size_t width, const uint8_t* from, size_t n) {
  std::memset(field, 0, width);
  // The last byte is left out of the copy and stays zero, so strlen stops inside the field: 64
  // bytes without a NUL keep 63.
  std::memcpy(field, from, std::min(n, width - 1));
  const size_t len = std::strlen(field);
  // Bytes behind an early NUL would otherwise stay in the field and be written out again on the
  // next save.
  std::memset(field + len, 0, width - len);
}

SessionError Fail() { return SessionError::kFormat; }

}  // namespace

// These defaults are what a track keeps when the file lacks an optional group or names no text for
// it; DecodeSession starts from them.
SessionImage::SessionImage() {
  for (int t = 0; t < kTrackCount; ++t) {
    rowOrder[t] = t;
    noteSpan[t] = kDefaultNoteSpan;
    lowNote[t] = kDefaultLowNote;
    channel[t] = kNoChannel;
    outputPort[t] = 0;
    bank[t] = kNoBank;
    program[t] = kNoProgram;
    volume[t] = kDefaultTrackVolume;
    velocityScale[t] = kDefaultVelocityScale;
    muteCount[t] = 0;
    disabled[t] = 0;
  }
  std::memset(name, 0, sizeof name);
  std::memset(instrumentName, 0, sizeof instrumentName);
}

void NumberedTag(char out[16], const char* format, uint32_t trackIndex) {
  char scratch[48];
  // Numbers start at 1, so track index 4 becomes SEQ_TRK05. Unlike MakeTag, the rest is filled
  // with NULs, as the formats bring their own spaces.
  std::snprintf(scratch, sizeof scratch, format, static_cast<unsigned>(trackIndex + 1));
  const size_t n = std::strlen(scratch);
  std::memset(out, 0, 16);
  std::memcpy(out, scratch, std::min<size_t>(n, 16));
}

// One numbered tag per track whose text is set (track index, text width,
// the text), then the end-of-list tag. `names` holds kTrackCount texts of
// `width` bytes each.
void WriteNameList(Sink& w, const char* tagFormat, const char* names, uint32_t width) {
  char tag[16];
  for (uint32_t t = 0; t < kTrackCount; ++t) {
    const char* text = names + static_cast<size_t>(t) * width;
    // An unnamed track takes no space; the decoder starts with zeroed names, so it comes back
    // empty.
    if (text[0] == '\0') continue;
    NumberedTag(tag, tagFormat, t);
    w.Bytes(tag, 16);
    w.U32(t);
    w.U32(width);
    w.Bytes(text, width);
  }
  w.Tag(kTagEndOfList);
  // The end entry has the same tag, index and size as a real one, because the reader takes in both
  // numbers before it looks at the index.
  w.U32(kListEnd);
  w.U32(kListEnd);
}

// Must match EncodeSession byte for byte, since SessionCountsFit judges the file limit by it. Sums
// are 64-bit so that large counts do not wrap.
uint64_t SessionFileBytes(const SessionCounts& c) {
  constexpr uint64_t kListEndBytes = 24;
  uint64_t total = kSessionFixedPartBytes;
  // 24 is the tag plus two numbers: three named tracks take 3 * 88 + 24 = 288 bytes.
  total += uint64_t{c.namedTracks} * (24 + 64) + kListEndBytes;
  total += uint64_t{c.instrumentNamedTracks} * (24 + 128) + kListEndBytes;
  for (uint64_t n : c.events)
    if (n > 0) total += 28 + (n + 1) * sizeof(SeqEvent);
  // The sequence list ends with three numbers instead of two, hence 4 bytes more.
  total += kListEndBytes + 4;
  total += 24 + (c.markers + 1) * sizeof(Marker);
  total += 20 + uint64_t{c.tempoRows} * kSessionTempoRowBytes;
  total += 4 * (16 + 4 * uint64_t{kTrackCount});
  total += 20 + 4 * (uint64_t{c.binEntries} + 1);
  return total;
}

bool SessionCountsFit(const SessionCounts& c) {
  // The stored count includes the end record, and that is the number CountFits compares with the
  // cap on loading.
  for (uint64_t n : c.events)
    if (n + 1 > kSessionRecordCap) return false;
  if (c.markers + 1 > kSessionRecordCap) return false;
  return SessionFileBytes(c) <= kMaxSessionFileBytes;
}

void CountSession(const SessionImage& s, SessionCounts& c) {
  // Starts from zero because the name counters below only add up.
  c = SessionCounts();
  for (int t = 0; t < kTrackCount; ++t) {
    c.events[t] = s.EventCount(t);
    if (s.name[t][0] != '\0') ++c.namedTracks;
    if (s.instrumentName[t][0] != '\0') ++c.instrumentNamedTracks;
  }
  c.markers = s.markers.size();
  c.tempoRows = static_cast<uint32_t>(s.tempoRows.size());
  c.binEntries = static_cast<uint32_t>(s.bin.size());
}

std::vector<uint8_t> EncodeSession(const SessionImage& s) {
  SessionCounts counts;
  CountSession(s, counts);
  std::vector<uint8_t> out;
  // Reserves the exact size to avoid regrowing. No limits are applied here; SessionCountsFit
  // answers that question separately.
  out.reserve(static_cast<size_t>(SessionFileBytes(counts)));
  Sink w{out};

  char magic[128] = {};
  std::memcpy(magic, kSessionMagic, std::strlen(kSessionMagic));
  w.Bytes(magic, sizeof magic);
  w.U32(kSessionFormatNumber);
  w.U32(kTrackCount);
  w.U32(kRecordBufferCount);
  w.U32(s.homeLocateMode);
  w.U32(s.sequenceStartOffset);
  w.U32(s.rangeStart);
  w.U32(s.rangeEnd);
  w.U32(s.clickTrackPlusOne);
  w.U32(s.markedRowPlusOne);
  w.U32(s.rangePair[0]);
  w.U32(s.rangePair[1]);
  // Fills the header to 256 bytes: 128 of magic, 11 numbers of 4, and 84 that the decoder skips.
  w.Zeros(84);

  w.Tag(kTagSessionFormat);
  w.U32(s.sampleRate);
  w.F64(s.tempo);
  w.U32(s.ticksPerQuarter);
  w.U32(s.numerator);
  w.U32(s.denominator);
  for (uint32_t v : s.hostSessionValues) w.U32(v);
  // The tables carry no index, so their order is part of the format; the decoder refuses a tag it
  // does not expect at that place.
  w.Table(kTagOrder, s.rowOrder);
  w.Table(kTagRange, s.noteSpan);
  w.Table(kTagOffset, s.lowNote);
  w.Table(kTagChannel, s.channel);
  w.Table(kTagPort, s.outputPort);
  w.Table(kTagBank, s.bank);
  w.Table(kTagProgram, s.program);

  WriteNameList(w, kNameTagFormat, s.name[0], sizeof s.name[0]);
  WriteNameList(w, kInstrumentTagFormat, s.instrumentName[0], sizeof s.instrumentName[0]);
  char tag[16];
  for (uint32_t t = 0; t < kTrackCount; ++t) {
    EventList copied;
    // A non-zero sourceCount means the track's events still lie in the loaded file's bytes; they
    // are fetched through CopyImageEvents, which also drops temporary flags.
    if (s.sourceCount[t] != 0) {
      copied.resize(s.sourceCount[t]);
      CopyImageEvents(s, static_cast<int>(t), copied.data());
    }
    const EventList& events = s.sourceCount[t] != 0 ? copied : s.events[t];
    if (events.empty()) continue;
    NumberedTag(tag, kSequenceTagFormat, t);
    w.Bytes(tag, 16);
    w.U32(static_cast<uint32_t>(events.size() + 1));
    w.U32(sizeof(SeqEvent));
    w.U32(t);
    for (const SeqEvent& e : events) WriteEvent(w, e);
    WriteEvent(w, kEndMarker);
  }
  w.Tag(kTagEndOfList);
  w.U32(kListEnd);
  w.U32(kListEnd);
  w.U32(kListEnd);

  w.Tag(kTagMarkers);
  w.U32(static_cast<uint32_t>(s.markers.size() + 1));
  w.U32(sizeof(Marker));
  for (const Marker& m : s.markers) WriteMarker(w, m);
  Marker end;
  std::memset(&end, 0xFF, sizeof end);
  WriteMarker(w, end);

  w.Tag(kTagTempoMap);
  // No + 1 here, unlike the other lists: the end row is already one of tempoRows.
  w.U32(static_cast<uint32_t>(s.tempoRows.size()));
  for (const SessionTempoRow& row : s.tempoRows) {
    w.U32(row.startTick);
    w.U32(row.startSample);
    w.U32(row.measure);
    w.U32(row.beat);
    w.U32(row.tickInBeat);
    w.F64(row.tempo);
    w.U32(row.numerator);
    w.U32(row.denominator);
    w.U32(row.measureOffset);
    w.U32(row.measureAnchor);
  }
  // The optional groups are written whatever the has... flags say, so a file loaded without them
  // gains them, with defaults, when saved.
  w.Table(kTagVolume, s.volume);
  w.Table(kTagVelocity, s.velocityScale);
  w.Table(kTagMute, s.muteCount);
  w.Table(kTagDisabled, s.disabled);
  w.Tag(kTagBin);
  w.U32(static_cast<uint32_t>(s.bin.size() + 1));
  for (uint32_t v : s.bin) w.U32(v);
  w.U32(kListEnd);
  return out;
}

// `out` needs room for all events of the track. For a view, image.source must still point at the
// live file bytes.
void CopyImageEvents(const SessionImage& image, int t, SeqEvent* out) {
  if (image.sourceCount[t] == 0) {
    if (!image.events[t].empty()) std::memcpy(out, image.events[t].data(), image.events[t].size() * sizeof(SeqEvent));
    return;
  }
  const uint32_t n = image.sourceCount[t];
  std::memcpy(out, image.source + image.sourceEvents[t], static_cast<size_t>(n) * sizeof(SeqEvent));
  for (uint32_t i = 0; i < n; ++i) out[i].flags &= static_cast<uint8_t>(~kFlagTemporary);
}

SessionError DecodeSession(const uint8_t* bytes, size_t size, SessionImage& s, bool copyEvents) {
  // Drops all that an earlier load left behind. After an error the image may be half filled and
  // must not be used.
  s = SessionImage();
  s.source = bytes;
  ByteReader r = MakeReader(bytes, size);

  // One byte more than is read, so strlen ends even when all 128 bytes are non-zero.
  char magic[129] = {};
  if (!ReadBytes(r, magic, 128)) return Fail();
  const size_t magicLength = std::strlen(kSessionMagic);
  if (std::strlen(magic) != magicLength) return Fail();
  for (size_t i = 0; i < magicLength; ++i) {
    // tolower is undefined for negative values, which a plain char from the file could have.
    const auto a = static_cast<unsigned char>(magic[i]);
    const auto b = static_cast<unsigned char>(kSessionMagic[i]);
    if (std::tolower(a) != std::tolower(b)) return Fail();
  }
  const uint32_t formatNumber = ReadU32LE(r);
  const uint32_t trackCount = ReadU32LE(r);
  const uint32_t bufferCount = ReadU32LE(r);
  // Lower format numbers are accepted and higher ones refused. The track count must match exactly,
  // because the tables are read with a fixed length.
  if (formatNumber > kSessionFormatNumber || trackCount != kTrackCount || bufferCount != kRecordBufferCount)
    return Fail();
  s.homeLocateMode = ReadU32LE(r);
  s.sequenceStartOffset = ReadU32LE(r);
  s.rangeStart = ReadU32LE(r);
  s.rangeEnd = ReadU32LE(r);
  s.clickTrackPlusOne = ReadU32LE(r);
  s.markedRowPlusOne = ReadU32LE(r);
  s.rangePair[0] = ReadU32LE(r);
  s.rangePair[1] = ReadU32LE(r);
  if (!Skip(r, 84)) return Fail();

  if (!TagMatches(r, kTagSessionFormat)) return Fail();
  s.sampleRate = ReadU32LE(r);
  s.tempo = ReadF64LE(r);
  s.ticksPerQuarter = ReadU32LE(r);
  s.numerator = ReadU32LE(r);
  s.denominator = ReadU32LE(r);
  for (uint32_t& v : s.hostSessionValues) v = ReadU32LE(r);
  if (r.failed) return Fail();
  if (s.sampleRate < 1 || s.sampleRate > kMaxSampleRate) return Fail();
  if (s.ticksPerQuarter < 1 || s.ticksPerQuarter > kMaxTicksPerQuarter) return Fail();
  if (!IsUsableTempo(s.tempo) || !IsUsableMeter(s.numerator, s.denominator)) return Fail();

  if (!ReadTable(r, kTagOrder, s.rowOrder) || !ReadTable(r, kTagRange, s.noteSpan) ||
      !ReadTable(r, kTagOffset, s.lowNote) || !ReadTable(r, kTagChannel, s.channel) ||
      !ReadTable(r, kTagPort, s.outputPort) || !ReadTable(r, kTagBank, s.bank) ||
      !ReadTable(r, kTagProgram, s.program))
    return Fail();
  // Refused rather than repaired: a repeated track in the order would leave another one without a
  // row.
  if (!IsPermutation(s.rowOrder)) return Fail();

  // Track names: tag, index, size 64, 64 bytes; the list ends at index
  // 0xFFFFFFFF with one more u32.
  for (;;) {
    if (!Skip(r, 16)) return Fail();
    const uint32_t index = ReadU32LE(r);
    const uint32_t fieldSize = ReadU32LE(r);
    if (r.failed) return Fail();
    if (index == kListEnd) break;
    // The size check must come before CopyText, which reads r.data directly and not through the
    // checked reader. If an index occurs twice, the later name wins.
    if (index >= kTrackCount || fieldSize != 64 || Remaining(r) < 64) return Fail();
    CopyText(s.name[index], 64, r.data + r.pos, 64);
    Skip(r, 64);
  }
  // Instrument names: the same with sizes up to 128.
  for (;;) {
    if (!Skip(r, 16)) return Fail();
    const uint32_t index = ReadU32LE(r);
    const uint32_t fieldSize = ReadU32LE(r);
    if (r.failed) return Fail();
    if (index == kListEnd) break;
    // Shorter fields are allowed here: one of 40 bytes is copied and the rest of the 128 is zero.
    if (index >= kTrackCount || fieldSize > 128 || Remaining(r) < fieldSize) return Fail();
    CopyText(s.instrumentName[index], 128, r.data + r.pos, fieldSize);
    Skip(r, fieldSize);
  }
  // Sequences: tag, count + 1, size 16, index, records; the list ends at a
  // count of 0xFFFFFFFF with two more u32.
  for (;;) {
    if (!Skip(r, 16)) return Fail();
    const uint32_t count = ReadU32LE(r);
    if (r.failed) return Fail();
    // Tested before the count is checked against the file, as this value would fail there; only 8
    // bytes follow it.
    if (count == kListEnd) {
      if (!Skip(r, 8)) return Fail();
      break;
    }
    const uint32_t recordSize = ReadU32LE(r);
    const uint32_t index = ReadU32LE(r);
    if (r.failed || recordSize != sizeof(SeqEvent) || index >= kTrackCount) return Fail();
    if (!CountFits(r, count, sizeof(SeqEvent))) return Fail();
    if (!ReadEvents(r, count, s.events[index], !copyEvents, s.sourceEvents[index], s.sourceCount[index],
                    s.sourcePaired[index]))
      return Fail();
  }

  if (!TagMatches(r, kTagMarkers)) return Fail();
  const uint32_t markerCount = ReadU32LE(r);
  const uint32_t markerSize = ReadU32LE(r);
  if (r.failed || markerSize != sizeof(Marker) || !CountFits(r, markerCount, sizeof(Marker))) return Fail();
  if (!ReadMarkers(r, markerCount, s.markers)) return Fail();

  if (!TagMatches(r, kTagTempoMap)) return Fail();
  const uint32_t rowCount = ReadU32LE(r);
  // Checked before the resize, so a damaged count cannot cause an allocation larger than the file
  // justifies.
  if (r.failed || rowCount < 1 || rowCount > kTempoRowLimit ||
      static_cast<uint64_t>(rowCount) * kSessionTempoRowBytes > Remaining(r))
    return Fail();
  s.tempoRows.resize(rowCount);
  for (SessionTempoRow& row : s.tempoRows) {
    row.startTick = ReadU32LE(r);
    row.startSample = ReadU32LE(r);
    row.measure = ReadU32LE(r);
    row.beat = ReadU32LE(r);
    row.tickInBeat = ReadU32LE(r);
    row.tempo = ReadF64LE(r);
    row.numerator = ReadU32LE(r);
    row.denominator = ReadU32LE(r);
    row.measureOffset = ReadU32LE(r);
    row.measureAnchor = ReadU32LE(r);
  }
  if (r.failed || !ValidTempoRows(s.tempoRows)) return Fail();

  // Optional groups: each is read when the file goes on, and then in full.
  if (Remaining(r) > 0) {
    if (!ReadTable(r, kTagVolume, s.volume) || !ReadTable(r, kTagVelocity, s.velocityScale)) return Fail();
    s.hasVolumeAndVelocity = true;
  }
  if (Remaining(r) > 0) {
    if (!ReadTable(r, kTagMute, s.muteCount)) return Fail();
    s.hasMute = true;
  }
  if (Remaining(r) > 0) {
    if (!ReadTable(r, kTagDisabled, s.disabled)) return Fail();
    s.hasDisabled = true;
  }
  if (Remaining(r) > 0) {
    if (!TagMatches(r, kTagBin)) return Fail();
    const uint32_t m = ReadU32LE(r);
    // m includes the end value, so 1 means an empty bin and 4 means three entries.
    if (r.failed || m < 1 || m > kBinLimit || static_cast<uint64_t>(m) * 4 > Remaining(r)) return Fail();
    for (uint32_t i = 0; i + 1 < m; ++i) s.bin.push_back(ReadU32LE(r));
    if (ReadU32LE(r) != kListEnd || r.failed) return Fail();
    s.hasBin = true;
  }
  // Has to come last, since the optional groups above fill in some of the settings it checks.
  FallBackBadSettings(s);
  return SessionError::kOk;
}
