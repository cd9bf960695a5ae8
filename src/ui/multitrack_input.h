// The multitrack window's input as data: which key, press, double click or
// wheel turn gives which action in which mode, what a point of the window
// is, the track list and track popup menus, the label prompt's placement,
// and the locate, disable and copy-settings operations those actions run.
// The decisions are pure; the window layer carries them out (gestures that
// the note editor, controller view, panel and step entry own are handed on
// by name).
//
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/geometry.h"
#include "ui/menu_item.h"
#include "ui/multitrack_model.h"

struct Plugin;

// Virtual-key codes of the keys the window handles (the system's values).
enum MultitrackKeyCode : int32_t {
  kKeyBackspace = 0x08,
  kKeyTab = 0x09,
  kKeyEnter = 0x0D,
  kKeyAlt = 0x12,
  kKeyEscape = 0x1B,
  kKeySpace = 0x20,
  kKeyPageUp = 0x21,
  kKeyPageDown = 0x22,
  kKeyEnd = 0x23,
  kKeyHome = 0x24,
  kKeyLeft = 0x25,
  kKeyUp = 0x26,
  kKeyRight = 0x27,
  kKeyDown = 0x28,
  kKeyInsert = 0x2D,
  kKeyDelete = 0x2E,
  kKeyPad1 = 0x61,
  kKeyPad9 = 0x69,
  kKeyPadPlus = 0x6B,
  kKeyPadMinus = 0x6D,
};

// What the window is doing when the input arrives.
struct MultitrackModes {
  uint32_t transportMode = 0;
  bool selectMode = false;
  bool pencilMode = false;
  bool measureMapMode = false;
  bool stepMode = false;
  bool scrubbing = false;
  bool gestureRunning = false;  // a drag, band or scrub is in progress
  bool controllerView = false;
  bool anyTrackArmed = false;
  bool rangeMarked = false;
  bool popupOpen = false;
};

inline bool StoppedOrLive(const MultitrackModes& m) { return m.transportMode == 0 || m.transportMode == 6; }
inline bool TransportPlays(const MultitrackModes& m) { return !StoppedOrLive(m); }

enum class MtAction : int32_t {
  kNone = 0,
  // Transport.
  kTogglePlay,
  kArmPunch,  // value 1: TogglePlay afterwards
  kToggleLiveMode,
  kStop,
  kAltDown,   // HostService 403
  // Modes.
  kLeaveMeasureMap,
  kLeavePencilMode,
  kToggleGridLink,
  kToggleStepDrawing,
  kToggleSelectMode,
  // Locating.
  kLocateHome,
  kLocateToEnd,
  kLocateRangeStart,
  kLocateRangeEnd,
  kLocatePreviousNote,
  kLocateNextNote,
  kNudgeNowLeft,   // one pixel, threshold 100
  kNudgeNowRight,  // one pixel, threshold 0
  kPreviousTempoEntry,
  kNextTempoEntry,
  kPreviousMeasureStart,  // measure map: then centred and HostService 17
  kNextMeasureStart,
  kLocateToMouse,
  kCenterOnNow,
  kTap,
  // Range.
  kMarkStartAtNow,
  kMarkEndAtNow,
  kMarkToTrackEndFromNow,
  kMarkToTrackEndFromZero,
  kClearRange,
  kCopyRange,
  kRangeMoveKey,  // Alt+Backspace with a marked range
  // Rows.
  kPreviousRow,
  kNextRow,
  kPageUp,
  kPageDown,
  kFirstRow,
  kLastRow,
  kRowTaller,
  kRowShorter,
  kRowTallest,
  kRowShortest,
  kMoveCurrentRowUp,    // wheel with Alt
  kMoveCurrentRowDown,
  // Zoom and pitch window.
  kZoomIn,
  kZoomOut,
  kZoomAllIn,
  kZoomAllOut,
  kZoomTo,  // value: samples per pixel
  kZoomMenu,
  kPitchUp,    // value 1: Shift (narrower)
  kPitchDown,  // value 1: Shift (wider)
  kFitPitchWindow,
  // Handed on.
  kMenuCommand,      // value: command id (ui/commands.h)
  kNoteEditor,       // the note editor's key or press (value: key for keys)
  kControllerView,   // Ctrl+Tab and controller-view presses
  kPanel,            // the control panel's press
  kPanelRight,       // the control panel's right press
  kRowButton,        // record arm, mute, solo (value: MtArea)
  kTrackSelectDrag,  // number box, plain or Alt
  kPanelAltCtrl,     // number box with Alt+Ctrl
  kClearTrackSelection,
  kRecordArmMenu,
  // Header and rows.
  kResetRowOrder,      // Ctrl on a number box: current, then rows 0..127
  kStartRowReorder,    // Shift on a number box
  kLabelPrompt,        // value 1: continue with the next rows (Ctrl)
  kTrackPopupMenu,
  kFollowRowWhilePlaying,  // the row under the mouse current, held in the rows
  kScrollRowsUp,           // within 8 pixels of the edge while playing
  kScrollRowsDown,
  kStripPress,             // hold in the strip, LocateToMouse, range drag may follow
  kStripEdgeScroll,
  kWaitForRightRelease,    // up to 200 ms: quick click or hold
  kNewPress,               // a double click handled as a new press
};

