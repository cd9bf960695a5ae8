// The host's virtual MIDI input driver. Under Wine there are no MIDI input
// devices, so the host offers its own: at `load` it points the plug-in's
// imports of the winmm input functions (midiInGetNumDevs ... midiInClose) at
// the functions below. The plug-in opens them exactly as it opens a real
// device (CALLBACK_FUNCTION), and the script command `midi-in` delivers
// short messages to an opened, started device's callback from a driver
// thread of its own, as a device driver does: MIM_DATA with the message in
// dwParam1 and the milliseconds since midiInStart in dwParam2.
//
// The number of devices is set by `host midi-inputs=N` (0 by default, which
// is what Wine reports); they are named "QelHost MIDI In N" (N from 1).
#include "qelhost.h"

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>

namespace {

constexpr UINT kMaxDevices = 8;

struct VirtualInput {
  bool open = false;
  bool started = false;
  DWORD_PTR callback = 0;
  DWORD_PTR instance = 0;
  DWORD startTick = 0;
};

// One delivery: to `device`, when the transport has reported `at` (or at
// once with `immediate`).
struct Delivery {
  UINT device = 0;
  DWORD message = 0;
  uint32_t at = 0;
  bool immediate = true;
};

struct Driver {
  Host* host = nullptr;
  UINT deviceCount = 0;
  std::mutex lock;  // guards devices and the scheduled list
  VirtualInput devices[kMaxDevices];
  std::deque<Delivery> scheduled;  // in script order, delivered by the engine thread
  HANDLE thread = nullptr;
  HANDLE wake = nullptr;  // auto-reset: a delivery waits in `pending`
  HANDLE done = nullptr;  // auto-reset: the callback of that delivery returned
  Delivery pending;
};

Driver g_driver;

HMIDIIN HandleOf(UINT device) { return reinterpret_cast<HMIDIIN>(static_cast<uintptr_t>(0x4D490000u + device)); }

bool DeviceOf(HMIDIIN handle, UINT& device) {
  const auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  if ((v & 0xFFFF0000u) != 0x4D490000u) return false;
  device = v & 0xFFFFu;
  return device < g_driver.deviceCount;
}

// Driver thread: calls the device's callback for each delivery it is handed.
DWORD WINAPI DriverThread(LPVOID) {
  for (;;) {
    WaitForSingleObject(g_driver.wake, INFINITE);
    const Delivery d = g_driver.pending;
    DWORD_PTR callback = 0, instance = 0;
    DWORD elapsed = 0;
    {
      std::lock_guard<std::mutex> guard(g_driver.lock);
      const VirtualInput& in = g_driver.devices[d.device];
      if (in.open && in.started) {
        callback = in.callback;
        instance = in.instance;
        elapsed = GetTickCount() - in.startTick;
      }
    }
    if (callback != 0)
      reinterpret_cast<void(CALLBACK*)(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)>(callback)(
          HandleOf(d.device), MIM_DATA, instance, d.message, elapsed);
    SetEvent(g_driver.done);
  }
}

// Hands one message to the driver thread and waits for its callback to
// return, so the messages arrive in order. False when the device is not
// open and started (the message is dropped, as a stopped device drops it).
bool Deliver(const Delivery& d) {
  {
    std::lock_guard<std::mutex> guard(g_driver.lock);
    const VirtualInput& in = g_driver.devices[d.device];
    if (!in.open || !in.started) return false;
  }
  g_driver.pending = d;
  SetEvent(g_driver.wake);
  WaitForSingleObject(g_driver.done, kHangMilliseconds);
  return true;
}

// --- the winmm input functions as the plug-in sees them -----------------------

UINT WINAPI HostMidiInGetNumDevs() { return g_driver.deviceCount; }

MMRESULT WINAPI HostMidiInGetDevCapsA(UINT_PTR device, LPMIDIINCAPSA caps, UINT size) {
  if (device >= g_driver.deviceCount) return MMSYSERR_BADDEVICEID;
  if (caps == nullptr || size < sizeof(MIDIINCAPSA)) return MMSYSERR_INVALPARAM;
  std::memset(caps, 0, size);
  caps->wMid = 0xFF;
  caps->wPid = static_cast<WORD>(device + 1);
  std::snprintf(caps->szPname, sizeof caps->szPname, "QelHost MIDI In %u", static_cast<unsigned>(device + 1));
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI HostMidiInOpen(LPHMIDIIN handle, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
  if (handle == nullptr) return MMSYSERR_INVALPARAM;
  if (device >= g_driver.deviceCount) return MMSYSERR_BADDEVICEID;
  if ((flags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION) return MMSYSERR_NOTSUPPORTED;
  std::lock_guard<std::mutex> guard(g_driver.lock);
  VirtualInput& in = g_driver.devices[device];
  if (in.open) return MMSYSERR_ALLOCATED;
  in = VirtualInput{};
  in.open = true;
  in.callback = callback;
  in.instance = instance;
  *handle = HandleOf(device);
  LogLine(*g_driver.host, "midi-in-open " + std::to_string(device));
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI HostMidiInStart(HMIDIIN handle) {
  UINT device;
  if (!DeviceOf(handle, device)) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> guard(g_driver.lock);
  VirtualInput& in = g_driver.devices[device];
  if (!in.open) return MMSYSERR_INVALHANDLE;
  if (!in.started) in.startTick = GetTickCount();
  in.started = true;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI HostMidiInStop(HMIDIIN handle) {
  UINT device;
  if (!DeviceOf(handle, device)) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> guard(g_driver.lock);
  g_driver.devices[device].started = false;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI HostMidiInReset(HMIDIIN handle) { return HostMidiInStop(handle); }

MMRESULT WINAPI HostMidiInClose(HMIDIIN handle) {
  UINT device;
  if (!DeviceOf(handle, device)) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> guard(g_driver.lock);
    g_driver.devices[device] = VirtualInput{};
  }
  LogLine(*g_driver.host, "midi-in-close " + std::to_string(device));
  return MMSYSERR_NOERROR;
}

struct Hook {
  const char* name;
  void* function;
};

// Rewrites the module's import address table entries of winmm.dll named in
// `hooks`. Returns the number of entries rewritten.
int PatchImports(HMODULE module, const Hook* hooks, size_t hookCount) {
  auto* base = reinterpret_cast<uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return 0;
  int patched = 0;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "winmm.dll") != 0) continue;
    if (d->OriginalFirstThunk == 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      for (size_t i = 0; i < hookCount; ++i) {
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), hooks[i].name) != 0) continue;
        DWORD old = 0;
        if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) break;
        slots->u1.Function = static_cast<decltype(slots->u1.Function)>(reinterpret_cast<uintptr_t>(hooks[i].function));
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
        ++patched;
        break;
      }
    }
  }
  return patched;
}

