// The patch library's portable logic: the list rows under the device and
// group filters, the bin, the texts of the window (rows, current-track line,
// header, title), the hit test of its bar, and the track patch decisions
// (the free port/channel search, what a track gets when a patch is put on
// it, the instrument name, the bank and program sent, the bank and program
// prompts).
//
// Everything here works on plain tables passed in and changes only what it
// is given; the window code does the showing and the sending. All functions
// run on the window thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/seq_event.h"
#include "model/track_store.h"
#include "patches/patches_state.h"
#include "ui/geometry.h"

inline constexpr uint32_t kBinMaxEntries = 63;
inline constexpr int32_t kGroupFilterBin = -1;
inline constexpr int32_t kFilterAll = 0;
inline constexpr int32_t kUnchangedSetting = -2;

inline constexpr const char* kNoSelectionText = "No Currently Selected Item(s)!";
inline constexpr const char* kBinFullText = "Maximum Entry Limit Reached!";
inline constexpr const char* kNoFreePairText =
    "This Patch Device Is Currently Not Assigned To A Port\nOr Has No More Available Channels";
inline constexpr const char* kPatchColumnHeaderText = "Bnk     Prg    Device: Patch";
inline constexpr const char* kNoTrackPatchText = "- - - - -   - - -     - - -";

// The patch list as the library sees it (the track store's patches, without
// the end record).
struct PatchList {
  const PatchRecord* items = nullptr;
  uint32_t count = 0;
};

// --- list rows ---------------------------------------------------------------

// The row map for the filters: with the bin shown (group filter -1) the bin's
// entries in order, otherwise every patch in order that passes the device
// filter (0 = all, n = device n - 1) and the group filter (0 = all, n = group
// n - 1 among the patch's groups, read up to the first unused slot). Bin
// entries past the patch count are skipped.
void FillPatchRows(const PatchList& list, const std::vector<uint32_t>& bin, int32_t deviceFilter,
                   int32_t groupFilter, std::vector<uint32_t>& rows);

// "%05u  %03u   %s: %s": bank, shown program, device name, patch name.
std::string PatchRowText(const PatchesState& s, const PatchRecord& patch);

// "Patch Library - %u".
std::string PatchLibraryTitle(uint32_t rowCount);

// "<device or All Devices>: <All Patches, Bin or the group name>".
std::string PatchLibraryHeader(const PatchesState& s, int32_t deviceFilter, int32_t groupFilter);

// The one-row line above the list for a track (see kNoTrackPatchText).
std::string TrackPatchLine(const PatchesState& s, const TrackSettings& t, int32_t track);

// --- bin -------------------------------------------------------------------

enum class BinResult : int32_t {
  kDone = 0,
  kNoSelection,  // no row selected: kNoSelectionText
  kFull,         // 63 entries already: kBinFullText
  kNothing,      // nothing to do (empty bin, row out of range)
};

// Appends the patch that row `row` (-1 = none) shows.
BinResult AddRowToBin(std::vector<uint32_t>& bin, const std::vector<uint32_t>& rows, int32_t row);
// With the bin shown, removes the entry that row `row` shows; later entries
// move up.
BinResult RemoveRowFromBin(std::vector<uint32_t>& bin, int32_t row);

// --- bar --------------------------------------------------------------------

enum class PatchBarHit : int32_t { kNone = 0, kDeviceMenu, kGroupMenu, kBinMenu };
// Which header control of the bar a point (relative to the bar) reaches.
PatchBarHit HitPatchBar(Point pt);
// True when a point (relative to the group window's bar) reaches its button.
bool HitPatchGroupBar(Point pt);

// --- track patches ----------------------------------------------------------

// The device that the instrument setup gives a port and channel, or -1 (also
// for a port or channel out of range or a device past the device table).
int32_t SetupDevice(const PatchesState& s, int32_t port, int32_t channel);

// The first (port, channel), ports 0..23 then channels 0..15, that the setup
// gives `device` and that no track uses. False when there is none.
bool FindFreePatchPair(const PatchesState& s, const TrackSettings& t, uint32_t device, int32_t& port,
                       int32_t& channel);

