// The host record: a block of memory owned by the host, handed over once at
// FxInit. Every field is 32 bits wide and little-endian; the offsets are the
// binary interface with the host. Pointer fields hold 32-bit host addresses,
// which the platform seam turns into pointers (identity in the DLL; a table in
// the native tests, whose pointers are 64 bits wide).
#pragma once

#include <cstddef>
#include <cstdint>

using HostAddress = uint32_t;

struct FxRecord {
  HostAddress hostWindow;   //   0 in   host main window
  HostAddress hostFont;     //   4 in   host interface font
  uint32_t hostVersion;     //   8 in   host version x 10
  uint32_t cmdValue1;       //  12 both
  uint32_t cmdValue2;       //  16 both
  uint32_t cmdValue3;       //  20 both
  uint32_t cmdValue4;       //  24 in
  uint32_t unused28[4];
  HostAddress cmdData;      //  44 both
  HostAddress cmdPath;      //  48 in   NUL-terminated project path
  uint32_t unused52[2];
  int32_t svcValue1;        //  60 both
  int32_t svcValue2;        //  64 out
  int32_t svcValue3;        //  68 out
  int32_t svcValue4;        //  72 both
  int32_t svcValue5;        //  76 out
  int32_t svcValue6;        //  80 out
  uint32_t unused84[2];
  HostAddress svcAddr1;     //  92 both
  HostAddress svcAddr2;     //  96 out
  HostAddress svcAddr3;     // 100 out
  HostAddress svcAddr4;     // 104 out
  uint32_t unused108[6];
  uint32_t hostSampleRate;  // 132 in
  uint32_t unused136[5];
  char pluginName[76];      // 156 out
  uint32_t transportMode;   // 232 in   read at command 2 only
  uint32_t bufferBytes;     // 236 in
  uint32_t bufferPass;      // 240 in
  uint32_t unused244[2];
  uint32_t bufferStart;     // 252 in
  uint32_t newPosition;     // 256 in
  uint32_t playStart;       // 260 in
  uint32_t unused264[6];
  uint32_t hostSession0[5]; // 288..304 in  host session values 0-4
  uint32_t unused308;
  uint32_t hostSession5[2]; // 312, 316 in  host session values 5-6
  uint32_t unused320[45];
  uint32_t hostTempoMilli;  // 500 in
  uint32_t hostMeterNum;    // 504 in
  uint32_t hostMeterDen;    // 508 in
  uint32_t hostPpqTimes10;  // 512 in
};

static_assert(sizeof(FxRecord) == 516);
static_assert(offsetof(FxRecord, hostWindow) == 0);
static_assert(offsetof(FxRecord, hostFont) == 4);
static_assert(offsetof(FxRecord, hostVersion) == 8);
static_assert(offsetof(FxRecord, cmdValue1) == 12);
static_assert(offsetof(FxRecord, cmdValue2) == 16);
static_assert(offsetof(FxRecord, cmdValue3) == 20);
static_assert(offsetof(FxRecord, cmdValue4) == 24);
static_assert(offsetof(FxRecord, cmdData) == 44);
static_assert(offsetof(FxRecord, cmdPath) == 48);
static_assert(offsetof(FxRecord, svcValue1) == 60);
static_assert(offsetof(FxRecord, svcValue2) == 64);
static_assert(offsetof(FxRecord, svcValue3) == 68);
static_assert(offsetof(FxRecord, svcValue4) == 72);
static_assert(offsetof(FxRecord, svcValue5) == 76);
static_assert(offsetof(FxRecord, svcValue6) == 80);
static_assert(offsetof(FxRecord, svcAddr1) == 92);
static_assert(offsetof(FxRecord, svcAddr2) == 96);
static_assert(offsetof(FxRecord, svcAddr3) == 100);
static_assert(offsetof(FxRecord, svcAddr4) == 104);
static_assert(offsetof(FxRecord, hostSampleRate) == 132);
static_assert(offsetof(FxRecord, pluginName) == 156);
static_assert(offsetof(FxRecord, transportMode) == 232);
static_assert(offsetof(FxRecord, bufferBytes) == 236);
static_assert(offsetof(FxRecord, bufferPass) == 240);
static_assert(offsetof(FxRecord, bufferStart) == 252);
static_assert(offsetof(FxRecord, newPosition) == 256);
static_assert(offsetof(FxRecord, playStart) == 260);
static_assert(offsetof(FxRecord, hostSession0) == 288);
static_assert(offsetof(FxRecord, hostSession5) == 312);
static_assert(offsetof(FxRecord, hostTempoMilli) == 500);
static_assert(offsetof(FxRecord, hostMeterNum) == 504);
static_assert(offsetof(FxRecord, hostMeterDen) == 508);
static_assert(offsetof(FxRecord, hostPpqTimes10) == 512);

// The size the reference host allocates (zeroed); the plug-in uses 516 bytes.
inline constexpr uint32_t kFxRecordHostSize = 1024;

inline constexpr int kHostSessionValueCount = 7;
// The seven host session values in the order they are kept and stored.
inline uint32_t HostSessionValue(const FxRecord& r, int i) {
  return i < 5 ? r.hostSession0[i] : r.hostSession5[i - 5];
}
inline void SetHostSessionValue(FxRecord& r, int i, uint32_t v) {
  if (i < 5) r.hostSession0[i] = v; else r.hostSession5[i - 5] = v;
}

// Transport modes the host reports at command 2.
enum TransportMode : uint32_t {
  kModeStopped = 0,
  kModePlaying = 1,
  kModeRunning = 5,
  kModeLive = 6,
  kModeNotPlaying = 10,
  kModeRunningSilently = 11,
};

// Editing is allowed while stopped and in live mode.
inline bool EditingAllowed(uint32_t mode) { return mode == kModeStopped || mode == kModeLive; }

inline constexpr uint32_t kControllerResetRequest = 0xFFFFFFFFu;  // bufferStart asking for a reset
inline constexpr uint32_t kFillPass = 2;                          // bufferPass that produces messages
inline constexpr uint32_t kFirstHostPortNumber = 100;             // FxProcessBuffer port of host port 0
inline constexpr int kHostPortCount = 16;
inline constexpr uint32_t kMinHostVersion = 31;
inline constexpr uint32_t kArmedSequenceEnd = 0xF0000000u;