bool ParseMidiNumber(const std::string& text, uint32_t& out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || end == nullptr || *end != '\0' || v > 0xFFFFFFFFul) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

void SetVirtualMidiInputs(Host& h, uint32_t count) {
  g_driver.host = &h;
  g_driver.deviceCount = count > kMaxDevices ? kMaxDevices : count;
}

void InstallVirtualMidiInputs(Host& h, HMODULE plugin) {
  g_driver.host = &h;
  if (g_driver.thread == nullptr) {
    g_driver.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_driver.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_driver.thread = CreateThread(nullptr, 0, DriverThread, nullptr, 0, nullptr);
  }
  static const Hook kHooks[] = {
      {"midiInGetNumDevs", reinterpret_cast<void*>(&HostMidiInGetNumDevs)},
      {"midiInGetDevCapsA", reinterpret_cast<void*>(&HostMidiInGetDevCapsA)},
      {"midiInOpen", reinterpret_cast<void*>(&HostMidiInOpen)},
      {"midiInStart", reinterpret_cast<void*>(&HostMidiInStart)},
      {"midiInStop", reinterpret_cast<void*>(&HostMidiInStop)},
      {"midiInReset", reinterpret_cast<void*>(&HostMidiInReset)},
      {"midiInClose", reinterpret_cast<void*>(&HostMidiInClose)},
  };
  PatchImports(plugin, kHooks, sizeof kHooks / sizeof kHooks[0]);
}

// midi-in DEVICE STATUS [DATA1 [DATA2]] [at=SAMPLE]
std::string MidiInCommand(Host& h, const std::string& rest) {
  std::istringstream in(rest);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  Delivery d;
  uint32_t values[4] = {0, 0, 0, 0};
  size_t count = 0;
  for (const std::string& w : words) {
    if (w.rfind("at=", 0) == 0) {
      if (!ParseMidiNumber(w.substr(3), d.at)) return "not a sample for at=: " + w;
      d.immediate = false;
    } else {
      if (count == 4) return "usage: midi-in DEVICE STATUS [DATA1 [DATA2]] [at=SAMPLE]";
      if (!ParseMidiNumber(w, values[count])) return "not a number: " + w;
      ++count;
    }
  }
  if (count < 2) return "usage: midi-in DEVICE STATUS [DATA1 [DATA2]] [at=SAMPLE]";
  if (values[0] >= g_driver.deviceCount)
    return "no virtual MIDI input " + std::to_string(values[0]) + " (host midi-inputs=N offers them)";
  if (values[1] > 0xFF || values[2] > 0x7F || values[3] > 0x7F) return "a MIDI byte out of range";
  d.device = values[0];
  d.message = values[1] | (values[2] << 8) | (values[3] << 16);
  if (!d.immediate) {
    std::lock_guard<std::mutex> guard(g_driver.lock);
    g_driver.scheduled.push_back(d);
    LogLine(h, "midi-in-scheduled " + std::to_string(d.device) + " at=" + std::to_string(d.at));
    return {};
  }
  const bool delivered = Deliver(d);
  LogLine(h, "midi-in " + std::to_string(d.device) + " " + std::to_string(values[1]) + " " +
                 std::to_string(values[2]) + " " + std::to_string(values[3]) +
                 (delivered ? "" : " dropped"));
  return {};
}

void DeliverScheduledMidiInput(Host& h, uint32_t reported, uint32_t before) {
  for (;;) {
    Delivery d;
    {
      std::lock_guard<std::mutex> guard(g_driver.lock);
      if (g_driver.scheduled.empty()) return;
      d = g_driver.scheduled.front();
      if (d.at >= before) return;
      g_driver.scheduled.pop_front();
    }
    const bool delivered = Deliver(d);
    LogLine(h, "midi-in " + std::to_string(d.device) + " " + std::to_string(d.message & 0xFF) + " " +
                   std::to_string((d.message >> 8) & 0x7F) + " " + std::to_string((d.message >> 16) & 0x7F) +
                   " at=" + std::to_string(reported) + (delivered ? "" : " dropped"));
  }
}