// "%s: %s" of the first patch of the device at (port, channel) with the bank
// (unset = 0) and program, or "" when there is none.
std::string TrackInstrumentName(const PatchesState& s, const PatchList& list, int32_t port, int32_t channel,
                                int32_t bank, int32_t program);

enum class PatchAssignKind : int32_t {
  kNoSelection = 0,  // kNoSelectionText
  kNothing,          // patch index past the list
  kAlreadyOn,        // the track already has this patch on a fitting pair
  kNoFreePair,       // kNoFreePairText
  kAssign,
};

// What putting a patch on a track does.
struct PatchAssignment {
  PatchAssignKind kind = PatchAssignKind::kNothing;
  int32_t port = -1;
  int32_t channel = -1;
  int32_t bank = -1;
  int32_t program = -1;
  std::string instrumentName;  // kAssign: "device: patch"
  bool renameTrack = false;    // the track name becomes the patch name
  bool applyNow = false;       // kAssign: set at once (else a pending change for playback)
};

// `patch` = the selected row's patch index, or -1 with no row selected.
// `shift` = Shift held; `clickTrack` = the track is the click track;
// `transportMode` = the current mode (0 stopped, 6 live and 10 apply at once).
PatchAssignment PlanPatchAssignment(const PatchesState& s, const PatchList& list, const TrackSettings& t,
                                    int32_t track, int32_t patch, bool shift, bool clickTrack,
                                    int32_t transportMode);

// The bank and program a track stands for: its own when it has both, else
// those of the first other track on its port and channel that has both.
// False when the track has no port or channel or no such values exist.
bool EffectiveTrackPatch(const TrackSettings& t, int32_t track, int32_t& bank, int32_t& program,
                         int32_t& fromTrack);

// The patch index of a track's patch (FindTrackPatch), or -1.
int32_t FindTrackPatchIndex(const PatchesState& s, const PatchList& list, const TrackSettings& t, int32_t track);

// The messages that send a track's patch: bank as controllers 0 and 32 in
// the device's format, then the program change. Every other track on the
// same port and channel loses its bank and program. Returns the number of
// three-byte messages written to `out` (status, data1, data2; a program
// change has data2 0). Nothing without a port and channel.
uint32_t TrackPatchMessages(const PatchesState& s, TrackSettings& t, int32_t track, uint8_t out[3][3]);

// "Chan %02u", with " <>" when a track (this one included) uses the channel
// on the track's port; `channel` 0..15.
std::string ChannelMenuLabel(const TrackSettings& t, int32_t track, int32_t channel);

// The bank and program prompts. An empty answer clears both (returns true
// with bank = program = -1).
struct PatchEntry {
  int32_t bank = -1;
  int32_t program = -1;
};
// A bank answer: digits, limited to 16383; the program stays. False for text
// that is not a number.
bool ParseBankEntry(const std::string& text, int32_t program, PatchEntry& out);
// A program answer n: n - offset (n = 0 counts as 1 with a plus-one offset),
// at most 127; the bank becomes the track's, or 0.
bool ParseProgramEntry(const std::string& text, bool plusOne, int32_t bank, PatchEntry& out);

// --- applying port, channel, bank and program --------------------------------

// Which tracks ApplyTrackPatch changes, and how.
enum class PatchApplyMode : int32_t {
  kNow = 0,  // set at once on every track in `tracks`
  kPending,  // playing: a pending change for the track alone
};
struct PatchApplyTargets {
  PatchApplyMode mode = PatchApplyMode::kNow;
  std::vector<int32_t> tracks;  // in index order
};
// Stopped: Ctrl = all 128 tracks, else every marked track when this one is
// marked, else this one. Live mode: this one. Otherwise: pending for this one.
PatchApplyTargets ApplyTrackPatchTargets(const TrackSettings& t, int32_t track, bool ctrl, int32_t transportMode);

// The values a track ends with: each of port, channel, bank and program as
// given, or the track's own where the argument is kUnchangedSetting (-2).
PatchEntry CompleteTrackPatch(const TrackSettings& t, int32_t track, int32_t& port, int32_t& channel, int32_t bank,
                              int32_t program);
