// State of the patch database, instrument setup and patch library.
#pragma once

#include <cstdint>

struct PatchesState {
};
