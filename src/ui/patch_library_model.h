// The patch library's operations on the plug-in state, and the menus and
// texts of the patch library, the patch group window and the instrument
// patch setup window, as data. The decisions on plain tables are in
// patches/patch_library.h; this file applies them to a `Plugin`: it puts a
// patch on a track (through the playback part's patch request, which sends
// at once while the transport is not playing and leaves a pending change
// while it plays), names instruments, asks the host for bank and program,
// assigns groups, and keeps the instrument setup's working copy.
//
// Window thread only, holding no lock (the sends take the output lock).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_prompt.h"
#include "patches/patch_library.h"
#include "ui/menu_item.h"

struct Plugin;
struct TrackPopupFacts;

// The patch list of the store, without its end record.
PatchList LibraryPatchList(const Plugin& p);

// --- menus of the library ----------------------------------------------------

// Ids of the library's menus: devices and groups count from these (the
// device filter n or the group filter n is id base + n).
inline constexpr int32_t kDeviceMenuBase = 1000;
inline constexpr int32_t kGroupMenuBase = 2000;
inline constexpr int32_t kGroupMenuAssign = 1;
enum BinMenuId : int32_t {
  kBinMenuLock = 1,
  kBinMenuAdd,
  kBinMenuRemove,
  kBinMenuClear,
  kBinMenuDisplay,
};

// "All Devices" (checked at filter 0), a separator, every device (the
// current one checked), a new column every 32 devices.
MenuList DeviceFilterMenu(const PatchesState& s, int32_t deviceFilter);
// "Assign Groups", a separator, "All Patches" (checked at 0), a separator,
// every group (the current one checked), a new column every 20 groups.
MenuList GroupFilterMenu(const PatchesState& s, int32_t groupFilter);
// The bin menu for the lock and the filter shown.
MenuList BinMenu(bool binLocked, int32_t groupFilter);

// The bin entry (index into `bin`) that row `row` of the bin shown stands
// for: rows skip entries past the patch list and entries of other devices
// under the device filter, so the two differ. -1 for no such row.
int32_t BinIndexOfRow(const PatchList& list, const std::vector<uint32_t>& bin, int32_t deviceFilter, int32_t row);

// --- track patch operations -------------------------------------------------

// The label of output port `port` (0-23) as its menus show it: the port's
// label, or "Port Out %02u " when it has none.
std::string OutputPortLabel(const Plugin& p, int32_t port);
// The track menu's patch items for `track` (its port, bank and program are
// already in `f`): the port label as the port menu shows it, the ZERO bank
// format and the program in the offset format of the device the instrument
// setup puts on the track's port and channel.
void FillTrackPatchFacts(const Plugin& p, int32_t track, TrackPopupFacts& f);
// "Port %02u: %s" for ports 1 to 24, unassigned ports greyed, `checked`
// (0-23, -1 none) checked; ids 1-24 are the port + 1.
MenuList OutputPortMenu(const Plugin& p, int32_t checked);
// "None" (id 100, checked when the track has no channel), a separator, then
// "Chan %02u" (ids 1-16), " <>" on channels used on the track's port, the
// current one checked.
inline constexpr int32_t kChannelMenuNone = 100;
MenuList TrackChannelMenu(const Plugin& p, int32_t track);

// `AssignPatchToTrack`: puts the patch at index `patch` (-1: no row
// selected) on the track. Messages are shown as warnings. Returns what it
// did.
PatchAssignKind AssignPatchToTrack(Plugin& p, int32_t track, int32_t patch, bool shift);

// `NameTrackInstrument`: the track's instrument name for the values given.
void NameTrackInstrument(Plugin& p, int32_t track, int32_t port, int32_t channel, int32_t bank, int32_t program);

// `ApplyTrackPatch`: each argument kUnchangedSetting (-2) keeps the track's
// own. Stopped: Ctrl = every track, else the marked tracks when this one is
// marked, else this one; live mode: this one; playing: a pending change for
// this one (the instrument name is set at once). Each track affected gets
// its instrument name and sends its patch.
void ApplyTrackPatch(Plugin& p, int32_t track, int32_t port, int32_t channel, int32_t bank, int32_t program,
                     bool ctrl);

// The choices of the port and channel menus (ids as the menus give them;
// anything else does nothing). Both set the session-present flag.
void ChooseTrackPort(Plugin& p, int32_t track, int32_t id, bool ctrl);
void ChooseTrackChannel(Plugin& p, int32_t track, int32_t id, bool ctrl);

// `EnterBank` and `EnterProgram`: the host's prompt at `place`, then
// ApplyTrackPatch. False when the prompt was cancelled or the answer was not
// a number.
bool EnterBank(Plugin& p, int32_t track, const PromptPlace& place, bool ctrl);
bool EnterProgram(Plugin& p, int32_t track, const PromptPlace& place, bool ctrl);

