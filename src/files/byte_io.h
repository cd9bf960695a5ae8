// Bounded reading and writing of little-endian binary images. Every read
// checks what is left first; a failed read sets `failed` and returns zeros, so
// a parser can read a whole structure and test once. Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct ByteReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool failed = false;
};

inline ByteReader MakeReader(const void* data, size_t size) {
  return ByteReader{static_cast<const uint8_t*>(data), size, 0, false};
}

inline size_t Remaining(const ByteReader& r) { return r.failed ? 0 : r.size - r.pos; }

// True when n more bytes can be read; otherwise marks the reader failed.
inline bool Need(ByteReader& r, size_t n) {
  if (r.failed || n > r.size - r.pos) {
    r.failed = true;
    return false;
  }
  return true;
}

inline bool ReadBytes(ByteReader& r, void* out, size_t n) {
  if (!Need(r, n)) {
    if (n > 0 && out != nullptr) std::memset(out, 0, n);
    return false;
  }
  if (n > 0) std::memcpy(out, r.data + r.pos, n);
  r.pos += n;
  return true;
}

inline bool Skip(ByteReader& r, size_t n) {
  if (!Need(r, n)) return false;
  r.pos += n;
  return true;
}

inline uint8_t ReadU8(ByteReader& r) {
  if (!Need(r, 1)) return 0;
  return r.data[r.pos++];
}

inline uint16_t ReadU16LE(ByteReader& r) {
  if (!Need(r, 2)) return 0;
  const uint8_t* p = r.data + r.pos;
  r.pos += 2;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadU32LE(ByteReader& r) {
  if (!Need(r, 4)) return 0;
  const uint8_t* p = r.data + r.pos;
  r.pos += 4;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline uint16_t ReadU16BE(ByteReader& r) {
  if (!Need(r, 2)) return 0;
  const uint8_t* p = r.data + r.pos;
  r.pos += 2;
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t ReadU32BE(ByteReader& r) {
  if (!Need(r, 4)) return 0;
  const uint8_t* p = r.data + r.pos;
  r.pos += 4;
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline int32_t ReadI32LE(ByteReader& r) { return static_cast<int32_t>(ReadU32LE(r)); }

// A fixed-width text field of `width` bytes. At most outSize - 1 bytes are
// kept, and `out` always ends with a NUL.
inline bool ReadFixedText(ByteReader& r, char* out, size_t width, size_t outSize) {
  if (outSize == 0) return Skip(r, width);
  out[0] = '\0';
  if (!Need(r, width)) return false;
  const size_t n = width < outSize - 1 ? width : outSize - 1;
  std::memcpy(out, r.data + r.pos, n);
  out[n] = '\0';
  r.pos += width;
  return true;
}

// A growing little-endian image in caller-provided memory; writes past the
// end set `failed` and are dropped.
struct ByteWriter {
  uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool failed = false;
};

inline ByteWriter MakeWriter(void* data, size_t size) {
  return ByteWriter{static_cast<uint8_t*>(data), size, 0, false};
}

inline bool WriteBytes(ByteWriter& w, const void* in, size_t n) {
  if (w.failed || n > w.size - w.pos) {
    w.failed = true;
    return false;
  }
  if (n > 0) std::memcpy(w.data + w.pos, in, n);
  w.pos += n;
  return true;
}

inline bool WriteU8(ByteWriter& w, uint8_t v) { return WriteBytes(w, &v, 1); }

inline bool WriteU32LE(ByteWriter& w, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  return WriteBytes(w, b, 4);
}

inline bool WriteU16BE(ByteWriter& w, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return WriteBytes(w, b, 2);
}

inline bool WriteU32BE(ByteWriter& w, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v)};
  return WriteBytes(w, b, 4);
}
