// The Windows implementation of the platform seam.
#pragma once

#include <windows.h>

#include "platform/platform.h"

// Fills a Platform for the plug-in DLL whose module handle is `module`.
Platform MakeWin32Platform(HMODULE module);
