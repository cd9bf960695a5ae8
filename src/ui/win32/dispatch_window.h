// A hidden message-only window on the host's window thread. The position
// and engine threads post work to it that must run on the window thread:
// work that sends host services or touches windows, which those threads must
// never do while the host's window thread may be waiting for them.
#pragma once

#include <windows.h>

struct Plugin;

// Host window thread, before start-up: creates the window and fills the hooks
// that post to it. Returns false when the window could not be created (the
// hooks stay null and the work then runs on the posting thread).
bool CreateDispatchWindow(Plugin& p, HINSTANCE instance);

// Host window thread, after teardown: clears the hooks and destroys the
// window; work still posted to it is dropped.
void DestroyDispatchWindow(Plugin& p, HINSTANCE instance);
