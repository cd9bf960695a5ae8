// The one seam between the portable core and the plug-in's windows. The
// windows live in the DLL only; they fill these pointers when they are
// created and clear them at teardown. A null pointer means there is no such
// window (native tests, or before start-up made it) and the call does
// nothing. What the windows show that the core needs (zoom, snap, marked
// range, visibility) is not asked through here: it is in `p.view`.
//
// The seam is split by the thread the core calls from:
// - `WindowNotices` run on the host's window thread, the thread of every
//   plug-in window: commands, menus, start-up and teardown.
// - `WorkerDraws` run on the other threads (the redraw worker, the view and
//   blink timers, the position thread, the input thread). The windows take
//   the display lock for what they draw there, and post to their own thread
//   whatever would touch a window's state or send a host service.
// Each half carries the context pointer its functions get back.
#pragma once

#include <cstdint>
#include <string>

struct Plugin;

enum TransportButton : int32_t { kButtonPlay = 0, kButtonStop = 1 };

struct WindowNotices {
  void* context = nullptr;

  // Showing, hiding and laying out the windows.
  void (*showPlugin)(void* context, Plugin& p) = nullptr;
  void (*hidePlugin)(void* context, Plugin& p, bool storeLayout) = nullptr;
  void (*enableWindows)(void* context, Plugin& p, bool enable) = nullptr;
  void (*handleHostFKey)(void* context, Plugin& p, uint32_t key, bool alt, bool store, bool force) = nullptr;
  // Stores the current layout into slot 13 when the main window is visible.
  void (*storeWorkingViewKey)(void* context, Plugin& p) = nullptr;
  void (*focusMultitrack)(void* context, Plugin& p) = nullptr;

  // Redraws after a change of the session, the tempo map or the transport.
  void (*repaintAll)(void* context, Plugin& p) = nullptr;
  void (*redrawMultitrack)(void* context, Plugin& p) = nullptr;
  void (*redrawNowLine)(void* context, Plugin& p) = nullptr;
  void (*lightTransportButton)(void* context, Plugin& p, TransportButton which) = nullptr;
  void (*clearPageTurn)(void* context, Plugin& p) = nullptr;
  void (*refreshTempoReadout)(void* context, Plugin& p) = nullptr;
  // After a tempo, meter or measure command: the controller read-out and the
  // note fields, and the click track (rebuilt when there is one).
  void (*refreshReadouts)(void* context, Plugin& p) = nullptr;
  void (*updateClickTrack)(void* context, Plugin& p) = nullptr;
  // Fits a track row's pitch window to its notes.
  void (*fitPitchWindow)(void* context, Plugin& p, int32_t track) = nullptr;
  // A short success text shown for 800 ms; the patch library's lists
  // refilled after a database update.
  void (*showBriefNotice)(void* context, Plugin& p, const char* text) = nullptr;
  // The message window: the caption (up to 127 characters) and the text (up
  // to 255) are copied, cut where longer; x = -1 places it beside the mouse.
  // milliseconds -1 keeps it until closeMessage, otherwise the call returns
  // when the time ran out or a message of kind closingMessage (-1: none)
  // arrived for it.
  void (*showMessage)(void* context, Plugin& p, const char* caption, const char* text, int32_t x, int32_t y,
                      int32_t widthPx, int32_t heightPx, int32_t milliseconds, int32_t closingMessage) = nullptr;
  void (*closeMessage)(void* context, Plugin& p) = nullptr;
  void (*rebuildLibrary)(void* context, Plugin& p) = nullptr;

  // Before any modal UI (message box, host prompt, file dialog): the
  // windows release the cursor clip and the mouse capture of a gesture.
  void (*beforeModalUi)(void* context, Plugin& p) = nullptr;
  // A running mouse gesture of the windows ends (session clear or load, hide).
  void (*cancelGestures)(void* context, Plugin& p) = nullptr;

  // Questions only a window can answer.
  // Keyboard state read by the start of play (marked-only unless Ctrl is held).
  bool (*ctrlKeyHeld)(void* context, const Plugin& p) = nullptr;
  // The record-arm popup for `input` (-1: none given); returns the chosen
  // input port, or -1 when dismissed.
  int32_t (*recordArmMenu)(void* context, Plugin& p, int32_t input) = nullptr;
  // The open dialog ("Open F-Key File") or the save dialog ("Save F-Key
  // File", with the overwrite question) at the view-key folder and name,
  // filter 6, extension ".fky"; false on cancel.
  bool (*askViewKeyPath)(void* context, Plugin& p, bool forSave, std::string& path) = nullptr;