struct MtDecision {
  MtAction action = MtAction::kNone;
  int32_t value = 0;
};

// ---------------------------------------------------------------------------
// Keys.

struct MultitrackKey {
  int32_t key = 0;  // virtual-key code; letters as upper-case characters
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// A key-down (Alt combinations arrive as system keys: pass alt).
MtDecision DecideKey(const MultitrackKey& key, const MultitrackModes& modes);
// A character ("=" centres on the now position).
MtDecision DecideCharacter(char32_t ch, const MultitrackModes& modes);

// ---------------------------------------------------------------------------
// Points of the window.

enum class MtArea : int32_t {
  kNone = 0,
  kPanel,
  kNumberBox,
  kNameBox,
  kLocateBox,
  kRecordArm,
  kMute,
  kSolo,
  kHeaderOther,  // in a row's header, outside its boxes
  kZoomInButton,
  kZoomOutButton,
  kPitchUpButton,
  kPitchDownButton,
  kHomeButton,
  kStripHeaderOther,  // the time strip below the header column, outside its buttons
  kStrip,             // the time strip right of the header column
  kNoteArea,
};

struct MtHit {
  MtArea area = MtArea::kNone;
  int32_t screenRow = -1;  // for rows
  int32_t row = -1;        // firstRow + screenRow
};

MtHit HitTestMultitrack(Point pt, const MultitrackLayout& layout, int32_t firstRow);
inline bool InRows(const MtHit& h) {
  return h.area >= MtArea::kNumberBox && h.area <= MtArea::kHeaderOther ? true : h.area == MtArea::kNoteArea;
}
inline bool InStrip(const MtHit& h) { return h.area >= MtArea::kZoomInButton && h.area <= MtArea::kStrip; }

struct PressModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// A left press. `makeCurrent` names the row that becomes current first (-1:
// none); `activate` when the window becomes the active plug-in window.
struct LeftPressDecision {
  bool activate = false;
  int32_t makeCurrent = -1;
  MtDecision then;
};
LeftPressDecision DecideLeftPress(const MtHit& hit, PressModifiers mods, const MultitrackModes& modes,
                                  bool windowWasActive, bool rowIsClickTrack, Point pt,
                                  const MultitrackLayout& layout, uint32_t viewStart);

// A right (or middle) press.
MtDecision DecideRightPress(const MtHit& hit, const MultitrackModes& modes, bool onPlayButton, bool dragging);
// A quick right click in the rows (released within 200 ms).
struct RightClickDecision {
  int32_t makeCurrent = -1;
  MtDecision then;
};
RightClickDecision DecideRightQuickClick(const MtHit& hit, const MultitrackModes& modes);

// A double click; `firstStartedGesture` when the pair's first click started
// a header box, edge scroll or measure-map jump, `firstOnlyActivated` when
// it only activated the window or changed the current row.
MtDecision DecideDoubleClick(const MtHit& hit, const MultitrackModes& modes, bool firstStartedGesture,
                             bool firstOnlyActivated);

// The wheel: delta > 0 turns away from the user.
MtDecision DecideWheel(const MtHit& hit, int32_t delta, PressModifiers mods, bool dragging);

// ---------------------------------------------------------------------------
// Menus.

// 128 items in row order, "[Track %.02u]" (store track + 1) and " - name"
// when named; a new column every 32; the current row checked; id row + 1.
MenuList TrackListMenu(const TrackStore& store);

// What the track popup shows for track t.
struct TrackPopupFacts {
  int32_t port = -1;
  std::string portLabel;
  int32_t channel = -1;
  int32_t bank = -1;
  bool zeroBankFormat = false;
  int32_t programShown = -1;  // by the device's offset format, -1 none
  std::string instrument;
  bool disabled = false;
  bool stopped = true;
  bool clickTrackExists = false;
  bool isClickTrack = false;
  bool portIsVirtual = false;
};
enum TrackPopupId : int32_t {
  kPopupPort = 4200,
  kPopupChannel = 4202,
  kPopupBank = 4204,
  kPopupProgram = 4206,
  kPopupCopySettings = 4208,
  kPopupCopySettingsNoLabel = 4210,
  kPopupClickCreate = 4212,
  kPopupClickExtend = 4214,
  kPopupClickClear = 4216,
  kPopupClickSave = 4218,
  kPopupOpenSynth = 4220,
  kPopupDisableTrack = 4222,
};
MenuList TrackPopupMenu(const TrackPopupFacts& facts);

// ---------------------------------------------------------------------------
// The label prompt.

inline constexpr int32_t kLabelPromptWidthPx = 400;
inline constexpr int32_t kLabelPromptHeightPx = 80;
inline constexpr int32_t kTrackLabelMaxChars = 63;
// 400 x 80 at (header's right + 10, row top + 40) in screen coordinates,
// moved up so that it ends on the screen.
Rect LabelPromptRect(int32_t headerRightScreenX, int32_t rowTopScreenY, const Rect& screen);
std::string LabelPromptCaption(int32_t track);
// Asks the host for the track's label (HostService 40); on confirmation
// stores it (undo point, HostService 23) and returns true.
bool PromptTrackLabel(Plugin& p, int32_t track, const Rect& screenRect);

// ---------------------------------------------------------------------------
// Operations the actions run.

// nowPosition := position; HostService 17, or 52 with the threshold when
// the grid link is on.
void Locate(Plugin& p, uint32_t position, int32_t threshold);
// Plain locates (HostService 17 whatever the snap). Return false when
// nothing was to be done.
bool LocateHome(Plugin& p, uint32_t homeLocateMode);
bool LocateToEnd(Plugin& p);
bool LocateRangeStart(Plugin& p);
bool LocateRangeEnd(Plugin& p);
bool LocateNextNote(Plugin& p);
bool LocatePreviousNote(Plugin& p);
// One pixel left (not below 0: the locate is sent with the unchanged
// position) or right.
void NudgeNow(Plugin& p, bool right);

// Flips track t's disabled flag; with Ctrl every track, with t marked every
// marked track, gets the opposite of t's previous state. Only while stopped.
// Returns the number of tracks changed (undo point and HostService 23 when
// any).
int32_t ToggleDisableTrack(Plugin& p, int32_t track, bool ctrl);
// Every marked track other than t gets t's channel and port, bank and
// program -1, and with withLabel t's name. Returns the number changed.
int32_t CopySettingsToMarked(Plugin& p, int32_t track, bool withLabel);
// Row reorder: moves the entry, makes `to` current and clears the marked
// range and the selection row (they name rows).
bool ReorderRow(Plugin& p, int32_t from, int32_t to);

// ---------------------------------------------------------------------------
// Carrying out an action.

struct MultitrackActionContext {
  MultitrackLayout layout;
  int32_t smallestRowPx = 60;
  int32_t largestRowPx = 570;
  Point mouse{};            // client coordinates of the input
  bool shift = false;
  bool pencilMode = false;
  CurrentRowSteps steps;    // what making a row current also does
};

struct ActionResult {
  bool handled = false;      // false: the window (or a later part) handles it
  ViewRedraw redraw;
  bool rowHeightChanged = false;  // refit the window (RefitClientHeight) and lay out again
};

// Runs what can be run on the plug-in's state and the host: transport,
// locates, range marks and copies, rows and row heights, zoom, the pitch
// window, centring and the menu commands of keys. Popups, prompts and the
// gestures of other parts come back unhandled.
ActionResult RunMultitrackAction(Plugin& p, MultitrackState& state, const MtDecision& d,
                                 const MultitrackActionContext& c);
