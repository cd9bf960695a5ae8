// Deterministic Standard MIDI File inputs for the benchmarks. The bytes are
// written here directly (not by the plug-in's exporter), so the import is
// measured on a file that no part of the system under test produced.
//
// The file: format 1, 480 ticks per quarter, 16 track chunks, chunk k on
// channel k. Each chunk has a name, a program change and a volume
// controller, then a four-voice note stream: every step ends the oldest
// voice's note and strikes a new one in that voice's own octave (so a pitch
// is never struck twice without its note-off), with a modulation controller
// every second step, a pitch bend every eighth and a program change every
// 512th. Note-offs alternate between 0x80 and note-on with velocity 0, so
// running status is used and broken up throughout. Chunk 0 also carries the
// tempo and meter rows: 8 tempo changes and 2 meter changes spread over the
// song. Steps are 10-59 ticks apart (a linear congruential sequence), which
// keeps the song near 2200 s at 10 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace suite {

inline constexpr uint32_t kSmfTracks = 16;
inline constexpr uint32_t kSmfDivision = 480;
// The full-size input: 10 MB.
inline constexpr size_t kSmfFullBytes = 10000000;

struct Lcg {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

inline void PutVlq(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0 && n < 4);
  while (n > 1) out.push_back(static_cast<uint8_t>(bytes[--n] | 0x80));
  out.push_back(bytes[0]);
}

inline void PutBe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One track chunk's event stream with running status.
struct ChunkWriter {
  std::vector<uint8_t> body;
  uint32_t lastTick = 0;
  uint8_t runningStatus = 0;

  void Delta(uint32_t tick) {
    PutVlq(body, tick - lastTick);
    lastTick = tick;
  }
  void Channel(uint32_t tick, uint8_t status, uint8_t d1, int d2) {
    Delta(tick);
    if (status != runningStatus) body.push_back(status);
    runningStatus = status;
    body.push_back(d1);
    if (d2 >= 0) body.push_back(static_cast<uint8_t>(d2));
  }
  void Meta(uint32_t tick, uint8_t type, const std::vector<uint8_t>& data) {
    Delta(tick);
    body.push_back(0xFF);
    body.push_back(type);
    PutVlq(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    runningStatus = 0;  // a meta event cancels running status
  }
};

// About `targetBytes` bytes (the chunks stop at the first step past their
// share). The same size always gives the same bytes.
inline std::vector<uint8_t> MakeSmf(size_t targetBytes) {
  std::vector<uint8_t> out;
  out.reserve(targetBytes + 4096);
  out.insert(out.end(), {'M', 'T', 'h', 'd'});
  PutBe(out, 6, 4);
  PutBe(out, 1, 2);
  PutBe(out, kSmfTracks, 2);
  PutBe(out, kSmfDivision, 2);
  const size_t share = targetBytes > 14 * kSmfTracks ? (targetBytes - 14) / kSmfTracks - 8 : 16;
  // Tempo and meter rows every 1/8 of the song (song length estimated from
  // the share: about 4.4 bytes and 34.5 ticks per event, 2.5 events a step).
  const uint32_t songTicks = static_cast<uint32_t>(share / 11 * 35);
  for (uint32_t k = 0; k < kSmfTracks; ++k) {
    ChunkWriter w;
    Lcg rng{0x9E3779B9u ^ (k * 0x85EBCA6Bu)};
    const uint8_t ch = static_cast<uint8_t>(k);
    const std::string name = "Track " + std::to_string(k + 1);
    w.Meta(0, 0x03, std::vector<uint8_t>(name.begin(), name.end()));
    uint32_t nextRow = 0, row = 0;
    auto conductorRows = [&](uint32_t tick) {
      while (k == 0 && row < 8 && nextRow <= tick) {
        const uint32_t usPerQuarter = 400000 + row * 37500;  // 150 down to about 85 BPM
        const uint32_t at = nextRow > w.lastTick ? nextRow : w.lastTick;
        w.Meta(at, 0x51, {uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8), uint8_t(usPerQuarter)});
        if (row == 0 || row == 5) w.Meta(at, 0x58, {uint8_t(row == 0 ? 4 : 3), 2, 24, 8});
        ++row;
        nextRow = row * (songTicks / 8);
      }
    };
    conductorRows(0);
    w.Channel(0, static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(k * 5 % 128), -1);
    w.Channel(0, static_cast<uint8_t>(0xB0 | ch), 7, 100);
    uint8_t voicePitch[4] = {0, 0, 0, 0};
    uint32_t tick = 0;
    for (uint32_t step = 0; w.body.size() < share; ++step) {
      tick += 10 + rng.Next() % 50;
      conductorRows(tick);
      const uint32_t v = step % 4;
      if (voicePitch[v] != 0) {
        if (step % 3 == 0)
          w.Channel(tick, static_cast<uint8_t>(0x80 | ch), voicePitch[v], 64);
        else
          w.Channel(tick, static_cast<uint8_t>(0x90 | ch), voicePitch[v], 0);
      }
      voicePitch[v] = static_cast<uint8_t>(36 + 12 * v + rng.Next() % 12);
      w.Channel(tick, static_cast<uint8_t>(0x90 | ch), voicePitch[v], static_cast<int>(40 + rng.Next() % 87));
      if (step % 2 == 0) w.Channel(tick + 2, static_cast<uint8_t>(0xB0 | ch), 1, static_cast<int>(rng.Next() % 128));
      if (step % 8 == 0) {
        const uint32_t bend = rng.Next() % 16384;
        w.Channel(tick + 3, static_cast<uint8_t>(0xE0 | ch), static_cast<uint8_t>(bend & 0x7F),
                  static_cast<int>(bend >> 7));
      }
      if (step % 512 == 511) w.Channel(tick + 4, static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(rng.Next() % 128), -1);
      tick = w.lastTick;
    }
    for (uint32_t v = 0; v < 4; ++v)
      if (voicePitch[v] != 0) w.Channel(w.lastTick + 60, static_cast<uint8_t>(0x80 | ch), voicePitch[v], 64);
    w.Meta(w.lastTick, 0x2F, {});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBe(out, static_cast<uint32_t>(w.body.size()), 4);
    out.insert(out.end(), w.body.begin(), w.body.end());
  }
  return out;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The inputs at the three sizes of the growth fit: 1/4, 1/2 and 1 of `full`.
inline std::string SmfInputName(int quarters) { return "smf_" + std::to_string(quarters) + "q.mid"; }

}  // namespace suite
