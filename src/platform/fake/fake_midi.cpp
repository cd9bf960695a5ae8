/*
 * Records MIDI traffic in a FakeMidi object that the device table carries as its untyped context.
 * Opening a device returns its index plus one as the handle; later calls map that handle back and
 * do nothing when it is zero, out of range or closed. Output calls append to the recordings, while
 * an open input keeps the callback that Inject runs directly on the calling thread.
 */
#include "platform/fake/fake_midi.h"

#include <cstdio>
#include <cstring>

namespace {

FakeMidi& Of(void* c) { return *static_cast<FakeMidi*>(c); }

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    s += b;
  }
  return s;
}

// Handle 1 is outputs[0]. The pointer holds only until the vector is resized, so callers use it
// within a single call.
FakeMidiOutput* Out(void* c, MidiHandle h) {
  FakeMidi& m = Of(c);
  if (h == 0 || h > m.outputs.size() || !m.outputs[h - 1].open) return nullptr;
  return &m.outputs[h - 1];
}

FakeMidiInput* In(void* c, MidiHandle h) {
  FakeMidi& m = Of(c);
  if (h == 0 || h > m.inputs.size() || !m.inputs[h - 1].open) return nullptr;
  return &m.inputs[h - 1];
}

// Program change (C0) and channel pressure (D0) carry one data byte, so 0xC5 gives 2 and 0x90
// gives 3; the mask drops the channel.
uint32_t ShortLength(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

}  // namespace

bool FakeMidi::Inject(uint32_t device, uint32_t midiMessage, uint32_t driverMessage) {
  if (device >= inputs.size() || !inputs[device].open || inputs[device].callback == nullptr) return false;
  // The callback takes the driver message first, the reverse of Inject's own parameters. The input
  // must be open but need not be started.
  inputs[device].callback(inputs[device].instance, driverMessage, midiMessage);
  return true;
}

// The table keeps the address of midi, so that object must outlive every copy of the table. The
// lambdas capture nothing, which lets them convert to plain function pointers.
MidiDevices MakeFakeMidiDevices(FakeMidi& midi) {
  MidiDevices d;
  d.context = &midi;
  d.outputCount = [](void* c) { return static_cast<uint32_t>(Of(c).outputs.size()); };
  d.inputCount = [](void* c) { return static_cast<uint32_t>(Of(c).inputs.size()); };
  d.outputName = [](void* c, uint32_t dev, char* name, uint32_t size) {
    if (dev >= Of(c).outputs.size() || size == 0) return false;
    std::snprintf(name, size, "%s", Of(c).outputs[dev].name.c_str());
    return true;
  };
  d.inputName = [](void* c, uint32_t dev, char* name, uint32_t size) {
    if (dev >= Of(c).inputs.size() || size == 0) return false;
    std::snprintf(name, size, "%s", Of(c).inputs[dev].name.c_str());
    return true;
  };
  d.openOutput = [](void* c, uint32_t dev) -> MidiHandle {
    FakeMidi& m = Of(c);
    if (dev >= m.outputs.size() || m.outputs[dev].failOpen || m.outputs[dev].open) return 0;
    m.outputs[dev].open = true;
    ++m.outputs[dev].opens;
    return dev + 1;
  };
  d.resetOutput = [](void* c, MidiHandle h) {
    if (FakeMidiOutput* o = Out(c, h)) {
      ++o->resets;
      o->log.push_back("reset");
    }
  };
  d.closeOutput = [](void* c, MidiHandle h) {
    // Only the flag changes, so recordings and counters survive a close and a later reopen.
    if (FakeMidiOutput* o = Out(c, h)) o->open = false;
  };
  d.sendShort = [](void* c, MidiHandle h, uint32_t message) {
    FakeMidiOutput* o = Out(c, h);
    if (o == nullptr) return;
    // The status byte sits lowest: 0x00643C90 unpacks to 90 3C 64 and is logged as short 903C64.
    uint8_t b[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                    static_cast<uint8_t>(message >> 16)};
    const uint32_t n = ShortLength(b[0]);
    o->bytes.insert(o->bytes.end(), b, b + n);
    o->shortMessages.push_back(message);
    o->log.push_back("short " + Hex(b, n));
  };
  d.sendLong = [](void* c, MidiHandle h, const uint8_t* bytes, uint32_t length) {
    FakeMidiOutput* o = Out(c, h);
    if (o == nullptr) return false;
    o->bytes.insert(o->bytes.end(), bytes, bytes + length);
    o->longMessages.emplace_back(bytes, bytes + length);
    o->log.push_back("long " + Hex(bytes, length));
    return true;
  };
  d.openInput = [](void* c, uint32_t dev, MidiInputCallback cb, void* instance) -> MidiHandle {
    FakeMidi& m = Of(c);
    if (dev >= m.inputs.size() || m.inputs[dev].failOpen || m.inputs[dev].open) return 0;
    m.inputs[dev].open = true;
    m.inputs[dev].callback = cb;
    m.inputs[dev].instance = instance;
    return dev + 1;
  };
  d.startInput = [](void* c, MidiHandle h) {
    if (FakeMidiInput* i = In(c, h)) i->started = true;
  };
  d.resetInput = [](void* c, MidiHandle h) {
    if (FakeMidiInput* i = In(c, h)) {
      ++i->resets;
      i->started = false;
    }
  };
  d.closeInput = [](void* c, MidiHandle h) {
    if (FakeMidiInput* i = In(c, h)) {
      i->open = false;
      i->callback = nullptr;
      i->instance = nullptr;
    }
  };
  return d;
}
