// qvx commands over patch, preferences and view-key files.
#include "qvx_commands.h"

const QvxCommand kQvxPatchCommands[] = {
    {"", "", nullptr},
};
const int kQvxPatchCommandCount = 0;
