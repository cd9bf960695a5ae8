// MIDI output and input ports: 24 each, connected to Windows MIDI devices or,
// for outputs, to one of the 16 host virtual ports.
#pragma once

#include <cstdint>

struct Plugin;

// Window thread: start-up and after a device setup change.
void OpenPorts(Plugin& p);
// Window thread: teardown and before a device setup change.
void ClosePorts(Plugin& p);

// Host command 407: the label of the first output port whose device is host
// virtual port n, or null when no port uses it.
const char* PortLabelForHostPort(Plugin& p, uint32_t n);
