// Start-up steps that belong to other subsystems, called by name. Each
// returns 0 when it loaded its file, 1 otherwise; start-up goes on either way.
#pragma once

struct Plugin;

int LoadPatchDatabase(Plugin& p);  // the patch database
int LoadPreferences(Plugin& p);    // the preferences file (port assignments among them)
int LoadViewKeys(Plugin& p);       // the view-key file linked with the host, or the default
