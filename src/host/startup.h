// Start-up and teardown of everything the plug-in owns.
#pragma once

#include <chrono>

struct Plugin;

inline constexpr const char* kGraphicsErrorText = "Midi Tessarin Graphics Initialization Error!";
// How long teardown waits for each worker thread.
inline constexpr std::chrono::milliseconds kThreadEndBound{2000};

// Host window thread, from FxInit once the host record is known. Never
// aborts: every failure shows its message and the remaining steps run.
void StartUp(Plugin& p);

// Host window thread, command 1. Closes the inputs (no more driver
// callbacks), ends every thread with a bound, destroys the windows, frees
// the store and buffers, closes the outputs. Safe to call twice.
void TearDown(Plugin& p);
