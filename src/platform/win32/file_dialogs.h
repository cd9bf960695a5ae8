// The system's open and save dialogs with the plug-in's hook: the dialog
// opens beside the mouse and is held on screen and top-most, the chosen file
// is checked before the dialog closes. Window thread only.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Fills Platform::fileDialog.
bool Win32FileDialog(void* context, const FileDialogRequest& request, char* path, uint32_t pathSize);
