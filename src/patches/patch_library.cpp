/*
 * Works out what the patch list shows and what a track gets from it, using linear searches over
 * tables passed in as arguments. List rows are positions in the map built by FillPatchRows, so a
 * row number has meaning only together with that map. A port and channel lead to a device through
 * SetupDevice, whose range checks the track functions rely on before they index the device table.
 * PlanPatchAssignment and ApplyTrackPatchTargets only describe a change; TrackPatchMessages is the
 * one function here that writes to the track settings.
 */
#include "patches/patch_library.h"

#include <cstdio>

#include "patches/patch_database.h"
#include "ui/skin_layout.h"

namespace {

bool PassesDevice(const PatchRecord& patch, int32_t deviceFilter) {
  return deviceFilter <= 0 || patch.device == static_cast<uint32_t>(deviceFilter - 1);
}

// The bin's filter value of -1 would let every patch through here, so FillPatchRows handles that
// value before it calls this.
bool InGroup(const PatchRecord& patch, int32_t groupFilter) {
  if (groupFilter <= 0) return true;
  const uint32_t group = static_cast<uint32_t>(groupFilter - 1);
  for (uint8_t slot : patch.groups) {
    if (slot == kUnusedGroup) break;
    if (slot == group) return true;
  }
  return false;
}

const char* DeviceName(const PatchesState& s, uint32_t device) {
  return device < s.deviceCount ? s.devices[device].name : "";
}

bool ValidTrack(int32_t track) { return track >= 0 && track < kTrackCount; }

size_t Index(int32_t track) { return static_cast<size_t>(track); }

// Negative means unset. The track indexes the arrays directly, so callers test ValidTrack first.
bool HasPortAndChannel(const TrackSettings& t, int32_t track) {
  return t.outputPort[Index(track)] >= 0 && t.channel[Index(track)] >= 0;
}

// Two tracks without a port and channel would also compare equal. Callers therefore check
// HasPortAndChannel on one of the two first, and a match then means both are set.
bool SharesPair(const TrackSettings& t, int32_t a, int32_t b) {
  return t.outputPort[Index(a)] == t.outputPort[Index(b)] && t.channel[Index(a)] == t.channel[Index(b)];
}

// The program must not be negative, because it is cast to unsigned. Without a device for the pair,
// the stored number is shown unchanged.
uint32_t ShownProgramAt(const PatchesState& s, int32_t port, int32_t channel, int32_t program) {
  const int32_t device = SetupDevice(s, port, channel);
  const uint32_t stored = static_cast<uint32_t>(program);
  return device < 0 ? stored : ShownProgram(s, static_cast<uint32_t>(device), stored);
}

// Too large a number is limited, not refused: "99999" with a maximum of 16383 gives 16383. Signs
// and spaces make it fail, and `value` is written only on success.
bool ParseDigits(const std::string& text, uint32_t maxValue, uint32_t& value) {
  if (text.empty()) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10u + static_cast<uint32_t>(c - '0');
    if (v > maxValue) v = maxValue;  // keeps the sum bounded for any length
  }
  value = v;
  return true;
}

}  // namespace

void FillPatchRows(const PatchList& list, const std::vector<uint32_t>& bin, int32_t deviceFilter,
                   int32_t groupFilter, std::vector<uint32_t>& rows) {
  rows.clear();
  // The bin keeps its own order and repeated entries. The group filter is taken up by the bin
  // value itself, so only the device filter still applies.
  if (groupFilter == kGroupFilterBin) {
    for (uint32_t entry : bin) {
      // Must come before the lookup on the next line, which would otherwise read past the list.
      if (entry >= list.count) continue;
      if (PassesDevice(list.items[entry], deviceFilter)) rows.push_back(entry);
    }
    return;
  }
  for (uint32_t i = 0; i < list.count; ++i) {
    const PatchRecord& patch = list.items[i];
    if (PassesDevice(patch, deviceFilter) && InGroup(patch, groupFilter)) rows.push_back(i);
  }
}

