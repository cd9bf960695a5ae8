// State of recording, punch and MIDI input modes.
#pragma once

#include <cstdint>

struct RecordingState {
};