// `FindTrackPatch` in the library's rows: the row that shows the track's
// patch. When no row shows it, both filters go back to 0 (all), `rows` is
// rebuilt and searched again. -1 when the track has no patch of the list.
int32_t FindTrackPatchRow(const Plugin& p, int32_t track, int32_t& deviceFilter, int32_t& groupFilter,
                          std::vector<uint32_t>& rows);

// --- groups ------------------------------------------------------------------

inline constexpr uint32_t kGroupSelectionMax = 8;
inline constexpr uint32_t kGroupSelectionWarnAbove = 64;
inline constexpr const char* kEightSelectionsText = "Only 8 Selections Allowed!";
inline constexpr const char* kSelectionLimitText =
    "Maximum Selection Limit Exceeded!\nOnly The First 64 Items Will Be Used.";

enum class GroupAssignResult : int32_t { kDone = 0, kNoGroups, kNoPatch, kSaveFailed };
// `AssignGroups`: the patch's group slots become the first eight of the
// selected group indices in ascending order (the rest unused), then the
// database is saved. Warnings as the window shows them.
GroupAssignResult AssignGroups(Plugin& p, int32_t patch, std::vector<int32_t> selected);
// The groups the patch is in (the marks of the group list).
std::vector<int32_t> PatchGroups(const Plugin& p, int32_t patch);

// --- instrument patch setup ---------------------------------------------------

inline constexpr const char* kInstrumentSetupCaption = "Midi Instrument Patch Setup";
inline constexpr int32_t kInstrumentPortButtonTopPx = 40;   // below the title strip
inline constexpr int32_t kInstrumentChannelTopPx = 88;
inline constexpr int32_t kInstrumentChannelPitchPx = 32;
inline constexpr int32_t kInstrumentBottomMarginPx = 10;
inline constexpr int32_t kInstrumentMenuNone = 1;     // ids of the device menu: none,
inline constexpr int32_t kInstrumentMenuDevice0 = 2;  // then device d at 2 + d

struct InstrumentSetupCopy {
  int32_t table[kSetupPortCount][kSetupChannelCount];
  int32_t shownPort = 0;
};
// The working copy of the table, showing port 1.
void CaptureInstrumentSetup(const PatchesState& s, InstrumentSetupCopy& copy);
// OK: the copy over the table.
void CommitInstrumentSetup(const InstrumentSetupCopy& copy, PatchesState& s);
// A device menu choice for channel `channel` (0-15) of the shown port; with
// `allChannels` (Ctrl) every channel of the port.
void ChooseInstrumentDevice(InstrumentSetupCopy& copy, int32_t channel, int32_t id, bool allChannels);
// Clear: no device on every channel of the shown port.
void ClearInstrumentPort(InstrumentSetupCopy& copy);
// "None", then every device, a new column every 32 entries.
MenuList InstrumentDeviceMenu(const PatchesState& s);
// "Port %02u: %s" of the shown port.
std::string InstrumentPortText(const Plugin& p, int32_t port);
// "Chan %02u: %s" with the device name, or "Chan %02u: No Assignment".
std::string InstrumentChannelText(const PatchesState& s, const InstrumentSetupCopy& copy, int32_t channel);

// Where the window goes and how its channel buttons are spaced: at the mouse
// + 4, moved left and up to stay 4 pixels inside the screen and never above
// its top; on a screen too low for 16 buttons 32 pixels apart the spacing
// shrinks to fit. `frameWidthPx`/`frameHeightPx` are the window's frame on
// both sides together.
struct InstrumentSetupPlacement {
  int32_t left = 0;
  int32_t top = 0;
  int32_t widthPx = 0;   // outer size
  int32_t heightPx = 0;
  int32_t channelPitchPx = kInstrumentChannelPitchPx;
};
InstrumentSetupPlacement PlaceInstrumentSetup(int32_t mouseX, int32_t mouseY, int32_t screenWidthPx,
                                              int32_t screenHeightPx, int32_t clientWidthPx, int32_t titleHeightPx,
                                              int32_t frameWidthPx, int32_t frameHeightPx);
// The client rectangle (relative to the client's top-left) of the port
// button (index -1) or channel button `index`, for a button face of
// `buttonWidthPx` centred in `clientWidthPx`.
Rect InstrumentButtonRect(int32_t index, int32_t clientWidthPx, int32_t buttonWidthPx, int32_t titleHeightPx,
                          int32_t channelPitchPx);
// The button (-1 port, 0-15 channel) at a client point, or -2 for none.
inline constexpr int32_t kNoInstrumentButton = -2;
int32_t HitInstrumentButton(Point pt, int32_t clientWidthPx, int32_t buttonWidthPx, int32_t titleHeightPx,
                            int32_t channelPitchPx);

// --- placement of the small setup windows -----------------------------------

// A window of the outer size given at the mouse + 4, moved back onto the
// screen (never above or left of it).
Point PlaceAtMouse(int32_t mouseX, int32_t mouseY, int32_t widthPx, int32_t heightPx, int32_t screenWidthPx,
                   int32_t screenHeightPx);
