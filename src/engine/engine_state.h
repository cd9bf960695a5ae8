// State of MIDI ports, device handles and the playback scheduler.
#pragma once

#include <cstdint>

struct EngineState {
};
