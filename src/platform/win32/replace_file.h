// Replacing a file by another in one step, on Windows. The portable file
// code uses it for every atomic save; it is built into the core on Windows
// (it needs nothing but kernel32).
#pragma once

// Moves `source` over `target` (which may not exist) with one system call
// that replaces and writes through: a crash leaves either the old or the new
// file, never neither, and nothing beside them. A read-only target is not
// replaced: false, and both files stay as they are.
bool ReplaceFileInOneStep(const char* source, const char* target);
