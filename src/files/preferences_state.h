// The settings the plug-in keeps for the preferences and view-key files: the
// values no other state holds and the view-key table with its layout. Part of
// the plug-in state; the files' formats are in preferences.h and view_keys.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct Plugin;

inline constexpr uint32_t kDialogFolderSize = 512;
inline constexpr uint32_t kSkinPathSize = 260;
inline constexpr int32_t kAllChannels = -1;
inline constexpr int8_t kDefaultVelocityRandomMin = -10;
inline constexpr int8_t kDefaultVelocityRandomMax = 10;
inline constexpr int8_t kDefaultHumanizeMin = -12;
inline constexpr int8_t kDefaultHumanizeMax = 12;

inline constexpr int kViewKeySlotCount = 14;
inline constexpr int kWorkingViewKeySlot = 13;

// The fields of one slot, in file order.
enum ViewKeyField : int32_t {
  kVkFocusWindow = 0,  // 0 main, 1 multitrack, 2 patch library
  kVkMainMaximized,    // kViewKeyMaximized when maximised
  kVkMainX,
  kVkMainY,
  kVkMainWidth,
  kVkMainHeight,
  kVkMultiTrackShown,  // kViewKeyShown when visible
  kVkMultiTrackX,
  kVkMultiTrackY,
  kVkMultiTrackWidth,
  kVkMultiTrackHeight,
  kVkTrackRowHeight,
  kVkPatchLibraryShown,
  kVkPatchLibraryX,
  kVkPatchLibraryY,
  kVkPatchLibraryWidth,
  kVkPatchLibraryHeight,
  kViewKeyFieldCount,
};

inline constexpr int32_t kViewKeyShown = 5;
inline constexpr int32_t kViewKeyMaximized = 16777216;

struct ViewKeyTable {
  int32_t values[kViewKeyFieldCount][kViewKeySlotCount];  // [field][slot]
};
static_assert(sizeof(ViewKeyTable) == 952);

// What the built-in layout and the checks of a read table depend on: the
// screen and the windows' sizes from the skin. Start-up fills it from the
// system metrics and the skin before the view keys are loaded; until then
// the values below stand (screen 0 = unknown, no screen clamps).
struct ViewKeyLayout {
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  int32_t mainLaidOutHeight = 120;        // skin height + two dialog frames + menu
  int32_t multiTrackLaidOutHeight = 480;  // the multitrack window's height for its skin
  int32_t trackRowHeight = 40;            // the current track-row height
  int32_t minTrackRowHeight = 40;         // the track-row bitmap's height
  int32_t maxTrackRowHeight = 570;
  int32_t mainMinWidth = 200;
  int32_t mainMinHeight = 60;
  int32_t multiTrackMinWidth = 300;
  int32_t multiTrackMinHeight = 120;
  int32_t patchLibraryBaseWidth = 260;  // also its minimum tracking width
  int32_t patchLibraryBaseHeight = 200; // also its minimum tracking height
};

// The settings the input thread and the input callback read while the window
// thread may change them (preferences, menu commands). Each stands alone, so
// they are read and written relaxed.
struct InputSettings {
  std::atomic<int32_t> midiMonitoring{0};
  std::atomic<int32_t> monitoringInput{0};  // input port 0-23
  std::atomic<int32_t> recordLatency{0};    // samples added to recorded positions
  std::atomic<int32_t> channelFilter{kAllChannels};
};

// The settings the preferences file carries that no other state holds, and
// the view-key table with its remembered folder and name.
struct PreferencesState {
  char dialogFolder[kDialogFolderSize] = {};  // folder of the MIDI file dialogs
  char skinPath[kSkinPathSize] = {};          // empty: the default skin library
  int32_t autoSolo = 0;                       // "Auto Solo/Audio Mute"
  int32_t noteColorMode = 0;                  // 0-13
  int32_t scaleType = 0;                      // 0 Major, 1 Minor
  int32_t linkFKeys = 0;                      // "Link To Qel F-Keys"
  int32_t linkAltFKeys = 0;                   // "Link To Qel Alt-F-Keys"
  // Recording settings transferred with the file, read by the input thread.
  InputSettings input;
  // Editing settings transferred with the file.
  int8_t velocityRandomMin = kDefaultVelocityRandomMin;
  int8_t velocityRandomMax = kDefaultVelocityRandomMax;
  int8_t humanizeMin = kDefaultHumanizeMin;
  int8_t humanizeMax = kDefaultHumanizeMax;

  ViewKeyTable viewKeys{};
  ViewKeyLayout viewKeyLayout;
  std::string viewKeyFolder;  // empty: the configuration folder
  std::string viewKeyName;
};
