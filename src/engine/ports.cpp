/*
 * Opens and closes the devices behind the MIDI ports, batches outgoing messages for each output
 * and carries incoming ones from the driver callback to a reader through one ring per input. A
 * message sent through DeviceSendLocked either leaves at once or waits in the port's batch until
 * the batches are flushed; the batches belong to the output lock. InputCallback fills a ring
 * without a lock, and PopInputEntryLocked empties it under the input lock. A ring needs its slots
 * before the device opens and may lose them only after it closes, which fixes the order in
 * OpenInput and ClosePorts.
 */
#include "engine/ports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/host_services.h"
#include "files/preferences.h"
#include "host/plugin.h"
#include "host/worker_posts.h"
#include "model/midi.h"

namespace {

MidiDevices& Midi(Plugin& p) { return p.platform.midi; }

// The count is cleared with the pointer, so a later flush finds nothing to send and the next
// OpenOutput allocates a new buffer.
void FreeOutputBuffers(OutputPort& o) {
  std::free(o.batch);
  o.batch = nullptr;
  o.batchCount = 0;
}

}  // namespace

int OpenOutput(Plugin& p, int32_t port) {
  if (!IsValidPort(port)) return 1;
  OutputPort& o = p.engine.outputs[port];
  if (IsVirtualDevice(o.outDevice)) return 0;
  if (!IsWindowsDevice(o.outDevice)) return 1;
  if (o.handle != 0) return 0;
  // The buffer survives CloseOutput and is reused here. If the allocation fails the port still
  // opens, and DeviceSendLocked then sends short messages because the batch is null.
  if (o.batch == nullptr) o.batch = static_cast<uint8_t*>(std::malloc(kBatchBytes));
  o.batchCount = 0;
  MidiDevices& m = Midi(p);
  const MidiHandle h = m.openOutput ? m.openOutput(m.context, static_cast<uint32_t>(o.outDevice)) : 0;
  if (h == 0) {
    ShowWarning(p, kOutDriverUnavailableText);
    return 1;
  }
  if (m.resetOutput) m.resetOutput(m.context, h);
  // Senders read the handle under this lock, so they see the port as closed until the device has
  // been opened and reset.
  LockGuard output(p.locks.output);
  o.handle = h;
  return 0;
}

void CloseOutput(Plugin& p, int32_t port) {
  if (!IsValidPort(port)) return;
  OutputPort& o = p.engine.outputs[port];
  // The lock is held across reset and close, so no sender can be using the handle while the device
  // goes away.
  LockGuard output(p.locks.output);
  if (o.handle == 0) return;
  MidiDevices& m = Midi(p);
  if (m.resetOutput) m.resetOutput(m.context, o.handle);
  if (m.closeOutput) m.closeOutput(m.context, o.handle);
  o.handle = 0;
  // Messages still waiting in the batch are discarded, not sent.
  o.batchCount = 0;
}

int OpenInput(Plugin& p, int32_t port) {
  if (!IsValidPort(port)) return 1;
  InputPort& in = p.engine.inputs[port];
  if (in.inDevice < 0) return 1;
  if (in.handle != 0) return 0;
  InputRing& ring = p.engine.rings[port];
  // InputCallback receives only the ring's address and reaches the plugin through this field, so
  // it is set before the device opens.
  ring.plugin = &p;
  ring.port = port;
  // The ring exists before the device can deliver anything into it.
  if (ring.slots == nullptr)
    ring.slots = static_cast<InputRingEntry*>(std::calloc(kInputRingSlots, sizeof(InputRingEntry)));
  MidiDevices& m = Midi(p);
  // Without slots the device is not opened at all, and a failed allocation ends in the same
  // warning as a missing device.
  const MidiHandle h = (ring.slots != nullptr && m.openInput)
                           ? m.openInput(m.context, static_cast<uint32_t>(in.inDevice), InputCallback, &ring)
                           : 0;
  if (h == 0) {
    ShowWarning(p, kInDriverUnavailableText);
    return 1;
  }
  if (m.resetInput) m.resetInput(m.context, h);
  {
    // Moving readIndex up to writeIndex empties the ring. The lock keeps PopInputEntryLocked from
    // moving readIndex at the same moment.
    LockGuard input(p.locks.input);
    ring.readIndex.store(ring.writeIndex.load(std::memory_order_acquire), std::memory_order_release);
  }
  in.handle = h;
  // A monitored input is started right away, so monitoring carries on after a reopen. Other inputs
  // stay open but are not started here.
  if (p.prefs.input.midiMonitoring.load(std::memory_order_relaxed) != 0 &&
      p.prefs.input.monitoringInput.load(std::memory_order_relaxed) == port) StartInput(p, port);
  return 0;
}

