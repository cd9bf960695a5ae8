// The session: saved beside the host's project, carried in the host's preset
// block, opened from any ".edl_qvx" file, or cleared.
//
// A load reads and validates the whole file into a staging image first; the
// current session is replaced only when that succeeded, so a failed load
// leaves it as it was. A save writes a temporary file beside the target and
// replaces the target only after a complete write.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_io.h"
#include "files/file_limits.h"
#include "files/session_format.h"

struct Plugin;

inline constexpr const char* kPresetBlockMagic = "MIDI TESSARIN PRESETS 001      ";
inline constexpr uint32_t kPresetBlockMagicBytes = 32;
inline constexpr uint32_t kPresetBlockPathOffset = 52;
// The preset block's path holds at most this many characters before its NUL.
inline constexpr uint32_t kPresetBlockPathChars = 260;
inline constexpr uint32_t kPresetBlockMaxBytes = kPresetBlockPathOffset + kPresetBlockPathChars + 1;

// Why a load failed; kOk on success.
enum class SessionLoadResult : int32_t { kOk = 0, kOpen, kRead, kFormat, kAllocation };
const char* SessionLoadResultText(SessionLoadResult result);

// Window thread. Empties the session; with keepSettings the track settings
// stay.
void ClearSession(Plugin& p, bool keepSettings);

// The session as a file image, and a validated image made the session. The
// apply runs the finishing steps of a load (settings fallbacks, note-pair
// repair, redraws); in host context (p.files.hostContext) the clear keeps the
// settings and the marked range and range pair are restored.
void CaptureSession(const Plugin& p, SessionImage& image);
SessionLoadResult ApplySession(Plugin& p, const SessionImage& image);

// Why a save failed; kOk on success. A session that the reader would refuse
// (a list or the whole file over the limits of files/file_limits.h) is
// kTooLarge and nothing is written; an allocation failure is kAllocation.
enum class SaveResult : int32_t { kOk = 0, kTooLarge, kAllocation, kWrite };

// Window thread. Writes the session to `path`. Returns 0, or 1 after showing
// the message (the old file is kept, byte for byte).
int SaveSession(Plugin& p, const std::string& path);
// The same without message, path change or redraw, for tools.
SaveResult SaveSessionQuietly(Plugin& p, const std::string& path);

// Window thread. Reads `path`, validates it and replaces the session.
// Returns 0, or 1 after showing the message with the session unchanged. The
// chosen path becomes the session path, except in host context.
int LoadSession(Plugin& p, const std::string& path);
// The same without message or redraws, for tools: the result says why.
SessionLoadResult LoadSessionQuietly(Plugin& p, const std::string& path);

// "Open Midi Tessarin Session File": asks through the open dialog, loads,
// normalises and publishes the tempo map and sets the session-present flag.
// Returns 0 on success, 1 on failure or cancel.
int OpenSessionFile(Plugin& p);
// "Close Midi Tessarin Session".
void CloseSession(Plugin& p);

// The session file a preset block names: the block's stored name (at most
// 260 characters, NUL-terminated inside the block) without any folder part,
// placed in the folder of the project. Returns false when the block is not
// the plug-in's; `path` is empty when the block names no usable file.
bool ParsePresetBlock(const uint8_t* block, uint32_t blockSize, const char* projectPath, std::string& path,
                      bool& windowVisible);

// Command 10. Returns 0 when the block was the plug-in's (and was handled),
// 1 when it is not one of the plug-in's. `blockSize` bounds what is read
// (kPresetBlockMaxBytes when the host gives no size). A failed load leaves
// the session-present flag off, so no later project save can overwrite the
// file that did not load.
int LoadPresetBlock(Plugin& p, const uint8_t* block, const char* projectPath, bool hostContext,
                    uint32_t blockSize = kPresetBlockMaxBytes);

// Command 11. Writes the preset block into `buffer` (kPresetBlockMaxBytes at
// least) and returns its size in bytes (0 = nothing to save).
uint32_t SavePresetBlock(Plugin& p, uint8_t* buffer, const char* projectPath, bool restorePath);

// Command 406: the session file name, NUL-terminated, at most `size` bytes;
// empty when it does not fit.
void SessionFileName(Plugin& p, char* out, uint32_t size);
