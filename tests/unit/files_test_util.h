// Helpers for the file tests: a private temporary folder, whole-file reads
// and writes, and a session with something in every part.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/plugin.h"
#include "model/track_store.h"

// Owns one directory under the system's temporary path for the object's lifetime; the destructor
// deletes it with everything inside.
struct TempFolder {
  std::string path;
  TempFolder() {
    static int serial = 0;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      const auto candidate = base / ("smt-files-" + std::to_string(std::rand()) + "-" + std::to_string(++serial));
      std::error_code error;
      // False for a name that already exists, so a folder left by another run is not reused: the
      // loop tries the next serial.
      if (std::filesystem::create_directory(candidate, error)) {
        // The trailing slash lets operator/ join by plain concatenation.
        path = candidate.string() + "/";
        break;
      }
    }
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::string operator/(const std::string& name) const { return path + name; }
};

// A file that cannot be opened and an empty one both give an empty vector.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline SeqEvent Ev(uint32_t sample, uint32_t tick, uint8_t status, uint8_t d1, uint8_t d2, uint8_t flags = 0) {
  return SeqEvent{kEventKind, sample, tick, status, d1, d2, flags};
}

// Zeroes the whole field, then copies at most width - 1 characters, so the last byte stays 0:
// width 4 and "abcdef" leave "abc".
inline void SetText(char* field, size_t width, const char* text) {
  std::memset(field, 0, width);
  std::strncpy(field, text, width - 1);
}

// Appends without sorting, so callers add markers in the order they want.
inline void AddMarker(Plugin& p, uint32_t sample, uint32_t tick, const char* text) {
  RecordArray<Marker>& m = p.store.markers;
  EnsureCapacity(p.store, kListMarkers, m.count + 1, -1, -1);
  Marker marker{kMarkerKind, sample, tick, {}};
  SetText(marker.text, sizeof marker.text, text);
  m.items[m.count] = marker;
  // The 0xFF record after the last marker is not counted; the next append overwrites it.
  std::memset(&m.items[m.count + 1], 0xFF, sizeof(Marker));
  ++m.count;
}