std::string PatchRowText(const PatchesState& s, const PatchRecord& patch) {
  char text[256];
  std::snprintf(text, sizeof text, "%05u  %03u   %s: %s", patch.bank, ShownProgram(s, patch.device, patch.program),
                DeviceName(s, patch.device), patch.name);
  return text;
}

std::string PatchLibraryTitle(uint32_t rowCount) {
  char text[64];
  std::snprintf(text, sizeof text, "Patch Library - %u", rowCount);
  return text;
}

// A filter that points past its table falls back to the "All" wording instead of reading beyond
// the table.
std::string PatchLibraryHeader(const PatchesState& s, int32_t deviceFilter, int32_t groupFilter) {
  std::string header = "All Devices";
  if (deviceFilter > 0 && static_cast<uint32_t>(deviceFilter - 1) < s.deviceCount)
    header = s.devices[deviceFilter - 1].name;
  header += ": ";
  if (groupFilter == kGroupFilterBin)
    header += "Bin";
  else if (groupFilter > 0 && static_cast<uint32_t>(groupFilter - 1) < s.groupCount)
    header += s.groups[groupFilter - 1];
  else
    header += "All Patches";
  return header;
}

std::string TrackPatchLine(const PatchesState& s, const TrackSettings& t, int32_t track) {
  int32_t bank = -1;
  int32_t program = -1;
  int32_t from = -1;
  if (!ValidTrack(track) || !EffectiveTrackPatch(t, track, bank, program, from)) return kNoTrackPatchText;
  // Borrowed values come from a track on the same port and channel, so this track's own pair gives
  // the right device in both cases.
  const uint32_t shown = ShownProgramAt(s, t.outputPort[Index(track)], t.channel[Index(track)], program);
  char text[256];
  // A star marks values borrowed from another track: bank 5 with shown program 7 reads "00005
  // 007" when they are the track's own and "00005*007" when borrowed. The instrument name also
  // comes from the track that supplied the values.
  std::snprintf(text, sizeof text, from == track ? "%05u  %03u   %s" : "%05u*%03u   %s",
                static_cast<uint32_t>(bank), shown, t.instrumentName[Index(from)]);
  return text;
}

// Stores the patch index behind the row, not the row number, so the entry still means the same
// patch after the filters change. The same patch can be added more than once.
BinResult AddRowToBin(std::vector<uint32_t>& bin, const std::vector<uint32_t>& rows, int32_t row) {
  if (row < 0) return BinResult::kNoSelection;
  if (static_cast<size_t>(row) >= rows.size()) return BinResult::kNothing;
  if (bin.size() >= kBinMaxEntries) return BinResult::kFull;
  bin.push_back(rows[static_cast<size_t>(row)]);
  return BinResult::kDone;
}

BinResult RemoveRowFromBin(std::vector<uint32_t>& bin, int32_t row) {
  if (row < 0) return BinResult::kNoSelection;
  if (bin.empty() || static_cast<size_t>(row) >= bin.size()) return BinResult::kNothing;
  bin.erase(bin.begin() + row);
  return BinResult::kDone;
}

PatchBarHit HitPatchBar(Point pt) {
  if (RectContains(kPatchLibDeviceButton, pt)) return PatchBarHit::kDeviceMenu;
  if (RectContains(kPatchLibGroupButton, pt)) return PatchBarHit::kGroupMenu;
  if (RectContains(kPatchLibBinButton, pt)) return PatchBarHit::kBinMenu;
  return PatchBarHit::kNone;
}

bool HitPatchGroupBar(Point pt) { return RectContains(kPatchGroupAssignButton, pt); }

