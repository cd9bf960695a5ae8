// qvx commands over session and MIDI files.
#include "qvx_commands.h"

const QvxCommand kQvxFileCommands[] = {
    {"", "", nullptr},
};
const int kQvxFileCommandCount = 0;
