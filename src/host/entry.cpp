#include "host/entry.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/playback.h"
#include "engine/ports.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "files/session.h"
#include "host/host_services.h"
#include "host/plugin.h"
#include "host/worker_threads.h"
#include "host/startup.h"
#include "timebase/host_tempo.h"

namespace {

constexpr const char* kOldHostText =
    "This Midi Tessarin Version Requires QELStudio Version 3.1\nOr Higher To Operate Correctly.";

void ReadHostSessionValues(Plugin& p) {
  for (int i = 0; i < kHostSessionValueCount; ++i)
    p.host.hostSessionValues[i] = HostSessionValue(*p.host.record, i);
}

// Command 2.
void TransportStart(Plugin& p) {
  // A stop whose position report never came is finished first, so a quick
  // stop-start neither loses a take nor leaves device notes sounding.
  if (p.host.stopPending) StopOutputs(p, true);
  MergePendingTake(p);
  FxRecord& r = *p.host.record;
  p.host.transportMode = r.transportMode;
  if (p.host.transportMode != kModePlaying) {
    Notify(p, &WindowNotices::repaintAll);
    Notify(p, &WindowNotices::redrawNowLine);
  }
  if (p.host.transportMode != kModeNotPlaying) {
    Notify(p, &WindowNotices::lightTransportButton, kButtonPlay);
    StartOfPlayPreparation(p, r.playStart);
  }
  p.host.busy = true;
}

// Command 3.
void TransportStop(Plugin& p) {
  p.host.stopPending = true;
  p.host.transportMode = kModeStopped;
  DisarmPunchAtStop(p);
  Notify(p, &WindowNotices::clearPageTurn);
  Notify(p, &WindowNotices::lightTransportButton, kButtonStop);
  p.host.busy = false;
}

// Command 400: the largest last-event sample over all tracks, 0 when empty,
// or kArmedSequenceEnd while a track is armed.
uint32_t SequenceEnd(const Plugin& p) {
  if (AnyTrackArmed(p)) return kArmedSequenceEnd;
  uint32_t end = 0;
  for (int t = 0; t < kTrackCount; ++t) {
    if (p.store.tracks[t].events == nullptr || p.store.tracks[t].count == 0) continue;
    const uint32_t last = LastEventSample(p.store, t);
    if (last > end) end = last;
  }
  return end;
}

void RegisterQueue(Plugin& p) {
  FxRecord& r = *p.host.record;
  auto* buffer = static_cast<uint8_t*>(PointerAt(p, r.cmdData));
  LockGuard queue(p.locks.queue);
  RegisterPortQueue(p.queues, r.cmdValue1, buffer, r.cmdValue2);
}

void WriteSessionFileName(Plugin& p) {
  auto* out = static_cast<char*>(PointerAt(p, p.host.record->cmdData));
  if (out == nullptr) return;
  char name[kSessionNameBufferBytes] = {};
  SessionFileName(p, name, sizeof name);
  name[sizeof name - 1] = '\0';
  std::memcpy(out, name, std::strlen(name) + 1);
}

void FindPortLabel(Plugin& p) {
  if (const char* label = PortLabelForHostPort(p, p.host.record->cmdValue1))
    p.host.record->cmdData = AddressOf(p, label);
}

// The multitrack view's zoom (its default while no window exists).
uint32_t ViewZoom(const Plugin& p) { return p.view.zoomSamplesPerPixel; }

// Below this zoom the view stays put during playback, and the stop puts the
// host back at the now position.
constexpr uint32_t kFollowZoomSamplesPerPixel = 128;

// Position thread, modes 1 and 11: the now position follows playback (at
// the playback position, tempo nudge included) unless the view is zoomed in
// so far that it stays where it is. The now line itself moves on the redraw
// worker.
void FollowPlayback(Plugin& p) {
  if (ViewZoom(p) < kFollowZoomSamplesPerPixel) return;
  std::atomic_ref<uint32_t>(p.host.nowPosition).store(PlaybackPosition(p), std::memory_order_relaxed);
}

// The now position follows the transport: now line, readouts, drag outlines.
void FollowPosition(Plugin& p) {
  std::atomic_ref<uint32_t>(p.host.nowPosition).store(p.host.lastPosition, std::memory_order_relaxed);
  Draw(p, &WorkerDraws::moveNowLine, p.host.lastPosition);
  Draw(p, &WorkerDraws::followNowPosition, p.host.lastPosition);
}

// Mode 0 of FxChangePosition.
void StoppedPositionReport(Plugin& p) {
  if (p.host.stopPending) {
    // While a command rewrites the session the stop waits; the command runs
    // it when it ends.
    if (!StopOutputs(p, true)) return;
    if (ViewZoom(p) < kFollowZoomSamplesPerPixel) {
      // Posted, not sent: the host's position thread must not wait on its
      // window thread here.
      // The grid link is the host's grid snap (the panel turns both together).
      const bool snap = std::atomic_ref<bool>(p.edit.gridLink).load(std::memory_order_relaxed);
      const auto now =
          static_cast<int32_t>(std::atomic_ref<uint32_t>(p.host.nowPosition).load(std::memory_order_relaxed));
      if (snap) {
        p.host.record->svcValue1 = kSnapPlain;
        PostHostService(p, kSvcLocateSnapped, now);
      } else {
        PostHostService(p, kSvcLocate, now);
      }
      return;
    }
  }
  FollowPosition(p);
}

int32_t RunCommand(Plugin& p, int32_t code);

}  // namespace