  // Start-up and teardown steps of the windows and the skin.
  bool (*loadSkin)(void* context, Plugin& p) = nullptr;  // false: the skin failed to load
  void (*createCursorsFontsAndClasses)(void* context, Plugin& p) = nullptr;
  void (*createWindows)(void* context, Plugin& p) = nullptr;       // main, multitrack, patch library windows
  void (*applyStartupLayout)(void* context, Plugin& p) = nullptr;  // note colours, view-key slot 0, patch shown
  void (*destroyWindows)(void* context, Plugin& p) = nullptr;      // every plug-in window
  void (*releaseSkinCursorsFontsAndClasses)(void* context, Plugin& p) = nullptr;  // every class
};

struct WorkerDraws {
  void* context = nullptr;

  // Redraw worker (messages 1025, 1026, 1027); the now line also from the
  // position thread in modes 0, 6 and 10 and from the window thread.
  void (*moveNowLine)(void* context, Plugin& p, uint32_t position) = nullptr;
  void (*updateKeyLights)(void* context, Plugin& p, int32_t noteOrAll) = nullptr;
  void (*updateLevelMeters)(void* context, Plugin& p) = nullptr;
  // Drag outlines and controller readouts that follow the now position
  // (position thread).
  void (*followNowPosition)(void* context, Plugin& p, uint32_t position) = nullptr;
  // View timer (message 1024 to the multitrack window) and blink timer.
  void (*viewTimerTick)(void* context, Plugin& p) = nullptr;
  void (*toggleSoloIndicator)(void* context, Plugin& p) = nullptr;
  // Playback notices, with no lock held, on the window thread or (after a
  // device step) the position thread.
  void (*clearKeyLights)(void* context, Plugin& p) = nullptr;
  void (*redrawTrackRow)(void* context, Plugin& p, int32_t track) = nullptr;
  void (*showTrackPatch)(void* context, Plugin& p, int32_t track) = nullptr;
  void (*refreshControllerView)(void* context, Plugin& p) = nullptr;
  // The record button, from the position thread.
  void (*lightRecordButton)(void* context, Plugin& p, bool on) = nullptr;
  // Posts the merge of a pending take to the window thread, where
  // MergePendingTake runs. While null, the stop processing merges at once on
  // its own thread.
  void (*postMergeToWindowThread)(void* context, Plugin& p) = nullptr;
  // Step entry takes monitored input while its mode is active (input thread).
  void (*stepEntryInput)(void* context, Plugin& p, uint8_t status, uint8_t data1, uint8_t data2) = nullptr;
  // The notice of a run whose host port queues dropped messages, once at its
  // stop (the position thread; the windows show it in the message window).
  void (*queueDropNotice)(void* context, Plugin& p, const char* text) = nullptr;
};

struct WindowSeam {
  WindowNotices notices;
  WorkerDraws draws;
};

// Calls a notice or a draw when it is set: Notify(p, &WindowNotices::repaintAll).
template <typename P, typename Fn, typename... Args>
inline void Notify(P& p, Fn WindowNotices::*hook, Args&&... args) {
  WindowNotices& n = p.ui.notices;
  if (n.*hook != nullptr) (n.*hook)(n.context, p, static_cast<Args&&>(args)...);
}
template <typename P, typename Fn, typename... Args>
inline void Draw(P& p, Fn WorkerDraws::*hook, Args&&... args) {
  WorkerDraws& d = p.ui.draws;
  if (d.*hook != nullptr) (d.*hook)(d.context, p, static_cast<Args&&>(args)...);
}
// A question with the answer `otherwise` while no window answers it.
template <typename R, typename P, typename Fn, typename... Args>
inline R Ask(P& p, Fn WindowNotices::*hook, R otherwise, Args&&... args) {
  const WindowNotices& n = p.ui.notices;
  if (n.*hook == nullptr) return otherwise;
  return (n.*hook)(n.context, p, static_cast<Args&&>(args)...);
}
// Whether a draw is there (the stop path merges at once without one).
template <typename P, typename Fn>
inline bool HasDraw(const P& p, Fn WorkerDraws::*hook) {
  return p.ui.draws.*hook != nullptr;
}
