// The patch database commands on the plug-in state: each builds the
// PatchTables of the plug-in (its patch list, device and group tables and
// platform, with the host services as the seam) and runs the command of the
// same name in patches/patch_database.h. Window thread.
#pragma once

#include <string>

#include "host/plugin.h"
#include "patches/patch_database.h"

// The tables of the plug-in's database commands; valid while `p` lives.
PatchTables PatchTablesOf(Plugin& p);

std::string PatchMasterPath(const Plugin& p);
std::string PatchBinaryPath(const Plugin& p);

// 0 when done, else 1.
int LoadPatchDatabase(Plugin& p);
int UpdatePatchDatabase(Plugin& p);
int SavePatchDatabase(Plugin& p);
int ExportPatchDatabase(Plugin& p);

void CapturePatchDatabase(const Plugin& p, PatchDatabase& out);
// 1 (changing nothing) when the patch list cannot grow, else 0.
int InstallPatchDatabase(Plugin& p, const PatchDatabase& db);
