#include "files/smf_format.h"

#include "model/midi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool Read4(const uint8_t* b, size_t size, size_t pos, uint32_t& v) {
  if (pos > size || size - pos < 4) return false;
  v = (static_cast<uint32_t>(b[pos]) << 24) | (static_cast<uint32_t>(b[pos + 1]) << 16) |
      (static_cast<uint32_t>(b[pos + 2]) << 8) | b[pos + 3];
  return true;
}

// Absolute file ticks to target ticks: as they are, by the ratio
// resolution / division (exact 64-bit integers, rounded half up), or by a
// factor (SMPTE: target ticks per file tick).
struct TickScale {
  bool identity = true;
  uint64_t resolution = 1;
  uint64_t division = 1;
  double factor = 0;  // nonzero: SMPTE

  // False when the tick lies beyond kMaxImportTick.
  bool Convert(uint64_t raw, uint64_t& out) const {
    // Beyond this no division brings a tick back under the cap, and below it
    // raw * resolution stays inside 64 bits.
    constexpr uint64_t kRawLimit = uint64_t{1} << 48;
    if (raw > kRawLimit) return false;
    if (factor != 0) {
      out = static_cast<uint64_t>(std::floor(static_cast<double>(raw) * factor + 0.5));
    } else if (identity) {
      out = raw;
    } else {
      out = (raw * resolution + division / 2) / division;
    }
    return out <= kMaxImportTick;
  }
};

// Bank select (controllers 0 and 32), volume (7) and program change: at a
// chunk's first tick an import takes them as track settings.
bool IsStartSettingMessage(uint8_t status, uint8_t data1) {
  const uint8_t type = status & 0xF0;
  return type == 0xC0 || (type == 0xB0 && (data1 == 0 || data1 == 32 || data1 == 7));
}

// The channel of a chunk's first channel message that is not a start
// setting (-1 none). Such settings lie at the start, so the search ends
// after the chunk's first few items.
int8_t FirstStoredChannel(const SmfChunk& chunk) {
  if (chunk.storedChannels == 0) return -1;
  for (const SmfItem& item : chunk.items) {
    if (item.kind != SmfItemKind::kChannel) continue;
    if (item.tick != 0 || !IsStartSettingMessage(item.status, item.data1))
      return static_cast<int8_t>(item.status & 0x0F);
  }
  return -1;
}

int DataBytesOf(uint8_t status) {
  return HasOneDataByte(StatusKind(status)) ? 1 : 2;
}

struct ChunkParser {
  const uint8_t* b;
  size_t end;  // end of the chunk's data
  size_t pos;
  const TickScale& scale;
  SmfFile& file;
  SmfChunk& chunk;
  const size_t itemsBefore;  // items of the chunks before this one
  uint64_t rawTick = 0;
  uint64_t tick = 0;

  bool Byte(uint8_t& v) {
    if (pos >= end) return false;
    v = b[pos++];
    return true;
  }

  void AddText(SmfItem& item, size_t at, uint32_t length, size_t keep) {
    item.value = static_cast<uint32_t>(file.texts.size());
    std::string text(reinterpret_cast<const char*>(b + at), std::min<size_t>(length, keep));
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    file.texts.push_back(std::move(text));
  }

  // The item a meta event brings, if any: true with `item` filled.
  bool Meta(uint8_t type, size_t at, uint32_t length, SmfItem& item) {
    item = SmfItem();
    item.tick = static_cast<uint32_t>(tick);
    const uint8_t* d = b + at;
    switch (type) {
      case 0x01:
        item.kind = SmfItemKind::kText;
        AddText(item, at, length, 63);
        break;
      case 0x03:
        item.kind = SmfItemKind::kName;
        AddText(item, at, length, 63);
        chunk.hasName = true;
        break;
      case 0x04:
        item.kind = SmfItemKind::kInstrument;
        AddText(item, at, length, 125);
        break;
      case 0x06:
        item.kind = SmfItemKind::kMarker;
        AddText(item, at, length, 63);
        break;
      case 0x20:
        if (length < 1 || d[0] > 15) return false;
        item.kind = SmfItemKind::kChannelPrefix;
        item.data1 = d[0];
        break;
      case 0x21:
        if (length < 1 || d[0] > 23) return false;
        item.kind = SmfItemKind::kPort;
        item.data1 = d[0];
        break;
      case 0x51:
        if (length < 3) return false;
        item.kind = SmfItemKind::kTempo;
        item.value = (static_cast<uint32_t>(d[0]) << 16) | (static_cast<uint32_t>(d[1]) << 8) | d[2];
        break;
      case 0x58:
        if (length < 4) return false;
        item.kind = SmfItemKind::kMeter;
        item.data1 = d[0];
        item.data2 = d[1];
        break;
      default:
        return false;
    }
    return true;
  }

