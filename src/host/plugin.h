// The plug-in state: everything the plug-in owns between start-up and host
// command 1, gathered per subsystem. The DLL holds one instance; tests make a
// fresh one each.
#pragma once

#include <cstdint>

#include "edit/edit_state.h"
#include "engine/engine_state.h"
#include "engine/recording_state.h"
#include "files/files_state.h"
#include "files/preferences_state.h"
#include "host/fx_record.h"
#include "host/locks.h"
#include "host/port_queue.h"
#include "host/worker_state.h"
#include "model/track_store.h"
#include "patches/patches_state.h"
#include "platform/platform.h"
#include "timebase/map_command_state.h"
#include "timebase/tempo_map.h"
#include "ui/view_state.h"
#include "ui/window_seam.h"

inline constexpr const char* kPluginDisplayName = "Studio Midi Tessarin";
inline constexpr uint32_t kSharedBufferBytes = 131072;

// What the plug-in keeps from and about the host.
struct HostState {
  FxRecord* record = nullptr;
  HostAddress hostWindow = 0;
  HostAddress hostFont = 0;
  uint32_t hostVersion = 0;
  uint32_t hostSessionValues[kHostSessionValueCount] = {};

  uint32_t transportMode = kModeStopped;  // copy taken at command 2
  uint32_t lastPosition = 0;              // last newPosition seen
  uint32_t nowPosition = 0;               // the editors' now position
  uint32_t sequenceStartOffset = 0;       // host position of the map's sample 0
  int32_t playbackTempoOffset = 0;        // added to buffer windows after a nudge
  // Set while host command 10 loads the project: loading is no change the
  // host's project needs to save, so no session-changed service goes out.
  bool loadingProject = false;

  bool sessionPresent = false;
  bool stopPending = false;
  bool busy = false;
  bool startingUp = false;
  bool shuttingDown = false;

  int32_t undoSuppression = 0;  // > 0 inside a command that took the undo point
  uint32_t undoTaken = 0;       // undo points taken (for diagnostics and tests)
};

struct Plugin {
  Platform platform;
  WindowSeam ui;
  ViewState view;
  HostState host;
  PortQueues queues;
  PluginLocks locks;
  TrackStore store;
  TimeState time;
  TempoCommandState tempoCommands;
  MeterCommandState meterCommands;
  EngineState engine;
  RecordingState recording;
  FilesState files;
  PreferencesState prefs;
  PatchesState patches;
  EditState edit;
  WorkerThreads threads;

  uint8_t* fileBuffer = nullptr;  // kSharedBufferBytes each, from start-up
  uint8_t* workBuffer = nullptr;
};
