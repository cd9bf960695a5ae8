// The session: saved beside the host's project, carried in the host's preset
// block, opened from any ".edl_qvx" file, or cleared.
#pragma once

#include <cstdint>

struct Plugin;

// Window thread. Empties the session; with keepSettings the track settings
// stay.
void ClearSession(Plugin& p, bool keepSettings);

// Command 10. Returns 0 when the block was the plug-in's (and was handled),
// 1 when it is not one of the plug-in's.
int LoadPresetBlock(Plugin& p, const uint8_t* block, const char* projectPath, bool hostContext);

// Command 11. Writes the preset block into `buffer` and returns its size in
// bytes (0 = nothing to save).
uint32_t SavePresetBlock(Plugin& p, uint8_t* buffer, const char* projectPath, bool restorePath);

// Command 406: the session file name, NUL-terminated, at most `size` bytes.
void SessionFileName(Plugin& p, char* out, uint32_t size);
