// Standard MIDI File import (a new session) and blend (into the current one
// at the now position). The whole file is parsed and mapped onto the tracks
// in a staging copy first; the session changes only when that succeeded, so
// a failed import or blend leaves everything as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file_limits.h"
#include "files/session.h"

struct Plugin;


// Imports `bytes` as the new session (the session is cleared first, the
// file's resolution may become the session's). No message, no dialog.
SessionLoadResult ImportMidiBytes(Plugin& p, const uint8_t* bytes, size_t size);
// Blends `bytes` into the session at the now position and current row.
SessionLoadResult BlendMidiBytes(Plugin& p, const uint8_t* bytes, size_t size);

// Reads the file at `path` and imports or blends it; shows the message on
// failure. Returns 0 or 1.
int ImportMidiPath(Plugin& p, const std::string& path, bool blend);
SessionLoadResult ImportMidiPathQuietly(Plugin& p, const std::string& path, bool blend);

// The File menu commands "Import Midi File" and "Blend Midi File": the open
// dialog, then the import or blend.
void ImportMidiFile(Plugin& p);
void BlendMidiFile(Plugin& p);

// General MIDI program names (0-127) and the drum-set name for a program on
// store track 9 (the set at or below the program).
const char* GeneralMidiProgramName(int32_t program);
const char* DrumSetName(int32_t program);