int32_t SetupDevice(const PatchesState& s, int32_t port, int32_t channel) {
  if (port < 0 || port >= static_cast<int32_t>(kSetupPortCount) || channel < 0 ||
      channel >= static_cast<int32_t>(kSetupChannelCount))
    return kNoPatchDevice;
  const int32_t device = s.instrumentSetup[port][channel];
  // Since an entry past the device table counts as none, callers can index the devices after
  // testing only for a negative result.
  if (device < 0 || static_cast<uint32_t>(device) >= s.deviceCount) return kNoPatchDevice;
  return device;
}

bool FindFreePatchPair(const PatchesState& s, const TrackSettings& t, uint32_t device, int32_t& port,
                       int32_t& channel) {
  for (int32_t p = 0; p < static_cast<int32_t>(kSetupPortCount); ++p) {
    for (int32_t c = 0; c < static_cast<int32_t>(kSetupChannelCount); ++c) {
      if (SetupDevice(s, p, c) != static_cast<int32_t>(device)) continue;
      bool used = false;
      // The track being assigned is checked too. PlanPatchAssignment searches only after finding
      // that the track's own pair does not lead to the wanted device.
      for (size_t k = 0; k < static_cast<size_t>(kTrackCount) && !used; ++k)
        used = t.outputPort[k] == p && t.channel[k] == c;
      if (used) continue;
      port = p;
      channel = c;
      return true;
    }
  }
  return false;
}

std::string TrackInstrumentName(const PatchesState& s, const PatchList& list, int32_t port, int32_t channel,
                                int32_t bank, int32_t program) {
  const int32_t device = SetupDevice(s, port, channel);
  if (device < 0) return "";
  const uint32_t wantBank = bank < 0 ? 0u : static_cast<uint32_t>(bank);
  for (uint32_t i = 0; i < list.count; ++i) {
    const PatchRecord& patch = list.items[i];
    // The test for a negative program comes before its cast, since -1 would turn into a huge
    // unsigned number. An unset program thus matches no patch.
    if (patch.device == static_cast<uint32_t>(device) && patch.bank == wantBank && program >= 0 &&
        patch.program == static_cast<uint32_t>(program))
      return std::string(s.devices[device].name) + ": " + patch.name;
  }
  return "";
}

PatchAssignment PlanPatchAssignment(const PatchesState& s, const PatchList& list, const TrackSettings& t,
                                    int32_t track, int32_t patch, bool shift, bool clickTrack,
                                    int32_t transportMode) {
  PatchAssignment a;
  if (patch < 0) {
    a.kind = PatchAssignKind::kNoSelection;
    return a;
  }
  if (!ValidTrack(track) || static_cast<uint32_t>(patch) >= list.count) return a;
  const PatchRecord& rec = list.items[patch];
  const size_t k = Index(track);
  int32_t port = t.outputPort[k];
  int32_t channel = t.channel[k];
  // A pair that already leads to the patch's device is kept, so changing between patches of one
  // device alters only bank and program. Otherwise the search below overwrites both port and
  // channel.
  if (HasPortAndChannel(t, track) && SetupDevice(s, port, channel) == static_cast<int32_t>(rec.device)) {
    if (t.bank[k] == static_cast<int32_t>(rec.bank) && t.program[k] == static_cast<int32_t>(rec.program)) {
      a.kind = PatchAssignKind::kAlreadyOn;
      a.port = port;
      a.channel = channel;
      a.bank = t.bank[k];
      a.program = t.program[k];
      a.renameTrack = shift;
      return a;
    }
  } else if (!FindFreePatchPair(s, t, rec.device, port, channel)) {
    a.kind = PatchAssignKind::kNoFreePair;
    return a;
  }
  a.kind = PatchAssignKind::kAssign;
  a.port = port;
  a.channel = channel;
  a.bank = static_cast<int32_t>(rec.bank);
  a.program = static_cast<int32_t>(rec.program);
  a.instrumentName = std::string(DeviceName(s, rec.device)) + ": " + rec.name;
  a.renameTrack = shift && !clickTrack;
  a.applyNow = transportMode == 0 || transportMode == 6 || transportMode == 10;
  return a;
}

