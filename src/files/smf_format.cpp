#include "files/smf_format.h"

#include "model/midi.h"

#include <algorithm>
#include <cstring>

namespace {

bool Read4(const uint8_t* b, size_t size, size_t pos, uint32_t& v) {
  if (pos > size || size - pos < 4) return false;
  v = (static_cast<uint32_t>(b[pos]) << 24) | (static_cast<uint32_t>(b[pos + 1]) << 16) |
      (static_cast<uint32_t>(b[pos + 2]) << 8) | b[pos + 3];
  return true;
}

int DataBytesOf(uint8_t status) {
  return HasOneDataByte(StatusKind(status)) ? 1 : 2;
}

struct ChunkParser {
  const uint8_t* b;
  size_t end;  // end of the chunk's data
  size_t pos;
  uint32_t division;
  uint32_t resolution;
  SmfFile& file;
  SmfChunk& chunk;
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

  SmfError Meta(uint8_t type, size_t at, uint32_t length) {
    SmfItem item;
    item.tick = static_cast<uint32_t>(tick);
    const uint8_t* d = b + at;
    switch (type) {
      case 0x01:
      case 0x03:
        item.kind = SmfItemKind::kName;
        AddText(item, at, length, 63);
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
        if (length < 1 || d[0] > 15) return SmfError::kOk;
        item.kind = SmfItemKind::kChannelPrefix;
        item.data1 = d[0];
        break;
      case 0x21:
        if (length < 1 || d[0] > 23) return SmfError::kOk;
        item.kind = SmfItemKind::kPort;
        item.data1 = d[0];
        break;
      case 0x51:
        if (length < 3) return SmfError::kOk;
        item.kind = SmfItemKind::kTempo;
        item.value = (static_cast<uint32_t>(d[0]) << 16) | (static_cast<uint32_t>(d[1]) << 8) | d[2];
        break;
      case 0x58:
        if (length < 4) return SmfError::kOk;
        item.kind = SmfItemKind::kMeter;
        item.data1 = d[0];
        item.data2 = d[1];
        break;
      default:
        return SmfError::kOk;
    }
    chunk.items.push_back(item);
    return SmfError::kOk;
  }

  SmfError Run() {
    uint8_t runningStatus = 0;
    for (;;) {
      uint32_t delta;
      if (!ReadVlq(b, end, pos, delta)) return SmfError::kFormat;
      const uint64_t converted =
          division == resolution ? delta : static_cast<uint64_t>(delta) * resolution / division;
      tick += converted;
      if (tick > kMaxImportTick) return SmfError::kFormat;
      uint8_t status;
      if (!Byte(status)) return SmfError::kFormat;
      if (status == 0xFF) {
        uint8_t type;
        uint32_t length;
        if (!Byte(type) || !ReadVlq(b, end, pos, length) || length > end - pos) return SmfError::kFormat;
        const size_t at = pos;
        pos += length;
        if (type == 0x2F) return SmfError::kOk;
        if (Meta(type, at, length) != SmfError::kOk) return SmfError::kFormat;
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
      for (int i = first; i < count; ++i) {
        if (!Byte(data[i]) || IsStatusByte(data[i])) return SmfError::kFormat;
      }
      SmfItem item;
      item.tick = static_cast<uint32_t>(tick);
      item.kind = SmfItemKind::kChannel;
      item.status = status;
      item.data1 = data[0];
      item.data2 = count == 2 ? data[1] : 0;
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

SmfError ParseSmf(const uint8_t* bytes, size_t size, uint32_t resolution, SmfFile& file) {
  file = SmfFile();
  if (ReadSmfHeader(bytes, size, file.header) != SmfError::kOk) return SmfError::kFormat;
  if (resolution == 0) resolution = file.header.division;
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
    file.chunks.back().items.reserve(length / 3);
    ChunkParser parser{bytes, start + length, start, file.header.division, resolution, file, file.chunks.back()};
    if (parser.Run() != SmfError::kOk) return SmfError::kFormat;
    pos = start + length;
  }
  return SmfError::kOk;
}
