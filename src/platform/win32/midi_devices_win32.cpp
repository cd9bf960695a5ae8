// Outputs are opened without window notification: each keeps three rotating
// long-message headers and buffers and polls their done flag, so a batch can
// still be on the cable while the next one is filled, and the plug-in needs
// no window to open its ports. Inputs call back on the driver's thread.
#include "platform/win32/midi_devices_win32.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <new>

namespace {

constexpr int kHeaders = 3;
constexpr DWORD kLongBytes = 4096;
constexpr DWORD kBusyWaitMs = 20;  // at most this long for a free header, then short messages
// Short messages must not overtake batches the driver still has: before the
// fallback sends any, it waits this long at most for all of them to finish.
constexpr DWORD kDrainWaitMs = 1000;

struct Output {
  HMIDIOUT handle = nullptr;
  MIDIHDR headers[kHeaders] = {};
  bool prepared[kHeaders] = {};
  char buffers[kHeaders][kLongBytes];
  int next = 0;
};

struct Input {
  HMIDIIN handle = nullptr;
  MidiInputCallback callback = nullptr;
  void* instance = nullptr;
};

Output* OutOf(MidiHandle h) { return reinterpret_cast<Output*>(h); }
Input* InOf(MidiHandle h) { return reinterpret_cast<Input*>(h); }

void CopyName(const char* from, char* name, uint32_t size) {
  if (size == 0) return;
  std::strncpy(name, from, size - 1);
  name[size - 1] = '\0';
}

// A header the driver no longer reads: never sent, or done (then unprepared).
bool TakeIfFree(Output& o, int i) {
  MIDIHDR& hdr = o.headers[i];
  if (o.prepared[i]) {
    if ((hdr.dwFlags & MHDR_DONE) == 0) return false;
    midiOutUnprepareHeader(o.handle, &hdr, sizeof hdr);
    o.prepared[i] = false;
  }
  return true;
}

int FreeHeader(Output& o) {
  for (int n = 0; n < kHeaders; ++n) {
    const int i = (o.next + n) % kHeaders;
    if (TakeIfFree(o, i)) return i;
  }
  return -1;
}

// True when the driver has finished every header it was given.
bool AllDone(const Output& o) {
  for (int i = 0; i < kHeaders; ++i)
    if (o.prepared[i] && (o.headers[i].dwFlags & MHDR_DONE) == 0) return false;
  return true;
}

// Sends raw channel-message bytes one by one (used when every header is
// busy), after the batches still queued to the driver, so that nothing
// arrives out of order.
void SendAsShortMessages(Output& o, const uint8_t* bytes, uint32_t length) {
  for (DWORD waited = 0; !AllDone(o) && waited < kDrainWaitMs; ++waited) Sleep(1);
  uint32_t at = 0;
  while (at < length) {
    const uint8_t status = bytes[at];
    const uint8_t kind = status & 0xF0;
    const uint32_t n = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    if (status < 0x80 || at + n > length) break;
    DWORD message = status | (static_cast<DWORD>(bytes[at + 1]) << 8);
    if (n == 3) message |= static_cast<DWORD>(bytes[at + 2]) << 16;
    midiOutShortMsg(o.handle, message);
    at += n;
  }
}

void UnprepareAll(Output& o) {
  for (int i = 0; i < kHeaders; ++i) {
    if (!o.prepared[i]) continue;
    midiOutUnprepareHeader(o.handle, &o.headers[i], sizeof o.headers[i]);
    o.prepared[i] = false;
  }
}

void CALLBACK InputProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  Input* in = reinterpret_cast<Input*>(instance);
  if (in != nullptr && in->callback != nullptr)
    in->callback(in->instance, static_cast<uint32_t>(message), static_cast<uint32_t>(param1));
}

}  // namespace

