// Standard MIDI File import (a new session) and blend (into the current one
// at the now position). The whole file is parsed and mapped onto the tracks
// in a staging copy first; the session changes only when that succeeded, so
// a failed import or blend leaves everything as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

#include "files/file_limits.h"
#include "files/session.h"
#include "timebase/timeline.h"

struct Plugin;
struct TimeBase;
struct TrackStore;

// The open dialogs of "Import Midi File" and "Blend Midi File".
inline constexpr const char* kImportMidiTitle = "Import Standard Midi File";
inline constexpr const char* kBlendMidiTitle = "Blend Standard Midi File";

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

// ---------------------------------------------------------------------------
// The import and blend on the state they change. The plug-in forms above
// (host/file_forms.cpp) merge a waiting take and pause playback first, and
// fill in the host's steps from the plug-in.

// What the host does around an import or blend. Each step may be left out
// (a null pointer): it is then skipped, and the resolution of an unlisted
// division is the current one.
struct MidiImportHost {
  void* context = nullptr;
  // An import of a file whose division is none of the session resolutions:
  // the resolution the cleared session takes (`current`: the session's).
  uint32_t (*unlistedResolution)(void* context, uint32_t current) = nullptr;
  // An import: the host's tempo and meter, written over the defaults the
  // reset map starts from where the host gives them.
  void (*hostDefaults)(void* context, TimeBase& base) = nullptr;
  // An import, once the file is staged: the session is closed and cleared.
  void (*closeSession)(void* context) = nullptr;
  // The tempo map is handed to the host.
  void (*publishTempoMap)(void* context) = nullptr;
  // The end of a successful import or blend: redraw, send every track's
  // patch, mark the session present.
  void (*finished)(void* context) = nullptr;

  uint32_t UnlistedResolution(uint32_t current) const {
    return unlistedResolution != nullptr ? unlistedResolution(context, current) : current;
  }
  void HostDefaults(TimeBase& base) const {
    if (hostDefaults != nullptr) hostDefaults(context, base);
  }
  void CloseSession() const {
    if (closeSession != nullptr) closeSession(context);
  }
  void PublishTempoMap() const {
    if (publishTempoMap != nullptr) publishTempoMap(context);
  }
  void Finished() const {
    if (finished != nullptr) finished(context);
  }
};

struct MidiImportTarget {
  TrackStore& store;
  TimeState& time;
  // Read where it is used: closing the session resets it.
  const uint32_t& sequenceStartOffset;
  uint32_t nowPosition = 0;  // a blend starts here (host sample)
  MidiImportHost host;

  Timeline Line() const { return Timeline{time, sequenceStartOffset}; }
};

SessionLoadResult ImportMidiBytes(MidiImportTarget& target, const uint8_t* bytes, size_t size);
SessionLoadResult BlendMidiBytes(MidiImportTarget& target, const uint8_t* bytes, size_t size);
// The whole file at `path`, within the MIDI file cap: kOk, kOpen, kRead or
// kAllocation.
SessionLoadResult ReadMidiFile(const std::string& path, std::vector<uint8_t>& bytes);