int32_t PluginInit(Plugin& p, FxRecord* record) {
  p.host.record = record;
  p.host.hostWindow = record->hostWindow;
  p.host.hostFont = record->hostFont;
  p.host.hostVersion = record->hostVersion;
  if (record->hostSampleRate != 0) p.time.base.sampleRate = record->hostSampleRate;
  ReadHostSessionValues(p);

  StartUp(p);

  std::memset(record->pluginName, 0, sizeof record->pluginName);
  std::memcpy(record->pluginName, kPluginDisplayName, std::strlen(kPluginDisplayName));
  p.host.sessionPresent = false;
  p.host.transportMode = kModeStopped;

  if (p.host.hostVersion < kMinHostVersion) return ShowWarning(p, kOldHostText);
  return 0;
}

// No exception reaches the host: a command that runs out of memory tells the
// user and returns as done. Every file command stages its work, so the
// session is as it was.
int32_t PluginMainHandler(Plugin& p, int32_t code) {
  if (p.host.record == nullptr) return code;
  try {
    return RunCommand(p, code);
  } catch (const std::bad_alloc&) {
    ShowWarning(p, kAllocationTroubleText);
  } catch (...) {
  }
  return 0;
}

namespace {

int32_t RunCommand(Plugin& p, int32_t code) {
  FxRecord& r = *p.host.record;
  // Hiding, clearing and loading end what the mouse is doing in a window.
  if (code == kCmdHide || code == kCmdClearAndHide || code == kCmdLoadProject || code == kCmdClearSession)
    Notify(p, &WindowNotices::cancelGestures);
  switch (code) {
    case kCmdUnload:
      if (p.host.stopPending) StopOutputs(p, true);
      TearDown(p);
      return 0;
    case kCmdTransportStart:
      TransportStart(p);
      return 0;
    case kCmdTransportStop:
      TransportStop(p);
      return 0;
    case kCmdShow:
      Notify(p, &WindowNotices::showPlugin);
      return 0;
    case kCmdHide:
      Notify(p, &WindowNotices::hidePlugin, true);
      return 0;
    case kCmdClearAndHide: {
      MergePendingTake(p);
      PlaybackSuspension suspended(p);
      p.host.sessionPresent = false;
      ClearSession(p, r.cmdValue2 != 0);
      Notify(p, &WindowNotices::hidePlugin, true);
      return 0;
    }
    case kCmdLoadProject: {
      MergePendingTake(p);
      PlaybackSuspension suspended(p);
      const auto* block = static_cast<const uint8_t*>(PointerAt(p, r.cmdData));
      const auto* path = static_cast<const char*>(PointerAt(p, r.cmdPath));
      std::atomic_ref<bool> loading(p.host.loadingProject);  // read by the position thread's notices
      loading.store(true);
      r.cmdValue3 = block ? static_cast<uint32_t>(LoadPresetBlock(p, block, path, r.cmdValue4 != 0)) : 1u;
      loading.store(false);
      return 0;
    }
    case kCmdSaveProject: {
      MergePendingTake(p);
      auto* block = static_cast<uint8_t*>(PointerAt(p, r.cmdData));
      const auto* path = static_cast<const char*>(PointerAt(p, r.cmdPath));
      r.cmdValue2 = block ? SavePresetBlock(p, block, path, r.cmdValue3 != 0) : 0u;
      return 0;
    }
    case kCmdClearSession: {
      MergePendingTake(p);
      PlaybackSuspension suspended(p);
      p.host.sessionPresent = false;
      ClearSession(p, r.cmdValue2 != 0);
      return 0;
    }
    case kCmdSampleRate:
      if (r.cmdValue1 != 0 && r.cmdValue1 != p.time.base.sampleRate) {
        {
          PlaybackSuspension suspended(p);
          SetSampleRate(p, r.cmdValue1);
        }
        Notify(p, &WindowNotices::redrawMultitrack);
      }
      return 0;
    case kCmdReadSessionValues:
      ReadHostSessionValues(p);
      return 0;
    case kCmdHostTimeBase: {
      PlaybackSuspension suspended(p);
      HostTimeBaseChanged(p);  // redraws the tempo readout when it changed
      return 0;
    }
    case kCmdHostTempoMap: {
      PlaybackSuspension suspended(p);
      AcceptHostTempoMap(p);
      return 0;
    }
    case kCmdHostModalOpen:
      Notify(p, &WindowNotices::enableWindows, false);
      return 0;
    case kCmdHostModalClosed:
      Notify(p, &WindowNotices::enableWindows, true);
      Notify(p, &WindowNotices::repaintAll);
      return 0;
    case kCmdSequenceEnd:
      r.cmdValue1 = SequenceEnd(p);
      return 0;
    case kCmdSequenceStartOffset:
      if (r.cmdValue1 != p.host.sequenceStartOffset) {
        p.host.sequenceStartOffset = r.cmdValue1;
        Notify(p, &WindowNotices::redrawMultitrack);
      }
      return 0;
    case kCmdPunchIn:
      SetPunchIn(p, r.cmdValue1);
      return 0;
    case kCmdPunchOut:
      SetPunchOut(p, r.cmdValue1);
      return 0;
    case kCmdRegisterQueue:
      RegisterQueue(p);
      return 0;
    case kCmdFKey:
      Notify(p, &WindowNotices::handleHostFKey, r.cmdValue1, r.cmdValue2 != 0, r.cmdValue3 != 0, r.cmdValue4 != 0);
      return 0;
    case kCmdSessionFileName:
      WriteSessionFileName(p);
      return 0;
    case kCmdPortLabel:
      FindPortLabel(p);
      return 0;
    default:
      // 4, 5, 8, 14, 15, 16, 100-105 are no-ops, like every code not listed.
      return code;
  }
}

}  // namespace

