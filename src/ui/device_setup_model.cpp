/*
 * Lists device names from the platform's MIDI table and puts an edited working copy into force
 * while the ports are closed.
 */
#include "ui/device_setup_model.h"

#include "engine/playback.h"
#include "engine/ports.h"
#include "engine/transport.h"
#include "host/plugin.h"

std::vector<std::string> SetupDeviceNames(Plugin& p, SetupKind kind) {
  std::vector<std::string> names;
  const MidiDevices& m = p.platform.midi;
  const auto count = kind == SetupKind::kOutputs ? m.outputCount : m.inputCount;
  // A platform without a count function yields an empty list.
  const uint32_t n = count != nullptr ? count(m.context) : 0;
  // Numbers from kFirstVirtualDevice up are left out. Names are added from 0 without gaps, so a
  // list index equals its device number.
  for (uint32_t d = 0; d < n && d < static_cast<uint32_t>(kFirstVirtualDevice); ++d) {
    char name[128];
    if (kind == SetupKind::kOutputs) OutputDeviceName(p, static_cast<int32_t>(d), name, sizeof name);
    else InputDeviceName(p, static_cast<int32_t>(d), name, sizeof name);
    names.emplace_back(name);
  }
  return names;
}

void ApplyDeviceSetup(Plugin& p, const DeviceSetupCopy& copy) {
  ClosePorts(p);
  CommitDeviceSetup(copy, p.engine.outputs, p.engine.inputs);
  OpenPorts(p);
  const TrackSettings& t = p.store.settings;
  for (int32_t k = 0; k < kTrackCount; ++k)
    if (t.outputPort[k] >= 0 && t.channel[k] >= 0) RequestVolumeResend(p, k);
}
