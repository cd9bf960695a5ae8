// The main window and the window set it manages; see main_window.cpp.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/win32/window_focus.h"
#include "ui/win32/window_set.h"

struct Plugin;

// Host window thread, before FxInit's start-up: makes the window set of
// this load and fills the seam (p.ui) with its functions. Returns null when
// out of memory (the plug-in then runs without windows).
WindowSet* InstallWindowLayer(Plugin& p, HINSTANCE instance);

// Host window thread, after teardown: clears the seam and frees the set.
void RemoveWindowLayer(Plugin& p, WindowSet* set);

// The operations of the main window, for the windows of later parts.
void ShowPlugin(WindowSet& w);
void HidePlugin(WindowSet& w, bool storeLayout);
void StoreViewKey(WindowSet& w, int32_t slot);
void StoreStartupViewKey(WindowSet& w);
void RecallViewKey(WindowSet& w, int32_t slot);
void HandleHostFKey(WindowSet& w, uint32_t key, bool alt, bool store, bool force);
void SyncMenuChecks(WindowSet& w);

// The windows of the other parts.
void CreateMultitrackWindow(WindowSet& w);
void CreatePatchLibraryWindows(WindowSet& w);
// The modal setup windows (ui/win32/setup_window.cpp): each opens only while
// the transport is stopped and no setup window is open.
void OpenDeviceSetupWindow(WindowSet& w);
void OpenInstrumentSetupWindow(WindowSet& w);
bool SetupWindowOpen(const WindowSet& w);
