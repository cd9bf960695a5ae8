// Dump and check of the configuration files for `qvx dump` and `qvx check`:
// the patch database ".pch", the preferences ".prf", view-key files ".fky",
// and the patch text files ".ini" (the master file compiles its folder, any
// other ".ini" is read as a device file).
#pragma once

#include <cstdio>

// True when the path names one of these kinds by its extension (any case).
bool QvxIsPatchFile(const char* path);

// Writes a readable listing of the file to `out`. Returns 0, or 1 when the
// file cannot be read or is not of its kind (message on stderr).
int QvxDumpPatchFile(const char* path, FILE* out);

// Checks the file and writes one line per finding to `out`, then "ok" or
// "damaged". Returns 0 when the file is good, 1 otherwise.
int QvxCheckPatchFile(const char* path, FILE* out);
