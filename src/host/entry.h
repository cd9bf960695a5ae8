// The four entry points as portable functions over the plug-in state. The
// DLL's exports forward to these; native tests call them directly.
#pragma once

#include <cstdint>

#include "host/fx_record.h"

struct Plugin;

// Host window thread. Keeps the record, runs start-up, names the plug-in.
// Returns 0, or the warning box's result for a host older than 3.1.
int32_t PluginInit(Plugin& p, FxRecord* record);

// Host window thread. Returns the code itself for no-ops and unknown codes,
// otherwise the command's result.
int32_t PluginMainHandler(Plugin& p, int32_t code);

// Host engine thread, once per buffer and host MIDI port (100 + index).
void PluginProcessBuffer(Plugin& p, uint32_t port);

// Position thread: the transport position is in newPosition.
void PluginChangePosition(Plugin& p);

// Host commands.
enum HostCommand : int32_t {
  kCmdUnload = 1,
  kCmdTransportStart = 2,
  kCmdTransportStop = 3,
  kCmdShow = 6,
  kCmdHide = 7,
  kCmdClearAndHide = 9,
  kCmdLoadProject = 10,
  kCmdSaveProject = 11,
  kCmdClearSession = 12,
  kCmdSampleRate = 13,
  kCmdReadSessionValues = 17,
  kCmdHostTimeBase = 18,
  kCmdHostTempoMap = 19,
  kCmdHostModalOpen = 50,
  kCmdHostModalClosed = 51,
  kCmdSequenceEnd = 400,
  kCmdSequenceStartOffset = 401,
  kCmdPunchIn = 402,
  kCmdPunchOut = 403,
  kCmdRegisterQueue = 404,
  kCmdFKey = 405,
  kCmdSessionFileName = 406,
  kCmdPortLabel = 407,
};

// Command 406 writes at most this many bytes, the NUL included.
inline constexpr uint32_t kSessionNameBufferBytes = 260;
