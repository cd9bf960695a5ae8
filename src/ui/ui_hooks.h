// What the portable core asks of the plug-in's windows. The windows live in
// the DLL only; they fill these pointers when they are created. A null
// pointer means there is no such window (native tests, or before start-up
// created it), and the call does nothing.
#pragma once

#include <cstdint>

struct Plugin;

enum TransportButton : int32_t { kButtonPlay = 0, kButtonStop = 1 };

struct UiHooks {
  void (*showPlugin)(Plugin& p) = nullptr;
  void (*hidePlugin)(Plugin& p, bool storeLayout) = nullptr;
  void (*repaintAll)(Plugin& p) = nullptr;
  void (*redrawMultitrack)(Plugin& p) = nullptr;
  void (*redrawNowLine)(Plugin& p) = nullptr;
  void (*moveNowLine)(Plugin& p, uint32_t position) = nullptr;
  void (*lightTransportButton)(Plugin& p, TransportButton which) = nullptr;
  void (*clearPageTurn)(Plugin& p) = nullptr;
  void (*enableWindows)(Plugin& p, bool enable) = nullptr;
  void (*handleHostFKey)(Plugin& p, uint32_t key, bool alt, bool store, bool force) = nullptr;
  void (*refreshTempoReadout)(Plugin& p) = nullptr;
  // Multitrack zoom in samples per pixel and the grid-snap state, read by the
  // stop path of FxChangePosition; 0 / false without a window.
  uint32_t (*zoomSamplesPerPixel)(const Plugin& p) = nullptr;
  bool (*gridSnapOn)(const Plugin& p) = nullptr;
  // Drag outlines and controller readouts that follow the now position.
  void (*followNowPosition)(Plugin& p, uint32_t position) = nullptr;
  // Whether the main window is shown (kept in the host's preset block).
  bool (*mainWindowVisible)(const Plugin& p) = nullptr;
  // After a tempo, meter or measure command: the controller read-out and the
  // note fields, and the click track (rebuilt when there is one).
  void (*refreshReadouts)(Plugin& p) = nullptr;
  void (*updateClickTrack)(Plugin& p) = nullptr;

  // Worker-thread work, called on the redraw worker (moveNowLine as well, for
  // the position reports of modes 1 and 11) and on the view and blink timer
  // threads; the windows take the display lock.
  void (*updateKeyLights)(Plugin& p, int32_t noteOrAll) = nullptr;  // message 1026
  void (*updateLevelMeters)(Plugin& p) = nullptr;                   // message 1027
  void (*viewTimerTick)(Plugin& p) = nullptr;                       // message 1024 to the multitrack window
  void (*toggleSoloIndicator)(Plugin& p) = nullptr;
  // Playback notices, called with no lock held, on the window thread or (after
  // a device step) the position thread: a window posts to itself there.
  void (*clearKeyLights)(Plugin& p) = nullptr;
  void (*redrawTrackRow)(Plugin& p, int32_t track) = nullptr;
  void (*showTrackPatch)(Plugin& p, int32_t track) = nullptr;
  void (*refreshControllerView)(Plugin& p) = nullptr;
  // The notice at the end of a run whose host port queues dropped messages.
  void (*queueDropNotice)(Plugin& p, const char* text) = nullptr;
  // Keyboard state read by the start of play (marked-only unless Ctrl is held).
  bool (*ctrlKeyHeld)(const Plugin& p) = nullptr;

  // Start-up and teardown steps of the windows and the skin; null until the
  // DLL's window layer fills them before FxInit.
  bool (*loadSkin)(Plugin& p) = nullptr;  // false: the skin failed to load
  void (*createCursorsFontsAndClasses)(Plugin& p) = nullptr;
  void (*createWindows)(Plugin& p) = nullptr;      // main, multitrack, patch library windows
  void (*applyStartupLayout)(Plugin& p) = nullptr; // note colours, view-key slot 0, patch shown
  void (*destroyWindows)(Plugin& p) = nullptr;
  void (*releaseSkinCursorsFontsAndClasses)(Plugin& p) = nullptr;  // all five classes
};

// Calls a hook when it is set.
template <typename Fn, typename... Args>
inline void CallUi(Fn hook, Args&&... args) {
  if (hook != nullptr) hook(static_cast<Args&&>(args)...);
}
