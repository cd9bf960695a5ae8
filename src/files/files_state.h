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

// Session values whose windows keep them; the session file stores them. They
// live here until those windows keep them themselves. (The marked range and
// the operated range pair are the editing state's.)
struct SessionViewState {
  uint32_t homeLocateMode = 0;  // 1: home is position 0, else sequenceStartOffset
  int32_t clickTrack = -1;      // click track index, -1 none
  bool muteAll = false;         // the multitrack window's mute-all switch
  bool binLocked = false;       // the patch library's bin lock
  std::vector<uint32_t> bin;    // patch bin entries (patch list indexes), at most 63
};

struct FilesState {
  std::string sessionPath;        // the session file in use, empty when none
  bool hostContext = false;       // inside host command 10: clears keep settings
  bool restorePath = false;       // inside host command 11
  bool dialogBusy = false;        // an open or save dialog is up
  SessionViewState view;
  // Sends every track's bank, program and volume after a load or import: the
  // engine's step, set at start-up (the file commands know no engine).
  void (*sendTrackPatches)(Plugin& p) = nullptr;

  RememberedPlace sessionPlace;   // session file commands
  RememberedPlace midiPlace;      // Standard MIDI File commands
  RememberedPlace viewKeyPlace;   // view-key file commands
};
