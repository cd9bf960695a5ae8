// Windows multimedia MIDI devices behind the MidiDevices seam.
#pragma once

#include "platform/midi_devices.h"

MidiDevices MakeWin32MidiDevices();