void CloseInput(Plugin& p, int32_t port) {
  if (!IsValidPort(port)) return;
  InputPort& in = p.engine.inputs[port];
  if (in.handle == 0) return;
  MidiDevices& m = Midi(p);
  if (m.resetInput) m.resetInput(m.context, in.handle);
  if (m.closeInput) m.closeInput(m.context, in.handle);
  in.handle = 0;
  // The ring is emptied after the close, because a callback running earlier could still add an
  // entry. The slots stay allocated for the next open.
  InputRing& ring = p.engine.rings[port];
  LockGuard input(p.locks.input);
  ring.readIndex.store(ring.writeIndex.load(std::memory_order_acquire), std::memory_order_release);
}

void StartInput(Plugin& p, int32_t port) {
  if (!IsValidPort(port)) return;
  InputPort& in = p.engine.inputs[port];
  MidiDevices& m = Midi(p);
  if (in.handle != 0 && m.startInput) m.startInput(m.context, in.handle);
}

void CloseAllInputs(Plugin& p) {
  for (int k = 0; k < kPortCount; ++k) CloseInput(p, k);
}

// The results are ignored on purpose of order alone: one device that fails to open does not keep
// the ports after it from opening.
void OpenAssignedPorts(Plugin& p) {
  for (int k = 0; k < kPortCount; ++k) {
    if (p.engine.outputs[k].outDevice != kNoDevice) OpenOutput(p, k);
    if (p.engine.inputs[k].inDevice != kNoDevice) OpenInput(p, k);
  }
}

uint32_t PlaybackPosition(Plugin& p) {
  const uint32_t position = std::atomic_ref<uint32_t>(p.host.lastPosition).load(std::memory_order_relaxed);
  const int32_t offset = std::atomic_ref<int32_t>(p.host.playbackTempoOffset).load(std::memory_order_relaxed);
  // The sum is formed in 64 bits so that a negative offset near the start cannot wrap: position
  // 100 with offset -300 gives -200 and returns 0.
  const int64_t v = static_cast<int64_t>(position) + offset;
  if (v < 0) return 0;
  return v > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

namespace {

void SendLongLocked(Plugin& p, OutputPort& o) {
  ExpectHeld(p.locks.output);
  if (o.batchCount == 0) return;
  MidiDevices& m = p.platform.midi;
  if (o.handle != 0 && m.sendLong != nullptr) m.sendLong(m.context, o.handle, o.batch, o.batchCount);
  // The count is cleared even if nothing could be sent, so an unsendable batch is dropped instead
  // of going out late.
  o.batchCount = 0;
}

}  // namespace

void DeviceSendLocked(Plugin& p, OutputPort& o, uint8_t status, uint8_t data1, uint8_t data2) {
  ExpectHeld(p.locks.output);
  if (o.handle == 0) return;
  const bool oneByte = HasOneDataByte(StatusKind(status));
  data1 &= kDataMask;
  data2 = oneByte ? 0 : static_cast<uint8_t>(data2 & kDataMask);
  MidiDevices& m = p.platform.midi;
  // A short message is packed into one integer, status lowest: status 0x90 with data 0x3C and 0x64
  // becomes 0x643C90. It leaves immediately and never touches the batch.
  if (o.shortMsgMode != 0 || o.batch == nullptr) {
    if (m.sendShort != nullptr)
      m.sendShort(m.context, o.handle, static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) |
                                           (static_cast<uint32_t>(data2) << 16));
    return;
  }
  // The length has to match the bytes appended below. A surplus byte after a message with one data
  // byte would be read, under MIDI running status, as data of another message.
  const uint32_t length = oneByte ? 2u : 3u;
  // A batch never grows past its buffer: a message that does not fit sends
  // what is waiting first.
  if (o.batchCount + length > kBatchBytes) SendLongLocked(p, o);
  o.batch[o.batchCount++] = status;
  o.batch[o.batchCount++] = data1;
  if (!oneByte) o.batch[o.batchCount++] = data2;
}

