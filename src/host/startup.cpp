#include "host/startup.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/playback.h"
#include "engine/ports.h"
#include "engine/transport.h"
#include "files/preferences.h"
#include "files/view_keys.h"
#include "host/host_services.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "host/worker_threads.h"
#include "patches/patch_database.h"
#include "timebase/host_tempo.h"
#include "timebase/tempo_commands.h"

namespace {

// The folder is made beside the plug-in by its absolute path; the process's
// current directory (the host's) is left alone. A folder that cannot be made
// is simply missing: the steps that read from it find nothing.
void CreateConfigurationFolder(const Plugin& p) {
  const std::string folder = ConfigurationFolder(p.platform);
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directory(std::filesystem::path(folder), ignored);
}

void AllocateBuffersAndStore(Plugin& p) {
  SetTrackDefaults(p.store);
  p.queues = PortQueues{};
  std::free(p.fileBuffer);
  std::free(p.workBuffer);
  p.fileBuffer = static_cast<uint8_t*>(std::calloc(kSharedBufferBytes, 1));
  p.workBuffer = static_cast<uint8_t*>(std::calloc(kSharedBufferBytes, 1));
  const bool buffersOk = p.fileBuffer != nullptr && p.workBuffer != nullptr;
  if (AllocateTrackStore(p.store) != 0 || !buffersOk) ShowWarning(p, kMemoryAllocationErrorText);
}

}  // namespace

void StartUp(Plugin& p) {
  p.host.shuttingDown = false;
  // The position report swaps in a tempo nudge prepared on the window thread.
  p.engine.applyTempoNudgeLocked = ApplyPendingNudgeLocked;
  p.engine.finishTempoNudge = FinishAppliedNudge;
  p.engine.discardTempoNudge = DiscardPendingNudge;
  // A load or import ends by sending the tracks' patches.
  p.files.sendTrackPatches = SendAllTrackPatches;
  CreateConfigurationFolder(p);
  AllocateBuffersAndStore(p);
  LoadPatchDatabase(p);
  LoadPreferences(p);
  if (!Ask(p, &WindowNotices::loadSkin, true)) ShowWarning(p, kGraphicsErrorText);
  ClearAllEvents(p.store);
  ResetTempoMap(p);
  LoadViewKeys(p);
  // Outputs are polled for the end of their long messages rather than
  // notifying a window, so the ports open before any window exists.
  OpenPorts(p);
  Notify(p, &WindowNotices::createCursorsFontsAndClasses);
  StartWorkerThreads(p);
  p.host.startingUp = true;
  Notify(p, &WindowNotices::createWindows);
  p.host.startingUp = false;
  Notify(p, &WindowNotices::applyStartupLayout);
}

void TearDown(Plugin& p) {
  p.host.shuttingDown = true;
  // No driver callback may run once the threads and rings go.
  CloseAllInputs(p);
  StopWorkerThreads(p, kThreadEndBound);
  Notify(p, &WindowNotices::destroyWindows);
  DiscardPendingNudge(p);  // a nudge prepared but never swapped in: free its copies
  {
    // A late engine or position call finds no play positions and no arrays.
    LockGuard output(p.locks.output);
    LockGuard queue(p.locks.queue);
    DetachPlayback(p);
    FreeTrackStore(p.store);
    std::free(p.fileBuffer);
    std::free(p.workBuffer);
    p.fileBuffer = nullptr;
    p.workBuffer = nullptr;
  }
  ClosePorts(p);
  Notify(p, &WindowNotices::releaseSkinCursorsFontsAndClasses);
}
