// Standard MIDI File export: format 1, a conductor track with the tempo map
// and the markers, then one track per store track holding events, in store
// order. Written from ticks; each track's channel and velocity scale are
// applied on the way out, so the file sounds as the session plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_io.h"

struct Plugin;
struct TimeState;
struct TrackStore;

// The save dialog of "Export Midi File".
inline constexpr const char* kExportMidiTitle = "Export Standard Midi File As...";
inline constexpr const char* kMidiFileExtension = ".mid";

enum class MidiExportResult : int32_t {
  kOk = 0,
  kUnwritable,  // a value the format cannot carry (resolution >= 32768, a delta >= 2^28)
};

// The file's bytes. Chunk lengths are filled in once each chunk is complete.
MidiExportResult EncodeMidiFile(Plugin& p, std::vector<uint8_t>& out);

// Writes the file to a temporary file beside `path` and replaces `path`
// only after a complete write. Returns 0, or 1 after showing the message.
int ExportMidiPath(Plugin& p, const std::string& path);
FileResult ExportMidiPathQuietly(Plugin& p, const std::string& path);

// The File menu command "Export Midi File": the save dialog, then the export.
void ExportMidiFile(Plugin& p);

// The file of a store on its tempo state, and its atomic write; the plug-in
// forms above merge a take waiting for its merge first (it is part of what is
// exported) and show the messages (host/file_forms.cpp).
MidiExportResult EncodeMidiFile(const TrackStore& store, const TimeState& time, std::vector<uint8_t>& out);
FileResult ExportMidiPathQuietly(const TrackStore& store, const TimeState& time, const std::string& path);

// The velocity a note-on is written and played with under a track's
// velocity scale (64 = unchanged): percent x velocity / 100, within 1..127.
uint8_t ScaledVelocity(int32_t velocityScale, uint8_t velocity);
