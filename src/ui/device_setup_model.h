// What the MIDI device setup window does with the plug-in state beyond its
// working copy (engine/device_setup.h): the device names its lists show and
// OK, which applies the copy by closing and reopening every port.
//
// Window thread only, transport stopped, no lock held.
#pragma once

#include <string>
#include <vector>

#include "engine/device_setup.h"

struct Plugin;

// The names of the Windows MIDI devices of a kind, in device order.
std::vector<std::string> SetupDeviceNames(Plugin& p, SetupKind kind);

// OK: closes every port, copies the assignments and labels into the live
// tables and opens the ports again. The tracks keep their volume, velocity
// scale, disabled, mute and solo settings; each track with a port and a
// channel sends its volume again at its next output step.
void ApplyDeviceSetup(Plugin& p, const DeviceSetupCopy& copy);
