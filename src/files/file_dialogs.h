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

// The shared filter list in the order of FileFilter: description and pattern
// pairs, NUL-separated, ended by two NULs.
inline constexpr char kFileDialogFilters[] =
    "All Files  *.*\0*.*\0"
    "Wave File  *.wav\0*.wav\0"
    "QEL EditList File  *.edl\0*.edl\0"
    "Midi File  *.mid\0*.mid\0"
    "Midi Tessarin File  *.qvx\0*.qvx\0"
    "QEL F-Key File  *.fky\0*.fky\0"
    "Edl-Midi Tessarin File  *.edl_qvx\0*.edl_qvx\0";
inline constexpr const char* kNoPathText = "Path Does Not Exist!";
inline constexpr const char* kOverwriteQuestionText =
    "File Already Exists!\nWould You Like To Overwrite The Existing File?\n\n";

// Window thread. Runs the dialog with the texts above (and the missing-file
// text of file_io.h under the "WARNING!" title); true with the chosen full path. The
// remembered place gets the chosen folder and file name.
bool RunFileDialog(Plugin& p, FileDialogRequest request, RememberedPlace& place, std::string& path);

// Window thread. The dialog of the Standard MIDI File commands (import,
// blend, export): it opens at the folder the preferences keep (offset 32 of
// the preferences file), and the folder chosen goes back there, so "Save
// Default" keeps it.
bool RunMidiFileDialog(Plugin& p, const FileDialogRequest& request, std::string& path);

// ---------------------------------------------------------------------------
// The same on what they use. The plug-in forms above (host/file_forms.cpp)
// pass the plug-in's platform, busy flag, host window and notices.

// The dialog's surroundings: the platform that shows it, the flag that keeps
// it to one at a time, the owner window when the request names none, and
// the title of the dialog's warnings, and the notices around it (each may be
// null).
struct FileDialogHost {
  const Platform& platform;
  bool& dialogBusy;
  HostAddress ownerWindow = 0;
  const char* warningTitle = "";
  void* context = nullptr;
  void (*beforeModalUi)(void* context) = nullptr;
  void (*enableWindows)(void* context, bool enable) = nullptr;
};

bool RunFileDialog(const FileDialogHost& host, FileDialogRequest request, RememberedPlace& place, std::string& path);
// `dialogFolder`: the preferences' folder field (kDialogFolderSize bytes).
bool RunMidiFileDialog(const FileDialogHost& host, char* dialogFolder, RememberedPlace& place,
                       const FileDialogRequest& request, std::string& path);
