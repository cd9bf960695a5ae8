// State of session files, MIDI files, preferences, view keys and folders.
#pragma once

#include <cstdint>

struct FilesState {
};