  SmfError Run() {
    // Every item takes two bytes or more (a delta and a data byte in running
    // status), so a chunk whose bytes cannot exceed the item cap needs no
    // count on each item.
    const bool roomy = itemsBefore + (end - pos) / 2 + 1 <= kMaxSmfItems;
    if (scale.identity) return roomy ? RunScaled<true, false>() : RunScaled<true, true>();
    return roomy ? RunScaled<false, false>() : RunScaled<false, true>();
  }

  // One loop per way of converting ticks, so the common one (the file's
  // ticks as they are) carries no conversion at all, and per need of
  // counting items.
  template <bool kIdentity, bool kCounted>
  SmfError RunScaled() {
    uint8_t runningStatus = 0;
    // Kept here and stored once at the end: a store through `chunk` on
    // every event would make the compiler reload the parser's state.
    uint32_t storedChannels = 0;
    size_t room = kMaxSmfItems - std::min(itemsBefore, kMaxSmfItems);
    for (;;) {
      uint32_t delta;
      if (!ReadVlq(b, end, pos, delta)) return SmfError::kFormat;
      if constexpr (kIdentity) {
        tick += delta;
        if (tick > kMaxImportTick) return SmfError::kFormat;
      } else {
        rawTick += delta;
        if (!scale.Convert(rawTick, tick)) return SmfError::kFormat;
      }
      uint8_t status;
      if (!Byte(status)) return SmfError::kFormat;
      if (status == 0xFF) {
        uint8_t type;
        uint32_t length;
        if (!Byte(type) || !ReadVlq(b, end, pos, length) || length > end - pos) return SmfError::kFormat;
        const size_t at = pos;
        pos += length;
        if (type == 0x2F) {
          chunk.storedChannels = static_cast<uint16_t>(storedChannels);
          chunk.firstStoredChannel = FirstStoredChannel(chunk);
          return SmfError::kOk;
        }
        SmfItem item;
        if (Meta(type, at, length, item)) {
          if constexpr (kCounted) {
            if (room == 0) return SmfError::kTooLarge;
            --room;
          }
          chunk.items.push_back(item);
        }
        continue;
      }
      if (status == kSystemStatus || status == kSysExEnd) {
        uint32_t length;
        if (!ReadVlq(b, end, pos, length) || length > end - pos) return SmfError::kFormat;
        pos += length;
        continue;
      }
      if (status >= kSystemStatus) return SmfError::kFormat;
      uint8_t data[2] = {0, 0};
      int first = 0;
      if (!IsStatusByte(status)) {
        if (runningStatus == 0) return SmfError::kFormat;
        data[0] = status;
        status = runningStatus;
        first = 1;
      }
      runningStatus = status;
      const int count = DataBytesOf(status);
      if (first == 0 && (!Byte(data[0]) || IsStatusByte(data[0]))) return SmfError::kFormat;
      if (count == 2 && (!Byte(data[1]) || IsStatusByte(data[1]))) return SmfError::kFormat;
      SmfItem item;
      item.tick = static_cast<uint32_t>(tick);
      item.kind = SmfItemKind::kChannel;
      item.status = status;
      item.data1 = data[0];
      item.data2 = count == 2 ? data[1] : 0;
      // Only at tick 0 can a message be a setting rather than an event; the
      // first stored channel is found once the chunk is read.
      if (tick != 0 || !IsStartSettingMessage(status, data[0])) storedChannels |= 1u << (status & 0x0Fu);
      if constexpr (kCounted) {
        if (room == 0) return SmfError::kTooLarge;
        --room;
      }
      chunk.items.push_back(item);
    }
  }
};

}  // namespace

