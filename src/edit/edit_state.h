// State of editing operations (active note, clipboards, last prompt values).
#pragma once

#include <cstdint>

struct EditState {
};