void FlushBatchesLocked(Plugin& p) {
  ExpectHeld(p.locks.output);
  for (OutputPort& o : p.engine.outputs) SendLongLocked(p, o);
}

void ClosePorts(Plugin& p) {
  CloseAllInputs(p);
  for (int k = 0; k < kPortCount; ++k) CloseOutput(p, k);
  {
    // CloseOutput keeps the batch buffers for reuse, so they are freed here, under the lock that a
    // sender holds while appending.
    LockGuard output(p.locks.output);
    for (OutputPort& o : p.engine.outputs) FreeOutputBuffers(o);
  }
  LockGuard input(p.locks.input);
  // The inputs are closed, so no callback uses the slots any more. A reader that takes the lock
  // later finds null slots and gets no entry.
  for (InputRing& ring : p.engine.rings) {
    std::free(ring.slots);
    ring.slots = nullptr;
    ring.writeIndex.store(0);
    ring.readIndex.store(0);
  }
}

void InputCallback(void* instance, uint32_t driverMessage, uint32_t midiMessage) {
  if (instance == nullptr || driverMessage != kMidiInputData) return;
  InputRing& ring = *static_cast<InputRing*>(instance);
  const uint32_t status = midiMessage & 0xFFu;
  if (status >= 0xF8u || status == 0xF1u) return;  // real-time and time-code quarter frames
  Plugin& p = *ring.plugin;
  // The preferences' global channel filter: -1 all channels, else 0-15.
  const int32_t filter = p.prefs.input.channelFilter.load(std::memory_order_relaxed);
  // The low four bits of a channel message are its channel: with filter 2, 0x92 passes and 0x93 is
  // dropped.
  if (filter >= 0 && static_cast<int32_t>(status & 0x0Fu) != filter) return;
  if (ring.slots == nullptr) return;
  const uint32_t w = ring.writeIndex.load(std::memory_order_relaxed);
  // One slot always stays empty, so equal indices can only mean an empty ring, and it holds at
  // most kInputRingSlots - 1 entries.
  const uint32_t next = (w + 1) % kInputRingSlots;
  if (next == ring.readIndex.load(std::memory_order_acquire)) {
    ring.dropped.fetch_add(1, std::memory_order_relaxed);  // full: the newest is dropped
  } else {
    const uint32_t position = PlaybackPosition(p);  // lastPosition + playbackTempoOffset
    // The slot is filled before the release store publishes it; the other way round the reader
    // could copy a half-written entry.
    ring.slots[w] = InputRingEntry{midiMessage, position};
    ring.writeIndex.store(next, std::memory_order_release);
  }
  // The wake also follows a dropped message, since a full ring needs its reader most.
  WakeInputThread(p.threads);
}

bool PopInputEntryLocked(InputRing& ring, InputRingEntry& entry) {
  ExpectHeld(LockRank::kInput);
  if (ring.slots == nullptr) return false;
  const uint32_t r = ring.readIndex.load(std::memory_order_relaxed);
  if (r == ring.writeIndex.load(std::memory_order_acquire)) return false;
  // The entry is copied before readIndex advances, because that store gives the slot back to the
  // callback, which may overwrite it at once.
  entry = ring.slots[r];
  ring.readIndex.store((r + 1) % kInputRingSlots, std::memory_order_release);
  return true;
}