bool ReadVlq(const uint8_t* bytes, size_t size, size_t& pos, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= size) return false;
    const uint8_t byte = bytes[pos++];
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

int WriteVlq(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[4];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0 && n < 4);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
  return n;
}

SmfError ReadSmfHeader(const uint8_t* bytes, size_t size, SmfHeader& header) {
  header = SmfHeader();
  if (size < 14 || bytes[0] != 'M' || bytes[1] != 'T' || bytes[2] != 'h' || bytes[3] != 'd') return SmfError::kFormat;
  uint32_t length = 0;
  Read4(bytes, size, 4, length);
  if (length < 6 || static_cast<uint64_t>(length) + 8 > size) return SmfError::kFormat;
  header.format = static_cast<uint16_t>((bytes[8] << 8) | bytes[9]);
  header.chunkCount = static_cast<uint16_t>((bytes[10] << 8) | bytes[11]);
  header.division = static_cast<uint16_t>((bytes[12] << 8) | bytes[13]);
  header.firstChunk = 8 + static_cast<size_t>(length);
  if (header.division == 0) return SmfError::kFormat;
  return SmfError::kOk;
}

bool IsSmpteDivision(uint16_t division) { return (division & 0x8000) != 0; }

double SmpteTicksPerSecond(uint16_t division) {
  const int framesPerSecond = 256 - (division >> 8);
  const uint32_t ticksPerFrame = division & 0xFF;
  double frames = 0;
  switch (framesPerSecond) {
    case 24: frames = 24; break;
    case 25: frames = 25; break;
    case 29: frames = 30000.0 / 1001.0; break;  // drop-frame time code runs at 29.97
    case 30: frames = 30; break;
    default: return 0;
  }
  return frames * ticksPerFrame;
}

SmfError ParseSmf(const uint8_t* bytes, size_t size, uint32_t resolution, SmfFile& file, double smpteTempo) {
  file = SmfFile();
  if (ReadSmfHeader(bytes, size, file.header) != SmfError::kOk) return SmfError::kFormat;
  const uint16_t division = file.header.division;
  TickScale scale;
  if (IsSmpteDivision(division)) {
    const double perSecond = SmpteTicksPerSecond(division);
    if (perSecond == 0) return SmfError::kFormat;
    if (resolution != 0) {
      if (!(smpteTempo > 0)) return SmfError::kFormat;
      scale.factor = smpteTempo / 60 * resolution / perSecond;
      scale.identity = false;
    }
  } else if (resolution != 0 && resolution != division) {
    scale.identity = false;
    scale.resolution = resolution;
    scale.division = division;
  }
  size_t items = 0;
  size_t pos = file.header.firstChunk;
  file.chunks.reserve(file.header.chunkCount);
  for (uint32_t c = 0; c < file.header.chunkCount; ++c) {
    uint32_t length = 0;
    if (size - pos < 8 || std::memcmp(bytes + pos, "MTrk", 4) != 0) return SmfError::kFormat;
    Read4(bytes, size, pos + 4, length);
    const size_t start = pos + 8;
    if (length > size - start) return SmfError::kFormat;
    file.chunks.emplace_back();
    // A channel event takes three bytes or more (two with running status).
    file.chunks.back().items.reserve(std::min<size_t>(length / 3, kMaxSmfItems - std::min(items, kMaxSmfItems)));
    ChunkParser parser{bytes, start + length, start, scale, file, file.chunks.back(), items};
    const SmfError parsed = parser.Run();
    if (parsed != SmfError::kOk) return parsed;
    items += file.chunks.back().items.size();
    pos = start + length;
  }
  return SmfError::kOk;
}
