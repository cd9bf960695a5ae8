// Rendering a played log with libfluidsynth: one synthesizer with 16
// channels per host port (256 in all), driven block by block with the blocks
// split at message samples.
#include "qvx_render.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace {

constexpr int kChannelsPerPort = 16;
constexpr int kDrumChannel = 9;
constexpr uint32_t kBlockFrames = 1024;
// Voices the synthesizer may hold at once (its own default is 256: too few
// for 16 busy ports).
constexpr int kPolyphony = 1024;
// Threads the synthesizer may render with (the machine is shared).
constexpr unsigned kMaxRenderThreads = 4;
// The tail ends once no voice sounds and a whole block stays below this.
constexpr float kQuietLevel = 1.0f / 32768.0f;

// Reads one unsigned decimal field ending at `sep` (or at the end for '\0').
bool Field(const char*& c, const char* end, char sep, uint32_t& value) {
  if (c == end || *c < '0' || *c > '9') return false;
  uint64_t v = 0;
  while (c != end && *c >= '0' && *c <= '9') {
    v = v * 10 + static_cast<uint64_t>(*c - '0');
    if (v > std::numeric_limits<uint32_t>::max()) return false;
    ++c;
  }
  if (sep == '\0') {
    if (c != end) return false;
  } else {
    if (c == end || *c != sep) return false;
    ++c;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

struct SettingsDeleter {
  void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};

// The library's own warnings and notes would go to stderr; errors still do.
void QuietLibraryLog() {
  static const bool done = [] {
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    return true;
  }();
  (void)done;
}

void Send(fluid_synth_t* synth, const PlayedMessage& m) {
  const int channel = m.port * kChannelsPerPort + (m.status & 0x0F);
  switch (m.status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(synth, channel, m.data1);
      break;
    case 0x90:
      if (m.data2 == 0)
        fluid_synth_noteoff(synth, channel, m.data1);
      else
        fluid_synth_noteon(synth, channel, m.data1, m.data2);
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth, channel, m.data1, m.data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth, channel, m.data1, m.data2);
      break;
    case 0xC0:
      fluid_synth_program_change(synth, channel, m.data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth, channel, m.data1);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(synth, channel, m.data1 | (m.data2 << 7));
      break;
    default:
      break;
  }
}

// Renders `frames` frames onto the end of out.frames; returns the block's
// largest |value| before conversion.
float RenderFrames(fluid_synth_t* synth, uint64_t frames, RenderedAudio& out) {
  float left[kBlockFrames], right[kBlockFrames];
  float level = 0.0f;
  while (frames > 0) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, kBlockFrames));
    fluid_synth_write_float(synth, static_cast<int>(n), left, 0, 1, right, 0, 1);
    for (uint32_t i = 0; i < n; ++i) {
      for (const float x : {left[i], right[i]}) {
        level = std::max(level, std::fabs(x));
        long v = std::lrint(static_cast<double>(x) * 32767.0);
        if (v > 32767 || v < -32768) {
          ++out.clippedSamples;
          v = std::clamp(v, -32768L, 32767L);
        }
        out.peak = std::max(out.peak, static_cast<int32_t>(v < 0 ? -std::max(v, -32767L) : v));
        out.frames.push_back(static_cast<int16_t>(v));
      }
    }
    frames -= n;
  }
  return level;
}

// Little-endian writes at a running offset of a buffer sized beforehand.
struct ByteWriter {
  uint8_t* at;
  void Tag(const char (&tag)[5]) {
    std::memcpy(at, tag, 4);
    at += 4;
  }
  void U16(uint16_t v) {
    *at++ = static_cast<uint8_t>(v);
    *at++ = static_cast<uint8_t>(v >> 8);
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
};

}  // namespace

bool ParsePlayedLog(const std::string& text, std::vector<PlayedMessage>& out, std::string& error) {
  out.clear();
  const char* c = text.data();
  const char* const end = c + text.size();
  uint32_t line = 0;
  while (c != end) {
    ++line;
    const char* eol = static_cast<const char*>(std::memchr(c, '\n', static_cast<size_t>(end - c)));
    if (eol == nullptr) eol = end;
    const char* lineEnd = eol != c && eol[-1] == '\r' ? eol - 1 : eol;
    if (lineEnd != c) {
      uint32_t port, sample, status, data1, data2;
      const char* p = c;
      if (!Field(p, lineEnd, ',', port) || !Field(p, lineEnd, ',', sample) || !Field(p, lineEnd, ',', status) ||
          !Field(p, lineEnd, ',', data1) || !Field(p, lineEnd, '\0', data2)) {
        error = "line " + std::to_string(line) + ": not port,sample,status,data1,data2";
        return false;
      }
      if (port >= kRenderPortCount) {
        error = "line " + std::to_string(line) + ": port " + std::to_string(port) + " is not a host port (0-15)";
        return false;
      }
      if (status < 0x80 || status > 0xEF || data1 > 127 || data2 > 127) {
        error = "line " + std::to_string(line) + ": not a channel message";
        return false;
      }
      out.push_back(PlayedMessage{sample, static_cast<uint8_t>(port), static_cast<uint8_t>(status),
                                  static_cast<uint8_t>(data1), static_cast<uint8_t>(data2)});
    }
    c = eol == end ? end : eol + 1;
  }
  return true;
}