bool EffectiveTrackPatch(const TrackSettings& t, int32_t track, int32_t& bank, int32_t& program,
                         int32_t& fromTrack) {
  if (!ValidTrack(track) || !HasPortAndChannel(t, track)) return false;
  const size_t k = Index(track);
  // Bank and program count only together: a track with bank 3 but no program borrows both values
  // from another track and its own bank is ignored.
  if (t.bank[k] >= 0 && t.program[k] >= 0) {
    bank = t.bank[k];
    program = t.program[k];
    fromTrack = track;
    return true;
  }
  for (int32_t other = 0; other < kTrackCount; ++other) {
    const size_t o = Index(other);
    if (other == track || !SharesPair(t, track, other) || t.bank[o] < 0 || t.program[o] < 0) continue;
    bank = t.bank[o];
    program = t.program[o];
    fromTrack = other;
    return true;
  }
  return false;
}

int32_t FindTrackPatchIndex(const PatchesState& s, const PatchList& list, const TrackSettings& t, int32_t track) {
  int32_t bank = -1;
  int32_t program = -1;
  int32_t from = -1;
  if (!EffectiveTrackPatch(t, track, bank, program, from)) return -1;
  const int32_t device = SetupDevice(s, t.outputPort[Index(track)], t.channel[Index(track)]);
  if (device < 0) return -1;
  for (uint32_t i = 0; i < list.count; ++i) {
    const PatchRecord& patch = list.items[i];
    // The casts are sound because EffectiveTrackPatch returns true only with a bank and program of
    // 0 or more.
    if (patch.device == static_cast<uint32_t>(device) && patch.bank == static_cast<uint32_t>(bank) &&
        patch.program == static_cast<uint32_t>(program))
      return static_cast<int32_t>(i);
  }
  return -1;
}

uint32_t TrackPatchMessages(const PatchesState& s, TrackSettings& t, int32_t track, uint8_t out[3][3]) {
  if (!ValidTrack(track) || !HasPortAndChannel(t, track)) return 0;
  const size_t k = Index(track);
  // Leaves this track as the only one on the pair that can hold values, so EffectiveTrackPatch has
  // a single source for the others. This happens even when the track has no bank or program and no
  // message follows.
  for (int32_t other = 0; other < kTrackCount; ++other) {
    if (other == track || !SharesPair(t, track, other)) continue;
    t.bank[Index(other)] = kNoBank;
    t.program[Index(other)] = kNoProgram;
  }
  const uint8_t channel = static_cast<uint8_t>(t.channel[k] & 0x0F);
  uint32_t n = 0;
  // The bank goes out before the program because a MIDI device applies a bank select at the next
  // program change. Either part can be absent, so the count ranges from 0 to 3.
  if (t.bank[k] >= 0) {
    const int32_t device = SetupDevice(s, t.outputPort[k], t.channel[k]);
    const uint32_t format = device < 0 ? static_cast<uint32_t>(kBankMsbLsb) : s.devices[device].bankFormat;
    uint8_t msb = 0;
    uint8_t lsb = 0;
    BankControllers(format, static_cast<uint32_t>(t.bank[k]), msb, lsb);
    // The low four bits of a status byte carry the channel: stored channel 9 gives 0xB9 here and
    // 0xC9 for the program change.
    const uint8_t controlChange = static_cast<uint8_t>(0xB0 | channel);
    out[n][0] = controlChange;
    out[n][1] = 0;
    out[n][2] = msb;
    ++n;
    out[n][0] = controlChange;
    out[n][1] = 32;
    out[n][2] = lsb;
    ++n;
  }
  if (t.program[k] >= 0) {
    out[n][0] = static_cast<uint8_t>(0xC0 | channel);
    out[n][1] = static_cast<uint8_t>(t.program[k] & 0x7F);
    out[n][2] = 0;
    ++n;
  }
  return n;
}

