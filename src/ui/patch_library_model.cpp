/*
 * Turns choices from menus, prompts and library rows into changes of track settings, patch records
 * and the instrument table. The menu builders encode ports, channels and devices as ids, and the
 * matching Choose functions turn those ids back into zero-based values. Port, channel, bank and
 * program choices meet in ApplyTrackPatch, which names the instrument, requests the patch change
 * and asks for the redraw, while a library row goes through AssignPatchToTrack. Instrument setup
 * edits touch only a working copy between CaptureInstrumentSetup and CommitInstrumentSetup. The
 * placement and hit-test functions at the end work on plain pixel numbers and share no state.
 */
#include "ui/patch_library_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/playback.h"
#include "host/edit_commands.h"
#include "host/host_services.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "patches/patch_database.h"
#include "ui/multitrack_input.h"

namespace {

// Shared by the device filter menu, the output port menu and the instrument device menu, so a
// change here reflows all three.
constexpr uint32_t kDeviceMenuColumn = 32;
constexpr uint32_t kGroupMenuColumn = 20;
constexpr int32_t kPromptWidthPx = 400;
constexpr int32_t kPromptHeightPx = 80;
constexpr int32_t kInstrumentButtonFacePx = 27;
// At this pitch a channel button's face is 16 - 5 = 11 pixels high.
constexpr int32_t kSmallestChannelPitchPx = 16;
constexpr int32_t kScreenMarginPx = 4;

size_t Index(int32_t i) { return static_cast<size_t>(i); }

// Cuts the text to size - 1 bytes and ends it with a zero; bytes after the zero keep their old
// content. `size` must be at least 1, because size - 1 would wrap around at 0.
void CopyText(char* to, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

// Stops at the first zero byte or at `size`, so a fixed-size field filled to its last byte is
// still read within its bounds.
std::string Bounded(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// A port and channel with no device in the instrument setup give a negative device, which counts
// as not plus-one, so program numbers are then shown from 0.
bool PlusOneAt(const Plugin& p, int32_t port, int32_t channel) {
  const int32_t device = SetupDevice(p.patches, port, channel);
  return device >= 0 && p.patches.devices[device].offsetFormat == kOffsetPlusOne;
}

void RedrawTrack(Plugin& p, int32_t track) {
  Draw(p, &WorkerDraws::redrawTrackRow, track);
  Notify(p, &WindowNotices::redrawMultitrack);
  Draw(p, &WorkerDraws::showTrackPatch, track);
}

}  // namespace

// The list borrows the store's array instead of copying it. It starts at the same first record, so
// an index into the list is also an index into the store, which AssignGroups relies on when it
// writes.
PatchList LibraryPatchList(const Plugin& p) {
  PatchList list;
  list.items = p.store.patches.items;
  uint32_t n = p.store.patches.count;
  // The list ends with the end record when it holds one.
  if (n > 0 && list.items != nullptr && IsEndRecord(list.items[n - 1])) --n;
  // A null array gives an empty list whatever count the store holds, so callers need only check an
  // index against `count`.
  list.count = list.items != nullptr ? n : 0;
  return list;
}

// --- menus -------------------------------------------------------------------

MenuList DeviceFilterMenu(const PatchesState& s, int32_t deviceFilter) {
  MenuList menu;
  menu.push_back(MenuCommand("All Devices", kDeviceMenuBase, deviceFilter == 0 ? kMenuChecked : 0u));
  menu.push_back(MenuSeparator());
  for (uint32_t d = 0; d < s.deviceCount && d < kMaxPatchDevices; ++d) {
    uint32_t flags = 0;
    // Filters are one-based because 0 means all devices: device index 2 is filter 3 and menu id
    // 1003.
    if (deviceFilter == static_cast<int32_t>(d) + 1) flags |= kMenuChecked;
    // The column break counts devices only. "All Devices" and the separator come on top, so the
    // first column holds 34 entries and device index 32 opens the second.
    if (d > 0 && d % kDeviceMenuColumn == 0) flags |= kMenuNewColumn;
    menu.push_back(MenuCommand(Bounded(s.devices[d].name, kPatchTextSize), kDeviceMenuBase + static_cast<int32_t>(d) + 1,
                               flags));
  }
  return menu;
}

MenuList GroupFilterMenu(const PatchesState& s, int32_t groupFilter) {
  MenuList menu;
  menu.push_back(MenuCommand("Assign Groups", kGroupMenuAssign));
  menu.push_back(MenuSeparator());
  menu.push_back(MenuCommand("All Patches", kGroupMenuBase, groupFilter == 0 ? kMenuChecked : 0u));
  menu.push_back(MenuSeparator());
  for (uint32_t g = 0; g < s.groupCount && g < kMaxPatchGroups; ++g) {
    uint32_t flags = 0;
    if (groupFilter == static_cast<int32_t>(g) + 1) flags |= kMenuChecked;
    // Breaks before group index 20, 40 and so on; the first column also carries the four fixed
    // entries above the groups.
    if (g > 0 && g % kGroupMenuColumn == 0) flags |= kMenuNewColumn;
    menu.push_back(MenuCommand(Bounded(s.groups[g], kPatchTextSize), kGroupMenuBase + static_cast<int32_t>(g) + 1, flags));
  }
  return menu;
}

MenuList BinMenu(bool binLocked, int32_t groupFilter) {
  const bool shown = groupFilter == kGroupFilterBin;
  MenuList menu;
  menu.push_back(MenuCommand("Lock Bin", kBinMenuLock, binLocked ? kMenuChecked : 0u));
  menu.push_back(MenuSeparator());
  menu.push_back(MenuCommand("Add Current Patch To Bin", kBinMenuAdd));
  // Removal works on a row of the bin shown, so it is greyed while another filter is displayed.
  menu.push_back(MenuCommand("Remove Current Patch From Bin", kBinMenuRemove, shown ? 0u : kMenuGrayed));
  menu.push_back(MenuCommand("Clear All Patches From Bin", kBinMenuClear));
  menu.push_back(MenuSeparator());
  menu.push_back(MenuCommand("Display Bin", kBinMenuDisplay, shown ? kMenuChecked : 0u));
  return menu;
}

// Walks the bin and counts only the entries that pass both tests. With bin {5, 900, 7}, a list of
// 100 patches and no device filter, row 0 is bin index 0; entry 900 is skipped, so row 1 is bin
// index 2.
int32_t BinIndexOfRow(const PatchList& list, const std::vector<uint32_t>& bin, int32_t deviceFilter, int32_t row) {
  if (row < 0) return -1;
  int32_t shown = -1;
  for (size_t i = 0; i < bin.size(); ++i) {
    const uint32_t entry = bin[i];
    if (entry >= list.count) continue;
    // The filter is one-based and the record's device zero-based, hence the - 1. The range check
    // above must come first, since this line reads the patch record.
    if (deviceFilter > 0 && list.items[entry].device != static_cast<uint32_t>(deviceFilter - 1)) continue;
    if (++shown == row) return static_cast<int32_t>(i);
  }
  return -1;
}

// --- track patch operations -------------------------------------------------

std::string OutputPortLabel(const Plugin& p, int32_t port) {
  if (!IsValidPort(port)) return "";
  const OutputPort& o = p.engine.outputs[port];
  std::string label = Bounded(o.outLabel, sizeof o.outLabel);
  if (!label.empty()) return label;
  char text[32];
  // The number shown is one-based: port 0 without a label reads "Port Out 01 ", trailing space
  // included.
  std::snprintf(text, sizeof text, "Port Out %02u ", static_cast<unsigned>(port + 1));
  return text;
}

// The label follows the port already in `f`, while the bank format and the program offset follow
// the port and channel in the track settings.
void FillTrackPatchFacts(const Plugin& p, int32_t track, TrackPopupFacts& f) {
  if (!IsValidTrack(track)) return;
  const TrackSettings& s = p.store.settings;
  if (IsValidPort(f.port)) f.portLabel = OutputPortLabel(p, f.port);
  f.zeroBankFormat = BankFormatFor(p, s.outputPort[track], s.channel[track]) == kBankZero;
  // A negative program means none and must stay negative; adding 1 to -1 would show it as program
  // 0. Calling this twice on the same facts would add the offset twice.
  if (f.programShown >= 0 && PlusOneAt(p, s.outputPort[track], s.channel[track])) ++f.programShown;
}

MenuList OutputPortMenu(const Plugin& p, int32_t checked) {
  MenuList menu;
  for (int32_t k = 0; k < kPortCount; ++k) {
    char text[128];
    std::snprintf(text, sizeof text, "Port %02u: %s", static_cast<unsigned>(k + 1), OutputPortLabel(p, k).c_str());
    uint32_t flags = 0;
    // A port without a device keeps its place in the menu, so ids still equal the port + 1 for the
    // ports after it.
    if (p.engine.outputs[k].outDevice == kNoDevice) flags |= kMenuGrayed;
    if (k == checked) flags |= kMenuChecked;
    if (k > 0 && k % static_cast<int32_t>(kDeviceMenuColumn) == 0) flags |= kMenuNewColumn;
    menu.push_back(MenuCommand(text, k + 1, flags));
  }
  return menu;
}

MenuList TrackChannelMenu(const Plugin& p, int32_t track) {
  MenuList menu;
  // An invalid track gives an empty menu, without even the "None" entry.
  if (!IsValidTrack(track)) return menu;
  const TrackSettings& t = p.store.settings;
  const int32_t current = t.channel[Index(track)];
  menu.push_back(MenuCommand("None", kChannelMenuNone, current < 0 ? kMenuChecked : 0u));
  menu.push_back(MenuSeparator());
  for (int32_t c = 0; c < static_cast<int32_t>(kSetupChannelCount); ++c)
    menu.push_back(MenuCommand(ChannelMenuLabel(t, track, c), c + 1, c == current ? kMenuChecked : 0u));
  return menu;
}

PatchAssignKind AssignPatchToTrack(Plugin& p, int32_t track, int32_t patch, bool shift) {
  // With no current track (a cleared session) there is nothing to put the
  // patch on: the same answer as with no row.
  if (!IsValidTrack(track)) {
    ShowWarning(p, kNoSelectionText);
    return PatchAssignKind::kNoSelection;
  }
  const PatchList list = LibraryPatchList(p);
  TrackSettings& t = p.store.settings;
  // The plan decides what to do, and the switch below carries it out. The last two arguments tell
  // it whether this track was the one clicked and what the transport is doing.
  const PatchAssignment a = PlanPatchAssignment(p.patches, list, t, track, patch, shift, p.view.clickTrack == track,
                                                static_cast<int32_t>(p.host.transportMode));
  switch (a.kind) {
    case PatchAssignKind::kNoSelection: ShowWarning(p, kNoSelectionText); break;
    case PatchAssignKind::kNoFreePair: ShowWarning(p, kNoFreePairText); break;
    case PatchAssignKind::kNothing: break;
    case PatchAssignKind::kAlreadyOn:
      if (a.renameTrack) {
        // The patch is on the track already, so no patch change is requested; only the track's
        // name is replaced, and the session is then reported as changed.
        CopyText(t.name[Index(track)], sizeof t.name[0], list.items[patch].name);
        RedrawTrack(p, track);
        NotifySessionChanged(p);
      }
      break;
    case PatchAssignKind::kAssign:
      // The names are written before the request, so the redraw below shows them at once even when
      // the patch change itself stays pending during playback.
      CopyText(t.instrumentName[Index(track)], sizeof t.instrumentName[0], a.instrumentName);
      if (a.renameTrack) CopyText(t.name[Index(track)], sizeof t.name[0], Bounded(list.items[patch].name, 64));
      // Applied at once unless the transport plays; then at the next step.
      RequestPatchChange(p, track, a.port, a.channel, a.bank, a.program);
      RedrawTrack(p, track);
      break;
  }
  return a.kind;
}

// Sets only the name: it neither requests a patch change nor redraws, which the caller does
// afterwards. The values must be complete, as CompleteTrackPatch leaves them in ApplyTrackPatch.
void NameTrackInstrument(Plugin& p, int32_t track, int32_t port, int32_t channel, int32_t bank, int32_t program) {
  if (!IsValidTrack(track)) return;
  TrackSettings& t = p.store.settings;
  const std::string name = TrackInstrumentName(p.patches, LibraryPatchList(p), port, channel, bank, program);
  CopyText(t.instrumentName[Index(track)], sizeof t.instrumentName[0], name);
}

void ApplyTrackPatch(Plugin& p, int32_t track, int32_t port, int32_t channel, int32_t bank, int32_t program,
                     bool ctrl) {
  TrackSettings& t = p.store.settings;
  // The track is not checked here, so callers must pass a valid one, as the port, channel, bank
  // and program functions below do.
  const PatchApplyTargets targets = ApplyTrackPatchTargets(t, track, ctrl, static_cast<int32_t>(p.host.transportMode));
  for (int32_t k : targets.tracks) {
    // Each track starts from fresh copies, because completing the patch fills these in with that
    // track's own values. With an unchanged port, a track on port 1 and another on port 4 each
    // keep theirs; shared variables would carry the first track's port to the next.
    int32_t toPort = port;
    int32_t toChannel = channel;
    const PatchEntry entry = CompleteTrackPatch(t, k, toPort, toChannel, bank, program);
    NameTrackInstrument(p, k, toPort, toChannel, entry.bank, entry.program);
    RequestPatchChange(p, k, toPort, toChannel, entry.bank, entry.program);
    Draw(p, &WorkerDraws::redrawTrackRow, k);
  }
  // The whole view is notified once after the loop, not once per track, and the patch shown is
  // that of the track the user acted on, even when others changed too.
  if (!targets.tracks.empty()) {
    Notify(p, &WindowNotices::redrawMultitrack);
    Draw(p, &WorkerDraws::showTrackPatch, track);
  }
}

void ChooseTrackPort(Plugin& p, int32_t track, int32_t id, bool ctrl) {
  // Menu ids run from 1, so id 5 selects port 4. A rejected id returns before the session-present
  // flag is set.
  if (!IsValidTrack(track) || id < 1 || id > kPortCount) return;
  ApplyTrackPatch(p, track, id - 1, kUnchangedSetting, kUnchangedSetting, kUnchangedSetting, ctrl);
  p.host.sessionPresent = true;
}

void ChooseTrackChannel(Plugin& p, int32_t track, int32_t id, bool ctrl) {
  if (!IsValidTrack(track)) return;
  if (id == kChannelMenuNone) {
    // "None" clears channel, bank and program together, since a bank or program has no meaning
    // without a channel to send it on; the port stays.
    ApplyTrackPatch(p, track, kUnchangedSetting, kNoChannel, kNoBank, kNoProgram, ctrl);
  } else if (id >= 1 && id <= static_cast<int32_t>(kSetupChannelCount)) {
    ApplyTrackPatch(p, track, kUnchangedSetting, id - 1, kUnchangedSetting, kUnchangedSetting, ctrl);
  } else {
    return;
  }
  // Reached only when one of the two accepted kinds of id was applied; the other ids have returned
  // above.
  p.host.sessionPresent = true;
}

bool EnterBank(Plugin& p, int32_t track, const PromptPlace& place, bool ctrl) {
  if (!IsValidTrack(track)) return false;
  const TrackSettings& t = p.store.settings;
  char initial[16];
  // A track without a bank has a negative value, which is offered as 0.
  std::snprintf(initial, sizeof initial, "%d", t.bank[Index(track)] < 0 ? 0 : t.bank[Index(track)]);
  PromptTexts texts;
  texts.title = "Enter Bank Number...";
  texts.hint = "(0 - 16383)";
  texts.initial = initial;
  // Five digits hold the largest bank, 16383, and fit in the 8 bytes of `answer` with the closing
  // zero.
  texts.maxLength = 5;
  texts.digitsOnly = true;
  char answer[8] = {};
  if (!AskHostText(p, place, PromptBox{kPromptWidthPx, kPromptHeightPx, 8}, texts, answer))
    return false;
  PatchEntry entry;
  // The track's current program goes in with the typed bank, so `entry` carries both values on to
  // ApplyTrackPatch. A failed parse returns before any track is touched.
  if (!ParseBankEntry(answer, t.program[Index(track)], entry)) return false;
  ApplyTrackPatch(p, track, kUnchangedSetting, kUnchangedSetting, entry.bank, entry.program, ctrl);
  return true;
}

bool EnterProgram(Plugin& p, int32_t track, const PromptPlace& place, bool ctrl) {
  if (!IsValidTrack(track)) return false;
  const TrackSettings& t = p.store.settings;
  // The offset is read once and used for the initial text, the hint and the parse alike. These
  // must agree: a stored program 41 is offered as "42" on a plus-one device, and the typed number
  // has to be read back the same way.
  const bool plusOne = PlusOneAt(p, t.outputPort[Index(track)], t.channel[Index(track)]);
  char initial[16] = {};
  // Without a program the field starts empty, unlike the bank prompt, which starts at 0.
  if (t.program[Index(track)] >= 0)
    std::snprintf(initial, sizeof initial, "%d", t.program[Index(track)] + (plusOne ? 1 : 0));
  PromptTexts texts;
  texts.title = "Enter Prg Number...";
  texts.hint = plusOne ? "(1 - 128)" : "(0 - 127)";
  texts.initial = initial;
  texts.maxLength = 3;
  texts.digitsOnly = true;
  char answer[8] = {};
  if (!AskHostText(p, place, PromptBox{kPromptWidthPx, kPromptHeightPx, 8}, texts, answer)) return false;
  PatchEntry entry;
  // The current bank is passed along for the same reason as the program in EnterBank: both values
  // are applied together.
  if (!ParseProgramEntry(answer, plusOne, t.bank[Index(track)], entry)) return false;
  ApplyTrackPatch(p, track, kUnchangedSetting, kUnchangedSetting, entry.bank, entry.program, ctrl);
  return true;
}

int32_t FindTrackPatchRow(const Plugin& p, int32_t track, int32_t& deviceFilter, int32_t& groupFilter,
                          std::vector<uint32_t>& rows) {
  const PatchList list = LibraryPatchList(p);
  const int32_t patch = FindTrackPatchIndex(p.patches, list, p.store.settings, track);
  // Returns before the filters or `rows` are touched, so a track without a listed patch leaves the
  // view as it was.
  if (patch < 0) return -1;
  // Captures `rows` by reference, so the second call searches the rebuilt rows and not the old
  // ones. The position found is the row; the value stored there is the patch index.
  const auto rowOf = [&]() -> int32_t {
    const auto at = std::find(rows.begin(), rows.end(), static_cast<uint32_t>(patch));
    return at == rows.end() ? -1 : static_cast<int32_t>(at - rows.begin());
  };
  int32_t row = rowOf();
  if (row >= 0) return row;
  // Either filter may be what hides the patch, so both are dropped before the rows are rebuilt.
  // The caller's variables change too and its filter display has to follow.
  deviceFilter = kFilterAll;
  groupFilter = kFilterAll;
  FillPatchRows(list, p.view.bin, deviceFilter, groupFilter, rows);
  return rowOf();
}

// --- groups ------------------------------------------------------------------

GroupAssignResult AssignGroups(Plugin& p, int32_t patch, std::vector<int32_t> selected) {
  // The cut to 64 happens before the sort, so it keeps the first 64 in the caller's order, not the
  // 64 lowest indices.
  if (selected.size() > kGroupSelectionWarnAbove) {
    ShowWarning(p, kSelectionLimitText);
    selected.resize(kGroupSelectionWarnAbove);
  }
  if (selected.empty()) {
    ShowWarning(p, kNoSelectionText);
    return GroupAssignResult::kNoGroups;
  }
  const PatchList list = LibraryPatchList(p);
  // The list's count leaves out the end record, so this check also keeps the group slots of that
  // record from being overwritten.
  if (patch < 0 || static_cast<uint32_t>(patch) >= list.count) {
    ShowWarning(p, kNoSelectionText);
    return GroupAssignResult::kNoPatch;
  }
  // Sorting first makes the eight slots go to the lowest group indices.
  std::sort(selected.begin(), selected.end());
  PatchRecord& record = p.store.patches.items[patch];
  uint32_t slot = 0;
  for (int32_t g : selected) {
    if (slot == kGroupSelectionMax) break;
    // A rejected index uses up no slot. Groups are stored in a byte and kUnusedGroup marks a free
    // slot, so an index at or above that mark cannot be stored. With 10 groups, a selection of {7,
    // 2, 40} fills the slots with 2 and 7.
    if (g < 0 || static_cast<uint32_t>(g) >= p.patches.groupCount || g >= kUnusedGroup) continue;
    record.groups[slot++] = static_cast<uint8_t>(g);
  }
  // The used slots must stay at the front, because PatchGroups stops at the first unused one; this
  // also removes groups left from an earlier assignment.
  for (; slot < kGroupSelectionMax; ++slot) record.groups[slot] = kUnusedGroup;
  // The record in memory is already changed at this point, so after kSaveFailed the new groups
  // stay in the store although the save did not succeed.
  return SavePatchDatabase(p) == 0 ? GroupAssignResult::kDone : GroupAssignResult::kSaveFailed;
}

std::vector<int32_t> PatchGroups(const Plugin& p, int32_t patch) {
  std::vector<int32_t> groups;
  const PatchList list = LibraryPatchList(p);
  if (patch < 0 || static_cast<uint32_t>(patch) >= list.count) return groups;
  for (uint8_t g : list.items[patch].groups) {
    if (g == kUnusedGroup) break;
    groups.push_back(g);
  }
  return groups;
}

// --- instrument patch setup ---------------------------------------------------

void CaptureInstrumentSetup(const PatchesState& s, InstrumentSetupCopy& copy) {
  // Copies the raw bytes by the size of the copy's table, so both tables need the same dimensions
  // and element type.
  std::memcpy(copy.table, s.instrumentSetup, sizeof copy.table);
  copy.shownPort = 0;
}

void CommitInstrumentSetup(const InstrumentSetupCopy& copy, PatchesState& s) {
  // Writes back all ports, not just the one shown, so edits made before switching ports are kept.
  // Dropping the copy without this call discards them.
  std::memcpy(s.instrumentSetup, copy.table, sizeof copy.table);
}

// Changes the working copy only. The channel must be valid even with `allChannels`, and an unknown
// id leaves the table as it is.
void ChooseInstrumentDevice(InstrumentSetupCopy& copy, int32_t channel, int32_t id, bool allChannels) {
  if (copy.shownPort < 0 || copy.shownPort >= static_cast<int32_t>(kSetupPortCount)) return;
  if (channel < 0 || channel >= static_cast<int32_t>(kSetupChannelCount)) return;
  int32_t device = kNoPatchDevice;
  if (id == kInstrumentMenuNone) {
    device = kNoPatchDevice;
  } else if (id >= kInstrumentMenuDevice0 && id - kInstrumentMenuDevice0 < static_cast<int32_t>(kMaxPatchDevices)) {
    // Id 1 is "None", so id 2 gives device 0 and id 5 gives device 3.
    device = id - kInstrumentMenuDevice0;
  } else {
    return;
  }
  int32_t* port = copy.table[copy.shownPort];
  if (allChannels) {
    for (uint32_t c = 0; c < kSetupChannelCount; ++c) port[c] = device;
  } else {
    port[channel] = device;
  }
}

void ClearInstrumentPort(InstrumentSetupCopy& copy) {
  if (copy.shownPort < 0 || copy.shownPort >= static_cast<int32_t>(kSetupPortCount)) return;
  // The inner array has one entry per channel, so this clears the shown port and leaves the others
  // alone.
  for (int32_t& entry : copy.table[copy.shownPort]) entry = kNoPatchDevice;
}

MenuList InstrumentDeviceMenu(const PatchesState& s) {
  MenuList menu;
  menu.push_back(MenuCommand("None", kInstrumentMenuNone));
  for (uint32_t d = 0; d < s.deviceCount && d < kMaxPatchDevices; ++d) {
    const uint32_t entry = d + 1;  // "None" is the first entry
    // "None" counts as an entry here, so device index 31 opens the second column and the first
    // holds exactly 32 entries.
    menu.push_back(MenuCommand(Bounded(s.devices[d].name, kPatchTextSize), kInstrumentMenuDevice0 + static_cast<int32_t>(d),
                               entry % kDeviceMenuColumn == 0 ? kMenuNewColumn : 0u));
  }
  return menu;
}

std::string InstrumentPortText(const Plugin& p, int32_t port) {
  char text[128];
  std::snprintf(text, sizeof text, "Port %02u: %s", static_cast<unsigned>(port + 1), OutputPortLabel(p, port).c_str());
  return text;
}

std::string InstrumentChannelText(const PatchesState& s, const InstrumentSetupCopy& copy, int32_t channel) {
  char text[128];
  // Stays at no device when the port or channel is out of range, so the table is not read and the
  // text falls to "No Assignment".
  int32_t device = kNoPatchDevice;
  if (copy.shownPort >= 0 && copy.shownPort < static_cast<int32_t>(kSetupPortCount) && channel >= 0 &&
      channel < static_cast<int32_t>(kSetupChannelCount))
    device = copy.table[copy.shownPort][channel];
  // An entry can name a device past the current device count; it reads as "No Assignment" while
  // the table keeps its value.
  if (device >= 0 && static_cast<uint32_t>(device) < s.deviceCount)
    std::snprintf(text, sizeof text, "Chan %02u: %s", static_cast<unsigned>(channel + 1),
                  Bounded(s.devices[device].name, kPatchTextSize).c_str());
  else
    std::snprintf(text, sizeof text, "Chan %02u: No Assignment", static_cast<unsigned>(channel + 1));
  return text;
}

InstrumentSetupPlacement PlaceInstrumentSetup(int32_t mouseX, int32_t mouseY, int32_t screenWidthPx,
                                              int32_t screenHeightPx, int32_t clientWidthPx, int32_t titleHeightPx,
                                              int32_t frameWidthPx, int32_t frameHeightPx) {
  InstrumentSetupPlacement place;
  // Everything in the window's height that does not depend on the channel spacing. With a title of
  // 20 and a frame of 10 pixels it is 20 + 88 + 10 + 10 = 128.
  const int32_t fixed = titleHeightPx + kInstrumentChannelTopPx + kInstrumentBottomMarginPx + frameHeightPx;
  const int32_t room = screenHeightPx - 2 * kScreenMarginPx;
  int32_t pitch = kInstrumentChannelPitchPx;
  // On a 600 pixel screen the room is 592, but 128 + 16 * 32 = 640, so the pitch becomes (592 -
  // 128) / 16 = 29 and the height 592. The division rounds down, so the result fits unless the
  // lower limit of 16 applies; then the window can be taller than the room.
  if (fixed + 16 * pitch > room) pitch = std::max(kSmallestChannelPitchPx, (room - fixed) / 16);
  place.channelPitchPx = pitch;
  place.widthPx = clientWidthPx + frameWidthPx;
  place.heightPx = fixed + 16 * pitch;
  // Needs the final height, so it comes after the pitch has been settled.
  const Point at = PlaceAtMouse(mouseX, mouseY, place.widthPx, place.heightPx, screenWidthPx, screenHeightPx);
  place.left = at.x;
  place.top = at.y;
  return place;
}

// The port button has a fixed face height, while channel buttons shrink with the pitch to keep a 5
// pixel gap. With a title of 20 and a pitch of 32, button 2 has its top at 20 + 88 + 64 = 172 and
// its bottom at 198; button 3 starts at 204.
Rect InstrumentButtonRect(int32_t index, int32_t clientWidthPx, int32_t buttonWidthPx, int32_t titleHeightPx,
                          int32_t channelPitchPx) {
  const int32_t left = (clientWidthPx - buttonWidthPx) / 2;
  const int32_t top = titleHeightPx + (index < 0 ? kInstrumentPortButtonTopPx
                                                 : kInstrumentChannelTopPx + index * channelPitchPx);
  const int32_t face = index < 0 ? kInstrumentButtonFacePx : std::min(kInstrumentButtonFacePx, channelPitchPx - 5);
  return Rect{left, top, left + buttonWidthPx - 1, top + face - 1};
}

// Tests the rectangles InstrumentButtonRect gives, so it needs the same widths, title height and
// pitch as the buttons on screen. Points in the gaps hit nothing, and that answer is -2 because -1
// already stands for the port button.
int32_t HitInstrumentButton(Point pt, int32_t clientWidthPx, int32_t buttonWidthPx, int32_t titleHeightPx,
                            int32_t channelPitchPx) {
  for (int32_t i = -1; i < static_cast<int32_t>(kSetupChannelCount); ++i)
    if (RectContains(InstrumentButtonRect(i, clientWidthPx, buttonWidthPx, titleHeightPx, channelPitchPx), pt))
      return i;
  return kNoInstrumentButton;
}

Point PlaceAtMouse(int32_t mouseX, int32_t mouseY, int32_t widthPx, int32_t heightPx, int32_t screenWidthPx,
                   int32_t screenHeightPx) {
  Point at{mouseX + kScreenMarginPx, mouseY + kScreenMarginPx};
  // On an 800 pixel wide screen, a 200 pixel window for a mouse at 700 would start at 704 and end
  // at 904, past 796, so it moves left to 596.
  if (at.x + widthPx > screenWidthPx - kScreenMarginPx) at.x = screenWidthPx - kScreenMarginPx - widthPx;
  if (at.y + heightPx > screenHeightPx - kScreenMarginPx) at.y = screenHeightPx - kScreenMarginPx - heightPx;
  // Comes after the right and bottom corrections, which go negative for a window larger than the
  // screen. The top-left corner then stays visible and the overflow runs off the right or bottom.
  at.x = std::max(at.x, 0);
  at.y = std::max(at.y, 0);
  return at;
}
