// View-key files (".fky"): the `ViewKeyTable` of fourteen window layouts,
// recalled with the F-keys, framed by a text header and a version.
//
//   0   32  "MIDI TESSARIN F-KEY STRUCT     " and a NUL (checked without regard to case)
//   32   4  version, 10
//   36 952  17 fields x 14 slots of i32, field-major
//
// A reader takes up to 1020 bytes; a shorter file replaces only the bytes it
// holds, over the built-in table. A file that fails to open, read or check
// leaves the table as it was. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file_io.h"
#include "files/preferences_state.h"

struct Platform;
struct Plugin;

inline constexpr const char* kViewKeyMagic = "MIDI TESSARIN F-KEY STRUCT     ";
inline constexpr uint32_t kViewKeyMagicSize = 32;
inline constexpr int32_t kViewKeyVersion = 10;
inline constexpr uint32_t kViewKeyFileSize = 988;
inline constexpr uint32_t kViewKeyReadLimit = 1020;
inline constexpr const char* kDefaultViewKeyFileName = "Studio_Midi_Tessarin.fky";

inline constexpr const char* kViewKeyOutdatedText =
    "Midi Tessarin Preferences File Is Outdated!\nPlease Reset Preferences and Re-Save.";
inline constexpr const char* kSaveViewKeyDefaultQuestion = "Save Current View-Key Settings As The Default?";
inline constexpr const char* kClearViewKeyDefaultQuestion = "Clear The Default View-Key File?";

// The built-in table: slot 0 from the layout, slots 1-13 copies of it, slot
// 13 with both the multitrack window and the patch library shown.
void BuildDefaultViewKeys(const ViewKeyLayout& layout, ViewKeyTable& table);

// Brings every value into what the windows can use: focus 0-2, sizes between
// the minimum tracking sizes and the screen, row heights into their range,
// rectangles back onto the screen.
void ClampViewKeys(const ViewKeyLayout& layout, ViewKeyTable& table);

enum class ViewKeyCheck : int32_t { kOk = 0, kBadHeader, kOutdated };

// Decodes the bytes of a view-key file over `base` (the table a short file
// leaves in place) into `out`, clamped. `out` is written only for kOk.
ViewKeyCheck DecodeViewKeyImage(const uint8_t* data, size_t size, const ViewKeyTable& base,
                                const ViewKeyLayout& layout, ViewKeyTable& out);

// The 988-byte file image of a table.
void EncodeViewKeyImage(const ViewKeyTable& table, uint8_t (&image)[kViewKeyFileSize]);

// The layout file made for a screen size, looked for when no other file opens.
const char* ScreenSizeViewKeyFile(int32_t screenWidth, int32_t screenHeight);

// Paths: the default file beside the plug-in, and the view-key folder (the
// remembered one, or the configuration folder).
std::string DefaultViewKeyPath(const Plugin& p);
std::string ViewKeyFolder(const Plugin& p);

// Start-up: the built-in table, then the host's linked F-key file (host
// service 405, a plain name in the view-key folder) or the default file,
// falling back once to the screen-size file. Returns 0 when a file was read.
int LoadViewKeys(Plugin& p);

// "Open" of the "F-Key File" menu once the dialog chose `path`: remembers its
// folder and name, then reads it. Returns 0 on success; on failure the table
// stays as it was.
int OpenChosenViewKeyFile(Plugin& p, const std::string& path);

// Reads one file (with the screen-size fallback) into the table; messages
// for a failed read or check. Returns 0 on success, 1 with the table kept.
int OpenViewKeyFileAt(Plugin& p, const std::string& path);

// "Save Default" (asks unless withoutAsking) and "Save" once the dialog chose
// `path` (remembers its folder and name). Both write atomically and show the
// create or write message on failure. Return 0 on success, 1 otherwise.
int SaveViewKeyDefault(Plugin& p, bool withoutAsking);
int SaveViewKeyFileAs(Plugin& p, const std::string& path);
int WriteViewKeyFile(Plugin& p, const std::string& path);

// The menu and host entry points. OpenViewKeyFile(fromHost = true) is the
// start-up load (LoadViewKeys); with false it asks for the file through the
// dialog hook (cancel returns 1). After a successful menu open the caller
// recalls slot 13. SaveViewKeyFile(asDefault, withoutAsking): "Save"
// (false, false), "Save Default" (true, false), and the host's F-key command
// for slot 0 with store set (true, true); it stores the working layout
// first and focuses the multitrack window after writing.
int OpenViewKeyFile(Plugin& p, bool fromHost);
int SaveViewKeyFile(Plugin& p, bool asDefault, bool withoutAsking);

// The same save with its choices named: which file, and whether "Save
// Default" asks first. The integer form above answers 0 for kWritten.
enum class ViewKeyFileChoice : uint8_t {
  kChosenFile,   // "Save": the save dialog picks the file
  kDefaultFile,  // "Save Default": the default file beside the plug-in
};
struct ViewKeySaveOptions {
  ViewKeyFileChoice file = ViewKeyFileChoice::kChosenFile;
  bool askFirst = true;  // the default file only: ask before overwriting it
};
enum class [[nodiscard]] ViewKeySaveResult : uint8_t {
  kWritten,
  kNotAsked,  // the question or the dialog was declined: nothing written
  kFailed,    // the create or write message was shown
};
ViewKeySaveResult SaveViewKeyFile(Plugin& p, const ViewKeySaveOptions& options);

// "Clear Default": asks, then deletes the default file. Returns 0 when done.
int ClearViewKeyDefault(Plugin& p);

// ---------------------------------------------------------------------------
// The file side on the preferences state and the platform. The plug-in forms
// above (host/view_key_commands.cpp) ask, run the dialogs, show the messages
// and tell the windows.

// The folder part of a path, with its separator, and the name after it.
void SplitViewKeyPath(const std::string& path, std::string& folder, std::string& name);
// The name part of the host's linked F-key file (service 405's answer), or
// empty for none or a path longer than the system's file calls take.
std::string LinkedViewKeyName(const char* text);
// A path the system's file calls take (1 to 259 characters).
bool FitsViewKeyPath(const std::string& path);
std::string DefaultViewKeyPath(const Platform& platform);
std::string ViewKeyFolder(const PreferencesState& prefs, const Platform& platform);

enum class [[nodiscard]] ViewKeyRead : uint8_t {
  kRead,        // the table holds the file
  kNoFile,      // neither the file nor the screen-size file opens
  kCannotRead,  // the table kept
  kOutdated,
  kBadHeader,
};
// Reads one file (with the screen-size fallback) into prefs.viewKeys.
ViewKeyRead ReadViewKeyFileAt(PreferencesState& prefs, const Platform& platform, const std::string& path);
// Writes the table atomically.
FileResult WriteViewKeyFile(const ViewKeyTable& table, const std::string& path);