std::string ChannelMenuLabel(const TrackSettings& t, int32_t track, int32_t channel) {
  char text[32];
  std::snprintf(text, sizeof text, "Chan %02u", static_cast<uint32_t>(channel + 1));
  std::string label = text;
  // Without this return, a track with no port would match other tracks that have none and mark
  // their channels as used.
  if (!ValidTrack(track) || t.outputPort[Index(track)] < 0) return label;
  for (size_t k = 0; k < static_cast<size_t>(kTrackCount); ++k) {
    if (t.outputPort[k] == t.outputPort[Index(track)] && t.channel[k] == channel) {
      label += " <>";
      break;
    }
  }
  return label;
}

// On failure `out` stays untouched. The program is passed through as given, even when it is unset.
bool ParseBankEntry(const std::string& text, int32_t program, PatchEntry& out) {
  if (text.empty()) {
    out = PatchEntry{};
    return true;
  }
  uint32_t value = 0;
  if (!ParseDigits(text, kMaxPatchBank, value)) return false;
  out.bank = static_cast<int32_t>(value);
  out.program = program;
  return true;
}

bool ParseProgramEntry(const std::string& text, bool plusOne, int32_t bank, PatchEntry& out) {
  if (text.empty()) {
    out = PatchEntry{};
    return true;
  }
  uint32_t value = 0;
  // The limit lies well above the highest program so that the offset comes off before the final
  // cut. With plus-one, 128 becomes 127; cutting to 127 first would give 126.
  if (!ParseDigits(text, 1000, value)) return false;
  // Zero stays zero, since subtracting one would wrap around and end up as the highest program.
  if (plusOne) value = value == 0 ? 0 : value - 1;
  if (value > kMaxPatchProgram) value = kMaxPatchProgram;
  out.program = static_cast<int32_t>(value);
  // An unset bank becomes 0 so that the track holds both values, as EffectiveTrackPatch requires.
  out.bank = bank < 0 ? 0 : bank;
  return true;
}

PatchApplyTargets ApplyTrackPatchTargets(const TrackSettings& t, int32_t track, bool ctrl, int32_t transportMode) {
  PatchApplyTargets targets;
  // A track out of range gives an empty list, even with Ctrl held.
  if (!ValidTrack(track)) return targets;
  if (transportMode != 0 && transportMode != 6) {
    targets.mode = PatchApplyMode::kPending;
    targets.tracks.push_back(track);
    return targets;
  }
  // Ctrl takes precedence over marks. A track that is not marked changes alone, even while others
  // are marked.
  if (transportMode == 0 && ctrl) {
    for (int32_t k = 0; k < kTrackCount; ++k) targets.tracks.push_back(k);
  } else if (transportMode == 0 && t.trackMarked[Index(track)] != 0) {
    for (int32_t k = 0; k < kTrackCount; ++k)
      if (t.trackMarked[Index(k)] != 0) targets.tracks.push_back(k);
  } else {
    targets.tracks.push_back(track);
  }
  return targets;
}

// Port and channel are completed in place, bank and program in the result. A -1 is an ordinary
// value here and passes through, so it differs from -2, which keeps the track's setting. For a
// track out of range nothing is replaced, and a -2 comes back as it was.
PatchEntry CompleteTrackPatch(const TrackSettings& t, int32_t track, int32_t& port, int32_t& channel, int32_t bank,
                              int32_t program) {
  PatchEntry entry{bank, program};
  if (!ValidTrack(track)) return entry;
  const size_t k = Index(track);
  if (port == kUnchangedSetting) port = t.outputPort[k];
  if (channel == kUnchangedSetting) channel = t.channel[k];
  if (bank == kUnchangedSetting) entry.bank = t.bank[k];
  if (program == kUnchangedSetting) entry.program = t.program[k];
  return entry;
}
