// The Standard MIDI File reader, import, blend and export over arbitrary
// bytes: no crash, and what an import produced exports and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "files/midi_export.h"
#include "files/midi_import.h"
#include "files/smf_format.h"
#include "host/plugin.h"

namespace {

Plugin& FuzzPlugin() {
  static Plugin* p = [] {
    auto* plugin = new Plugin();
    SetTrackDefaults(plugin->store);
    AllocateTrackStore(plugin->store);
    return plugin;
  }();
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = std::make_unique<SmfFile>();
  ParseSmf(data, size, 480, *file);
  Plugin& p = FuzzPlugin();
  if (ImportMidiBytes(p, data, size) != SessionLoadResult::kOk) return 0;
  p.host.nowPosition = 0;
  BlendMidiBytes(p, data, size);
  std::vector<uint8_t> out;
  if (EncodeMidiFile(p, out) != MidiExportResult::kOk) return 0;
  if (ParseSmf(out.data(), out.size(), 0, *file) != SmfError::kOk) std::abort();
  return 0;
}
