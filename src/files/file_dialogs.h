// The plug-in's side of the open and save dialogs: one dialog at a time, the
// plug-in's windows disabled while it is up, the chosen file's folder and
// name remembered for the family of commands that asked.
#pragma once

#include <string>

#include "files/files_state.h"
#include "platform/platform.h"

struct Plugin;

// Filter numbers of the shared filter list (1-based).
enum FileFilter : int32_t {
  kFilterAllFiles = 1,
  kFilterWave = 2,
  kFilterEditList = 3,
  kFilterMidi = 4,
  kFilterQvx = 5,
  kFilterFKey = 6,
  kFilterSession = 7,
};

// Window thread. Runs the dialog; true with the chosen full path. The
// remembered place gets the chosen folder and file name.
bool RunFileDialog(Plugin& p, FileDialogRequest request, RememberedPlace& place, std::string& path);

// Window thread. The dialog of the Standard MIDI File commands (import,
// blend, export): it opens at the folder the preferences keep (offset 32 of
// the preferences file), and the folder chosen goes back there, so "Save
// Default" keeps it.
bool RunMidiFileDialog(Plugin& p, const FileDialogRequest& request, std::string& path);