void PluginProcessBuffer(Plugin& p, uint32_t port) {
  if (p.host.record == nullptr) return;
  if (port < kFirstHostPortNumber || port >= kFirstHostPortNumber + kHostPortCount) return;
  // The current port is local to this call: the host may fill ports from
  // several threads at once.
  const uint32_t hostPort = port - kFirstHostPortNumber;
  const FxRecord& r = *p.host.record;
  uint32_t bufferStart = r.bufferStart;
  const uint32_t bufferBytes = r.bufferBytes;
  if (bufferStart == kControllerResetRequest) {
    QueueControllerReset(p, hostPort);
    return;
  }
  if (r.bufferPass != kFillPass) return;
  if (p.host.playbackTempoOffset != 0)
    bufferStart = static_cast<uint32_t>(static_cast<int64_t>(bufferStart) + p.host.playbackTempoOffset);
  const uint32_t windowEnd = bufferStart + bufferBytes / 8;

  const uint32_t mode = p.host.transportMode;
  const bool addEvents = mode == kModePlaying || mode == kModeRunning;
  LockGuard queue(p.locks.queue);
  PortQueue& q = p.queues.queue[hostPort];
  if (FillQueueLocked(p, hostPort, bufferStart, windowEnd, addEvents) && IsRegistered(q))
    QueueFinishFillLocked(q);
}

void PluginChangePosition(Plugin& p) {
  if (p.host.record == nullptr) return;
  // Read by the input callback without a lock.
  std::atomic_ref<uint32_t>(p.host.lastPosition).store(p.host.record->newPosition, std::memory_order_relaxed);
  switch (p.host.transportMode) {
    case kModeStopped:
      StoppedPositionReport(p);
      break;
    case kModePlaying:
      PunchChecks(p);
      FollowPlayback(p);
      PostToRedrawWorker(p, kMsgNowLine, static_cast<int32_t>(p.host.lastPosition));
      DeviceStep(p);
      break;
    case kModeRunningSilently:
      PunchChecks(p);
      FollowPlayback(p);
      PostToRedrawWorker(p, kMsgNowLine, static_cast<int32_t>(p.host.lastPosition));
      break;
    case kModeLive:
    case kModeNotPlaying:
      FollowPosition(p);
      break;
    default:
      break;
  }
}