uint32_t InputRingWaiting(const InputRing& ring) {
  const uint32_t w = ring.writeIndex.load(std::memory_order_acquire);
  const uint32_t r = ring.readIndex.load(std::memory_order_acquire);
  // Adding the slot count first keeps the difference from going below zero after a wrap. With 8
  // slots, w = 1 and r = 6, the result is 3: slots 6, 7 and 0.
  return (w + kInputRingSlots - r) % kInputRingSlots;
}

// The returned pointer refers to the port's own label field, so it must not be freed and shows
// later changes to the label.
const char* PortLabelForHostPort(Plugin& p, uint32_t hostPort) {
  if (hostPort >= static_cast<uint32_t>(kHostPortCount)) return nullptr;
  const int32_t device = kFirstVirtualDevice + static_cast<int32_t>(hostPort);
  for (const OutputPort& o : p.engine.outputs)
    if (o.outDevice == device) return o.outLabel;
  return nullptr;
}

void OutputDeviceName(Plugin& p, int32_t device, char* name, uint32_t size) {
  if (name == nullptr || size == 0) return;
  name[0] = '\0';
  if (IsVirtualDevice(device)) {
    std::snprintf(name, size, kVirtualPortNameFormat, static_cast<unsigned>(device - kFirstVirtualDevice + 1));
  } else if (IsWindowsDevice(device)) {
    MidiDevices& m = Midi(p);
    // A failed lookup may leave partial text, so the name is emptied again. The last byte is then
    // forced to zero in case the lookup filled the whole buffer.
    if (m.outputName == nullptr || !m.outputName(m.context, static_cast<uint32_t>(device), name, size)) name[0] = '\0';
    name[size - 1] = '\0';
  }
}

void InputDeviceName(Plugin& p, int32_t device, char* name, uint32_t size) {
  if (name == nullptr || size == 0) return;
  name[0] = '\0';
  MidiDevices& m = Midi(p);
  if (device < 0 || m.inputName == nullptr) return;
  if (!m.inputName(m.context, static_cast<uint32_t>(device), name, size)) name[0] = '\0';
  name[size - 1] = '\0';
}

MenuList ShortMsgMenu(const Plugin& p) {
  MenuList menu;
  for (int k = 0; k < kPortCount; ++k) {
    const OutputPort& o = p.engine.outputs[k];
    // The label field need not end in a zero byte, so it is copied into an array one byte longer
    // before it is printed with %s.
    char label[sizeof o.outLabel + 1];
    std::memcpy(label, o.outLabel, sizeof o.outLabel);
    label[sizeof o.outLabel] = '\0';
    char text[96];
    std::snprintf(text, sizeof text, "Port %02u: %s", static_cast<unsigned>(k + 1), label);
    uint32_t flags = 0;
    if (o.outDevice == kNoDevice) flags |= kMenuGrayed;
    if (o.shortMsgMode != 0) flags |= kMenuChecked;
    if (k > 0 && k % 32 == 0) flags |= kMenuNewColumn;
    // The id is the port index from 0, while the text counts from 1, so a chosen id can go
    // straight to ToggleShortMsgMode.
    menu.push_back(MenuCommand(text, k, flags));
  }
  return menu;
}

bool ToggleShortMsgMode(Plugin& p, int32_t port) {
  if (p.host.transportMode != kModeStopped || !IsValidPort(port)) return false;
  OutputPort& o = p.engine.outputs[port];
  if (o.outDevice == kNoDevice) return false;
  // One lock covers the flush and the switch, so no message can enter the batch in between and
  // then be overtaken by short messages.
  LockGuard output(p.locks.output);
  FlushBatchesLocked(p);  // what waits goes out in the mode it was batched for
  o.shortMsgMode = o.shortMsgMode != 0 ? 0 : 1;
  return true;
}

bool AnyShortMsgMode(const Plugin& p) {
  for (const OutputPort& o : p.engine.outputs)
    if (o.shortMsgMode != 0) return true;
  return false;
}
