// State of session files, MIDI files, preferences, view keys and folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Plugin;

// A family of file commands remembers the folder and file name of its last
// dialog, for the next one.
struct RememberedPlace {
  std::string folder;
  std::string fileName;
};

struct FilesState {
  std::string sessionPath;        // the session file in use, empty when none
  bool hostContext = false;       // inside host command 10: clears keep settings
  bool restorePath = false;       // inside host command 11
  bool dialogBusy = false;        // an open or save dialog is up
  // Sends every track's bank, program and volume after a load or import: the
  // engine's step, set at start-up (the file commands know no engine).
  void (*sendTrackPatches)(Plugin& p) = nullptr;

  RememberedPlace sessionPlace;   // session file commands
  RememberedPlace midiPlace;      // Standard MIDI File commands
  RememberedPlace viewKeyPlace;   // view-key file commands
};
