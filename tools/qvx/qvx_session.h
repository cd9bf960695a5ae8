// A plug-in started on a fake host, as the qvx commands use it to load,
// import and save files with the plug-in's own code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "files/midi_import.h"
#include "files/session.h"
#include "host/entry.h"
#include "host/plugin.h"
#include "platform/fake/fake_platform.h"

inline constexpr uint32_t kQvxDefaultRate = 44100;

// A plug-in started on a fake host with the given sample rate, 120 BPM, 4/4
// and 480 ticks per quarter note.
struct QvxSession {
  FakeHost host;
  std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>();
  Plugin& p = *plugin;
  explicit QvxSession(uint32_t rate) {
    FxRecord& r = host.record();
    r.hostWindow = 1;
    r.hostVersion = kMinHostVersion;
    r.hostSampleRate = rate;
    r.hostTempoMilli = 120000;
    r.hostMeterNum = 4;
    r.hostMeterDen = 4;
    r.hostPpqTimes10 = 4800;
    p.platform = MakeFakePlatform(host);
    PluginInit(p, &r);
  }
  ~QvxSession() { PluginMainHandler(p, kCmdUnload); }
  QvxSession(const QvxSession&) = delete;
  QvxSession& operator=(const QvxSession&) = delete;
};

inline bool QvxLooksLikeMidi(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char magic[4] = {};
  const size_t n = std::fread(magic, 1, 4, f);
  std::fclose(f);
  return n == 4 && std::memcmp(magic, "MThd", 4) == 0;
}

// Loads a session file, or imports a MIDI file into the cleared session.
inline SessionLoadResult QvxLoadAny(Plugin& p, const std::string& path) {
  if (QvxLooksLikeMidi(path)) return ImportMidiPathQuietly(p, path, false);
  return LoadSessionQuietly(p, path);
}
