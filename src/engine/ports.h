// MIDI output and input ports: 24 each, connected to Windows MIDI devices or,
// for outputs, to one of the 16 host virtual ports. Opening and closing run
// on the window thread while the transport is stopped.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"
#include "ui/menu_item.h"

struct Plugin;

inline constexpr const char* kOutDriverUnavailableText =
    "Midi Tessarin MIDI Device Out Driver Is Currently Not Available!";
inline constexpr const char* kInDriverUnavailableText =
    "Midi Tessarin MIDI Device In Driver Is Currently Not Available!";
inline constexpr const char* kVirtualPortNameFormat = "QVX Virtual Port Out %02u";

// Window thread: start-up and after a device setup change. Resets only the
// ports' runtime state (handles, batches, rings) and the playback runtime
// tables (punchMute, held notes); session settings are left alone. Opens
// every assigned output and input.
void OpenPorts(Plugin& p);
// Window thread: teardown and before a device setup change. Inputs close
// first, so no callback runs while the rest goes; then outputs; then every
// batch and ring is freed.
void ClosePorts(Plugin& p);
// Teardown's first step: reset and close the inputs only.
void CloseAllInputs(Plugin& p);

// Window thread. 0 when the port is usable (opened now, already open, or a
// virtual port), 1 when unassigned or the device failed (with the warning).
int OpenOutput(Plugin& p, int32_t port);
void CloseOutput(Plugin& p, int32_t port);
int OpenInput(Plugin& p, int32_t port);
void CloseInput(Plugin& p, int32_t port);
// Window thread: starts an open input (arming, monitoring).
void StartInput(Plugin& p, int32_t port);

// Driver thread. Lock-free and O(1): filters the message, stores it with the
// current position in the port's ring (dropping and counting it when the ring
// is full) and wakes the input thread. `instance` is the port's InputRing.
void InputCallback(void* instance, uint32_t driverMessage, uint32_t midiMessage);

// Input thread, with the input lock: takes the oldest waiting entry.
bool PopInputEntryLocked(InputRing& ring, InputRingEntry& entry);
// Entries waiting in a ring.
uint32_t InputRingWaiting(const InputRing& ring);

// Host window thread, command 407: the label of the lowest-numbered output
// port whose device is host virtual port `hostPort` (0-15, device 100 +
// hostPort), or null.
const char* PortLabelForHostPort(Plugin& p, uint32_t hostPort);

// The name shown for an output device value: a Windows device's name, or
// "QVX Virtual Port Out %02u" for a virtual port; empty when unassigned.
void OutputDeviceName(Plugin& p, int32_t device, char* name, uint32_t size);

// "Midi Short Msg Compatibility Mode": the popup's items, one per output
// port, as data for the window layer, which shows the menu again after each
// choice until it is dismissed.
// Window thread: the 24 items "Port %02u: %s" (port number from 1 and its
// label; ids 0-23), unassigned ports greyed, flagged ones checked, a new
// column after every 32 items.
MenuList ShortMsgMenu(const Plugin& p);
// Window thread, only while the transport is stopped: toggles one port's
// flag (an unassigned port is left alone). Takes the output lock. Returns
// true when the flag changed.
bool ToggleShortMsgMode(Plugin& p, int32_t port);
// The main menu item is checked while at least one port has the flag.
bool AnyShortMsgMode(const Plugin& p);

// The name of a Windows MIDI input device; empty when unknown.
void InputDeviceName(Plugin& p, int32_t device, char* name, uint32_t size);

// The host port index 0-15 an output port serves, or -1 when it is not on a
// virtual port (or out of range).
inline int32_t HostPortOfOutput(const EngineState& e, int32_t port) {
  if (!IsValidPort(port)) return -1;
  const int32_t d = e.outputs[port].outDevice;
  return IsVirtualDevice(d) ? d - kFirstVirtualDevice : -1;
}
