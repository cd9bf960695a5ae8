// Placeholders for the start-up steps of subsystems not merged yet; each is
// replaced by its subsystem's own definition (and this file removed) when
// that subsystem lands.
#include "host/startup_steps.h"

int LoadPatchDatabase(Plugin&) { return 1; }
int LoadPreferences(Plugin&) { return 1; }
int LoadViewKeys(Plugin&) { return 1; }