void ScheduleMessages(std::vector<PlayedMessage>& messages) {
  uint32_t latest[kRenderPortCount] = {};
  for (PlayedMessage& m : messages) {
    m.sample = std::max(m.sample, latest[m.port]);
    latest[m.port] = m.sample;
  }
  std::stable_sort(messages.begin(), messages.end(),
                   [](const PlayedMessage& a, const PlayedMessage& b) { return a.sample < b.sample; });
}

double RenderedAudio::PeakDbfs() const {
  if (peak == 0) return -std::numeric_limits<double>::infinity();
  return 20.0 * std::log10(static_cast<double>(peak) / 32767.0);
}

bool RenderMessages(const std::vector<PlayedMessage>& messages, const std::string& soundFont, uint32_t sampleRate,
                    RenderedAudio& out, std::string& error) {
  out = RenderedAudio();
  out.sampleRate = sampleRate;
  const uint64_t lastSample = messages.empty() ? 0 : messages.back().sample;
  const uint64_t maxFrames = kMaxWavDataBytes / 4;
  const auto tailFrames = static_cast<uint64_t>(kMaxTailSeconds * sampleRate);
  if (lastSample + tailFrames > maxFrames) {
    error = "the song is longer than a WAV file holds";
    return false;
  }
  QuietLibraryLog();
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
  if (settings == nullptr) {
    error = "the synthesizer could not start";
    return false;
  }
  fluid_settings_setnum(settings.get(), "synth.sample-rate", sampleRate);
  fluid_settings_setint(settings.get(), "synth.midi-channels", static_cast<int>(kRenderPortCount) * kChannelsPerPort);
  fluid_settings_setint(settings.get(), "synth.polyphony", kPolyphony);
  // Only the instruments the song selects are read from the sound font.
  fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
  // The synthesizer shares the voices of each block among this many
  // threads; its output does not depend on their number.
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRenderThreads);
  fluid_settings_setint(settings.get(), "synth.cpu-cores", static_cast<int>(cores));
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
  if (synth == nullptr) {
    error = "the synthesizer could not start";
    return false;
  }
  if (fluid_synth_sfload(synth.get(), soundFont.c_str(), 1) == FLUID_FAILED) {
    error = soundFont + ": not a readable SoundFont";
    return false;
  }
  // Channel 10 of every port plays the drum kits, as on a General MIDI
  // instrument.
  for (uint32_t port = 0; port < kRenderPortCount; ++port) {
    const int channel = static_cast<int>(port) * kChannelsPerPort + kDrumChannel;
    fluid_synth_set_channel_type(synth.get(), channel, CHANNEL_TYPE_DRUM);
    fluid_synth_program_change(synth.get(), channel, 0);
  }

  out.frames.reserve(static_cast<size_t>((lastSample + static_cast<uint64_t>(sampleRate)) * 2));
  uint64_t position = 0;
  for (size_t i = 0; i < messages.size();) {
    const uint32_t at = messages[i].sample;
    if (at > position) {
      RenderFrames(synth.get(), at - position, out);
      position = at;
    }
    for (; i < messages.size() && messages[i].sample == at; ++i) Send(synth.get(), messages[i]);
  }
  // The tail: released notes and the reverb die away.
  for (uint64_t tail = 0; tail < tailFrames; tail += kBlockFrames) {
    const float level = RenderFrames(synth.get(), std::min<uint64_t>(kBlockFrames, tailFrames - tail), out);
    if (fluid_synth_get_active_voice_count(synth.get()) == 0 && level < kQuietLevel) break;
  }
  return true;
}

std::vector<uint8_t> EncodeWav(const RenderedAudio& audio) {
  const auto dataBytes = static_cast<uint32_t>(audio.frames.size() * 2);
  std::vector<uint8_t> bytes(44 + static_cast<size_t>(dataBytes));
  ByteWriter w{bytes.data()};
  w.Tag("RIFF");
  w.U32(36 + dataBytes);
  w.Tag("WAVE");
  w.Tag("fmt ");
  w.U32(16);
  w.U16(1);  // PCM
  w.U16(2);  // stereo
  w.U32(audio.sampleRate);
  w.U32(audio.sampleRate * 4);  // bytes per second
  w.U16(4);                     // bytes per frame
  w.U16(16);                    // bits per sample
  w.Tag("data");
  w.U32(dataBytes);
  for (const int16_t s : audio.frames) w.U16(static_cast<uint16_t>(s));
  return bytes;
}