MidiDevices MakeWin32MidiDevices() {
  MidiDevices d;
  d.outputCount = [](void*) { return static_cast<uint32_t>(midiOutGetNumDevs()); };
  d.inputCount = [](void*) { return static_cast<uint32_t>(midiInGetNumDevs()); };
  d.outputName = [](void*, uint32_t device, char* name, uint32_t size) {
    MIDIOUTCAPSA caps = {};
    if (midiOutGetDevCapsA(device, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
    CopyName(caps.szPname, name, size);
    return true;
  };
  d.inputName = [](void*, uint32_t device, char* name, uint32_t size) {
    MIDIINCAPSA caps = {};
    if (midiInGetDevCapsA(device, &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
    CopyName(caps.szPname, name, size);
    return true;
  };
  d.openOutput = [](void*, uint32_t device) -> MidiHandle {
    Output* o = new (std::nothrow) Output();
    if (o == nullptr) return 0;
    if (midiOutOpen(&o->handle, device, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
      delete o;
      return 0;
    }
    return reinterpret_cast<MidiHandle>(o);
  };
  d.resetOutput = [](void*, MidiHandle h) {
    if (Output* o = OutOf(h)) midiOutReset(o->handle);  // also marks pending buffers done
  };
  d.closeOutput = [](void*, MidiHandle h) {
    Output* o = OutOf(h);
    if (o == nullptr) return;
    midiOutReset(o->handle);
    UnprepareAll(*o);
    midiOutClose(o->handle);
    delete o;
  };
  d.sendShort = [](void*, MidiHandle h, uint32_t message) {
    if (Output* o = OutOf(h)) midiOutShortMsg(o->handle, message);
  };
  d.sendLong = [](void*, MidiHandle h, const uint8_t* bytes, uint32_t length) {
    Output* o = OutOf(h);
    if (o == nullptr || length == 0) return false;
    if (length > kLongBytes) {
      SendAsShortMessages(*o, bytes, length);
      return true;
    }
    int i = FreeHeader(*o);
    for (DWORD waited = 0; i < 0 && waited < kBusyWaitMs; ++waited) {
      Sleep(1);
      i = FreeHeader(*o);
    }
    if (i < 0) {
      SendAsShortMessages(*o, bytes, length);
      return true;
    }
    // The bytes are copied, so the caller's batch is free again at once.
    std::memcpy(o->buffers[i], bytes, length);
    MIDIHDR& hdr = o->headers[i];
    std::memset(&hdr, 0, sizeof hdr);
    hdr.lpData = o->buffers[i];
    hdr.dwBufferLength = length;
    hdr.dwBytesRecorded = length;
    if (midiOutPrepareHeader(o->handle, &hdr, sizeof hdr) != MMSYSERR_NOERROR) {
      SendAsShortMessages(*o, bytes, length);
      return true;
    }
    o->prepared[i] = true;
    o->next = (i + 1) % kHeaders;
    if (midiOutLongMsg(o->handle, &hdr, sizeof hdr) != MMSYSERR_NOERROR) {
      midiOutUnprepareHeader(o->handle, &hdr, sizeof hdr);
      o->prepared[i] = false;
      SendAsShortMessages(*o, bytes, length);
    }
    return true;
  };
  d.openInput = [](void*, uint32_t device, MidiInputCallback callback, void* instance) -> MidiHandle {
    Input* in = new (std::nothrow) Input();
    if (in == nullptr) return 0;
    in->callback = callback;
    in->instance = instance;
    if (midiInOpen(&in->handle, device, reinterpret_cast<DWORD_PTR>(InputProc), reinterpret_cast<DWORD_PTR>(in),
                   CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      delete in;
      return 0;
    }
    return reinterpret_cast<MidiHandle>(in);
  };
  d.startInput = [](void*, MidiHandle h) {
    if (Input* in = InOf(h)) midiInStart(in->handle);
  };
  d.resetInput = [](void*, MidiHandle h) {
    if (Input* in = InOf(h)) midiInReset(in->handle);
  };
  d.closeInput = [](void*, MidiHandle h) {
    Input* in = InOf(h);
    if (in == nullptr) return;
    midiInReset(in->handle);
    midiInClose(in->handle);  // no callback runs after this returns
    delete in;
  };
  return d;
}
