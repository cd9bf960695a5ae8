// Start-up and teardown of everything the plug-in owns.
#pragma once

struct Plugin;

// Host window thread, from FxInit once the host record is known. Never
// aborts: every failure shows its message and the remaining steps run.
void StartUp(Plugin& p);

// Host window thread, command 1. Ends every thread and frees everything.
void TearDown(Plugin& p);
