/*
 * Puts the port, playback and recording steps of a run in order. Playback goes first at start and
 * stop, and its false result skips the rest. The input lock is held here only while suspending or
 * resuming, never while notices are delivered.
 */
#include "engine/transport.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "engine/output.h"
#include "engine/playback.h"
#include "engine/ports.h"
#include "engine/recording.h"
#include "host/plugin.h"

using Lock = LockGuard;

// Closing comes first, so the resets and reopening meet no port of the earlier setup.
void OpenPorts(Plugin& p) {
  ClosePorts(p);
  ResetPlaybackRuntime(p);
  ResetRecordInputs(p);
  OpenAssignedPorts(p);
  RebuildRouting(p);
}

void StartOfPlayPreparation(Plugin& p, uint32_t playStart) {
  if (!StartPlayback(p, playStart)) return;
  if (AnyTrackArmed(p)) PrepareRecording(p, playStart);
  Draw(p, &WorkerDraws::refreshControllerView);
  engine_out::DeliverDeferred(p, false);
  // No lock is held during the pause, so the engine and position threads run.
  if (p.engine.startSettleMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(p.engine.startSettleMs));
}

bool StopOutputs(Plugin& p, bool deviceReset) {
  if (!StopPlayback(p, deviceReset)) return false;
  FinishRecordingAtStop(p);
  engine_out::DeliverDeferred(p, true);
  return true;
}

void SuspendPlayback(Plugin& p) {
  Lock input(p.locks.input);
  SuspendPlaybackInputLocked(p);
}

void ResumePlayback(Plugin& p) {
  // Carried out of the locked block because StopOutputs reaches FinishRecordingAtStop, which must
  // be called with no lock held.
  bool stopWaits = false;
  {
    Lock input(p.locks.input);
    stopWaits = ResumePlaybackInputLocked(p);
  }
  // A stop whose position report came meanwhile is finished here.
  if (stopWaits) StopOutputs(p, true);
  engine_out::DeliverDeferred(p, false);
}
