// Rendering what the plug-in played to audio: the host's played log
// (port,sample,status,data1,data2 per message) sent, each message at its
// sample, to a General MIDI synthesizer with one set of 16 channels per host
// port, and written as a 16-bit stereo WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
inline constexpr uint32_t kRenderPortCount = 16;
// After the last message the synthesizer runs on until it is quiet, at most
// this long.
inline constexpr double kMaxTailSeconds = 10.0;
// The largest audio data a WAV file written here holds (its sizes are
// 32-bit; kept well below the limit).
inline constexpr uint64_t kMaxWavDataBytes = 0x7FFFFFFFull;

struct PlayedMessage {
  uint32_t sample = 0;  // host sample
  uint8_t port = 0;     // host virtual port, 0-15
  uint8_t status = 0;   // with the channel in the low nibble
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

// Parses a played log. Lines are "port,sample,status,data1,data2" in
// decimal; empty lines are skipped. false with `error` naming the line on
// anything else, a port above 15, a status that is no channel message or a
// data byte above 127.
bool ParsePlayedLog(const std::string& text, std::vector<PlayedMessage>& out, std::string& error);

// Puts the messages in the order they sound. A message whose sample is
// earlier than one already played on its port (the host queues messages
// sent between buffers at sample 0, behind what it has played) sounds at
// that port's latest sample; then the messages are sorted by sample,
// keeping the log's order among equal samples.
void ScheduleMessages(std::vector<PlayedMessage>& messages);

struct RenderedAudio {
  uint32_t sampleRate = 44100;
  std::vector<int16_t> frames;  // interleaved left, right
  uint64_t clippedSamples = 0;
  int32_t peak = 0;             // largest |sample|, 0-32767
  uint64_t FrameCount() const { return frames.size() / 2; }
  double Seconds() const { return static_cast<double>(FrameCount()) / sampleRate; }
  // The peak in dB below full scale (32767); -inf for silence.
  double PeakDbfs() const;
};

// Renders scheduled messages from sample 0 to the last message and on until
// the synthesizer is quiet (at most kMaxTailSeconds more). The synthesizer
// starts events at its 64-sample block boundaries, so a message sounds at
// most 63 samples after its sample. false with `error` when the sound font
// cannot be loaded, the synthesizer cannot start or the audio would be too
// long for a WAV file.
bool RenderMessages(const std::vector<PlayedMessage>& messages, const std::string& soundFont, uint32_t sampleRate,
                    RenderedAudio& out, std::string& error);

// The bytes of a PCM WAV file (RIFF, 16-bit stereo) of the audio.
std::vector<uint8_t> EncodeWav(const RenderedAudio& audio);
