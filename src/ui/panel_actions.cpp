/*
 * Carries out the control panel's clicks and slider moves on the plug-in state and passes their
 * effects on to playback and the host. Mute and solo operations share one path: they snapshot
 * p.view.panel.mute, let the overload taking a MuteSoloState change the flags, then compare the
 * two and send a request for each difference. The snapshot has to come before the change, or no
 * difference is found and playback keeps its old counts. Operations on the current track resolve
 * it through CurrentPanelTrack, which gives -1 when there is none. The menu functions build item
 * lists and turn a choice back into a port or a note edit.
 */
#include "ui/panel_actions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "edit/controller_writing.h"
#include "edit/edit_common.h"
#include "engine/output.h"
#include "engine/playback.h"
#include "engine/recording.h"
#include "host/edit_commands.h"
#include "host/host_services.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "model/midi.h"
#include "model/velocity_scale.h"

namespace {

// The scale write covers positions 0 ... 0xF0000000: the whole track.
constexpr uint32_t kWholeTrackEnd = 0xF0000000u;

size_t Index(int32_t track) { return static_cast<size_t>(track); }

// The punch mute is not part of this count. A track muted by its own button and by the global mute
// counts 2, so lifting either one leaves 1.
int32_t EngineMuteCount(const MuteSoloState& s, size_t k) { return (s.ownMute[k] ? 1 : 0) + (s.globalMuted[k] ? 1 : 0); }

// Hands every change of the flags since `before` to playback: one request
// per step of a track's count, so the engine's count is own + global share.
void RequestMuteChanges(Plugin& p, const MuteSoloState& before) {
  const MuteSoloState& now = p.view.panel.mute;
  for (size_t k = 0; k < static_cast<size_t>(kTrackCount); ++k) {
    const int32_t was = EngineMuteCount(before, k);
    const int32_t is = EngineMuteCount(now, k);
    if (was == is) continue;
    // Two steps at once cannot happen: each toggle changes one flag of a
    // track, and the global mute only its own share.
    RequestMute(p, static_cast<int32_t>(k), is > was);
  }
  // Copied even when no request went out: with every track empty the global mute flips without
  // changing any count, and muteAll must still follow it.
  p.view.muteAll = now.globalMute;
}

void RequestSoloChanges(Plugin& p, const MuteSoloState& before) {
  MuteSoloState& now = p.view.panel.mute;
  // Ons first, so a solo moving from one track to another never leaves the
  // count of soloed tracks at 0 in between (which would sound every track).
  for (size_t k = 0; k < static_cast<size_t>(kTrackCount); ++k)
    if (!before.soloed[k] && now.soloed[k]) RequestSolo(p, static_cast<int32_t>(k), true);
  for (size_t k = 0; k < static_cast<size_t>(kTrackCount); ++k)
    if (before.soloed[k] && !now.soloed[k]) RequestSolo(p, static_cast<int32_t>(k), false);
  // Runs after the flags have settled and even if no solo changed, so an audio mute switched by
  // hand is brought back in line with the solo count at the next solo operation while autoSolo is
  // on. The reference is not const because ApplyAutoAudioMute writes audioMute, and the service is
  // sent just when that value flipped.
  if (ApplyAutoAudioMute(now, p.prefs.autoSolo != 0)) SendHostService(p, kSvcMuteAudioTracks, now.audioMute ? 1 : 0);
}

}  // namespace

int32_t CurrentPanelTrack(const Plugin& p) {
  const int32_t row = p.store.currentRow;
  if (row < 0 || row >= kTrackCount) return -1;
  // The row order can hold an entry that is no track, so the looked-up value is checked as well as
  // the row.
  const int32_t track = p.store.rowOrder[row];
  return IsValidTrack(track) ? track : -1;
}

void ToggleTrackMute(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  const MuteSoloState before = p.view.panel.mute;
  ToggleTrackMute(p.view.panel.mute, track);
  RequestMuteChanges(p, before);
}

void ToggleGlobalMute(Plugin& p) {
  bool hasEvents[kTrackCount] = {};
  // Whether a track has events matters at switch-on. A track that gets its first events while the
  // global mute is on carries no share of it, and switching off then sends no request for that
  // track.
  for (size_t k = 0; k < static_cast<size_t>(kTrackCount); ++k) hasEvents[k] = p.store.tracks[k].count > 0;
  const MuteSoloState before = p.view.panel.mute;
  ToggleGlobalMute(p.view.panel.mute, hasEvents);
  RequestMuteChanges(p, before);
}

void ToggleTrackSolo(Plugin& p, int32_t track, bool ctrl) {
  const MuteSoloState before = p.view.panel.mute;
  ToggleTrackSolo(p.view.panel.mute, track, ctrl);
  RequestSoloChanges(p, before);
}

void ToggleExclusiveSolo(Plugin& p) {
  const MuteSoloState before = p.view.panel.mute;
  ToggleExclusiveSolo(p.view.panel.mute, CurrentPanelTrack(p));
  RequestSoloChanges(p, before);
}

void SoloFollowsTrack(Plugin& p, int32_t track) {
  // Without exclusive solo a change of the current track must leave the solos alone. Returning
  // here also skips the auto audio mute step in RequestSoloChanges, so a hand-set audio mute
  // survives the track change.
  if (!p.view.panel.mute.exclusiveSolo) return;
  const MuteSoloState before = p.view.panel.mute;
  SoloFollowsTrack(p.view.panel.mute, track);
  RequestSoloChanges(p, before);
}

void ToggleAudioMute(Plugin& p) {
  MuteSoloState& s = p.view.panel.mute;
  s.audioMute = !s.audioMute;
  SendHostService(p, kSvcMuteAudioTracks, s.audioMute ? 1 : 0);
}

bool ToggleRecordArm(Plugin& p, int32_t track) {
  if (!IsValidTrack(track) || p.host.transportMode != kModeStopped) return false;
  // ArmTrack reports success as 0, which becomes true here. Any mark other than the two named
  // leaves the track untouched and gives false.
  switch (p.recording.armedMark[track]) {
    case kMarkNotArmed: return ArmTrack(p, track, kNoInput) == 0;
    case kMarkArmed: DisarmTrack(p, track); return true;
    default: return false;
  }
}

void SetTrackVolume(Plugin& p, int32_t track, int32_t volume) {
  if (!IsValidTrack(track)) return;
  // The value is stored before the resend, because ResendVolume takes no volume and reads the
  // stored one when it sends directly.
  p.store.settings.volume[track] = std::clamp(volume, 0, kSliderMaxValue);
  ResendVolume(p, track);
}

void ResendVolume(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return;
  if (p.host.transportMode == kModePlaying) {
    RequestVolumeResend(p, track);
    return;
  }
  // Clamped again because the setting may have been written elsewhere than in SetTrackVolume; the
  // cast to a byte would otherwise wrap, turning 300 into 44.
  const int32_t v = std::clamp(p.store.settings.volume[track], 0, kSliderMaxValue);
  PlayOnTrack(p, track, kController, kCcVolume, static_cast<uint8_t>(v), false);
}

void SetTrackVelocityScale(Plugin& p, int32_t track, int32_t position) {
  if (IsValidTrack(track)) p.store.settings.velocityScale[track] = std::clamp(position, 0, kSliderMaxValue);
}

std::string SliderReadoutText(const Plugin& p, ValueReadout which) {
  const int32_t track = CurrentPanelTrack(p);
  if (track < 0) return std::string();
  switch (which) {
    case ValueReadout::kVolume: return VolumeReadout(p.store.settings.volume[track]);
    case ValueReadout::kVelocityScale: {
      // The stored value is a slider position that indexes the percentage table, not a percentage.
      // The clamp keeps the index inside the 0 to 127 range, and the read-out shows the entry's
      // distance from 100, so an entry of 150 would read +50%.
      const int32_t position = std::clamp(p.store.settings.velocityScale[track], 0, kSliderMaxValue);
      return VelocityScaleReadout(kVelocityPercent[position]);
    }
    case ValueReadout::kNone:
    case ValueReadout::kControllerValue: return std::string();
  }
  return std::string();
}

void PickGridCell(Plugin& p, int32_t index) {
  if (index >= 0 && index < kGridNoteCount) p.edit.gridNote = index;
  if (p.edit.gridLink) TellHostGrid(p);
}

void ToggleGridLink(Plugin& p) {
  p.edit.gridLink = !p.edit.gridLink;
  TellHostGrid(p);
}

void TellHostGrid(Plugin& p) {
  // With the link off, or with grid note 0, HostGridFor gives service 0 and index -1, so the host
  // is told to switch its snap off. ToggleGridLink relies on this to withdraw the grid when the
  // link is released.
  const HostGrid g = HostGridFor(p.edit.gridLink, p.edit.gridNote);
  SetHostGridSnap(p, g.service != 0, g.index);
}

void SoundPanelKey(Plugin& p, int32_t note, bool on) {
  const int32_t track = CurrentPanelTrack(p);
  // The range is tested before the narrowing cast, since a note of 256 would otherwise become key
  // 0.
  if (track < 0 || note < 0 || note > 127) return;
  const uint8_t key = static_cast<uint8_t>(note);
  if (on) {
    PlayOnTrack(p, track, kNoteOn, key, kPanelKeyVelocity, true);
  } else {
    PlayOnTrack(p, track, kNoteOff, key, 0, true);
  }
}

MenuList MonitorPortMenu(const Plugin& p) {
  MenuList menu;
  const int32_t chosen = p.prefs.input.monitoringInput.load(std::memory_order_relaxed);
  for (int32_t k = 0; k < kPortCount; ++k) {
    const InputPort& in = p.engine.inputs[k];
    // One byte longer than the stored label and zero-filled, so a label that uses its whole field
    // is still terminated when it is formatted as a string.
    char label[sizeof in.inLabel + 1] = {};
    std::memcpy(label, in.inLabel, sizeof in.inLabel);
    char text[96];
    std::snprintf(text, sizeof text, kMonitorPortFormat, static_cast<unsigned>(k + 1), label);
    uint32_t flags = k == chosen ? kMenuChecked : 0u;
    if (in.inDevice == kNoDevice) flags |= kMenuGrayed;
    if (k > 0 && k % 32 == 0) flags |= kMenuNewColumn;
    menu.push_back(MenuCommand(text, kMonitorMenuFirstId + k, flags));
  }
  return menu;
}

bool MonitoringIsOn(const Plugin& p) { return p.prefs.input.midiMonitoring.load(std::memory_order_relaxed) != 0; }

bool ChooseMonitorPort(Plugin& p, int32_t id) {
  // Reverses the id given in MonitorPortMenu: id 4005 is port index 5, which the menu shows as
  // Port 06.
  const int32_t port = id - kMonitorMenuFirstId;
  if (!IsValidPort(port)) return false;
  // The store has to sit between the two toggles, so that the first runs with the old port in the
  // preference and the second with the new one. Choosing the port already in use also goes through
  // both toggles.
  if (MonitoringIsOn(p)) {
    ToggleMonitoring(p);  // off on the old port
    p.prefs.input.monitoringInput.store(port, std::memory_order_relaxed);
    ToggleMonitoring(p);  // on on the new one
  } else {
    p.prefs.input.monitoringInput.store(port, std::memory_order_relaxed);
  }
  return true;
}

int32_t SoundingLevel(Plugin& p, int32_t track) {
  if (!IsValidTrack(track)) return 0;
  int32_t level = 0;
  LockGuard output(p.locks.output);
  for (uint8_t v : p.engine.playback.heldNotes[track]) level = std::max<int32_t>(level, v);
  return level;
}

void SoundingNotes(Plugin& p, int32_t track, uint8_t (&notes)[128]) {
  // Cleared before the track check, so an invalid track yields an all-zero array rather than the
  // caller's old contents. The parameter is a reference to an array, which makes sizeof the full
  // 128 bytes.
  std::memset(notes, 0, sizeof notes);
  if (!IsValidTrack(track)) return;
  LockGuard output(p.locks.output);
  std::memcpy(notes, p.engine.playback.heldNotes[track], sizeof notes);
}

void ToggleRowsPassed(Plugin& p, int32_t from, int32_t to) {
  if (to < 0 || to >= kTrackCount) return;
  PanelState& panel = p.view.panel;
  // Going from row 3 to 6 starts at 4 and toggles 4, 5 and 6; from 6 to 3 it toggles 5, 4 and 3.
  // With no valid starting row, only row `to` is toggled.
  const int32_t start = from < 0 || from >= kTrackCount ? to : (from < to ? from + 1 : from - 1);
  const int32_t step = start <= to ? 1 : -1;
  // Must precede the loop: for equal rows the computed start is one row before `to`, which would
  // toggle an unpassed row, or read index -1 when both are 0.
  if (from == to) return;
  for (int32_t row = start;; row += step) {
    const int32_t track = p.store.rowOrder[row];
    if (IsValidTrack(track)) panel.selected[Index(track)] = !panel.selected[Index(track)];
    if (row == to) break;
  }
}

void SelectAllTracks(Plugin& p) {
  for (bool& s : p.view.panel.selected) s = true;
}

void ClearTrackSelection(Plugin& p) {
  for (bool& s : p.view.panel.selected) s = false;
}

bool RowSelected(const Plugin& p, int32_t row) {
  if (row < 0 || row >= kTrackCount) return false;
  // The selection is kept by store track, so it stays with a track when the row order changes.
  const int32_t track = p.store.rowOrder[row];
  return IsValidTrack(track) && p.view.panel.selected[Index(track)];
}

bool ApplyVelocityScaleToTrack(Plugin& p) {
  const ControllerViewFilter& view = p.edit.controllerView;
  const int32_t track = CurrentPanelTrack(p);
  if (!view.on || !view.showsNoteOnVelocity || track < 0) return false;
  const int32_t position = std::clamp(p.store.settings.velocityScale[track], 0, kSliderMaxValue);
  DataTarget target;
  target.status = kNoteOn;
  WriteControllerValues(p, track, target, 0, kWholeTrackEnd, kVelocityPercent[position], kWriteScale);
  // Reset after the write, which has used the percentage. Playback also reads this position, so
  // leaving it would scale the rewritten velocities a second time.
  p.store.settings.velocityScale[track] = kDefaultVelocityScale;
  return true;
}

void NotesSoundingAt(const Plugin& p, int32_t track, uint32_t position, bool (&sounding)[128]) {
  for (bool& s : sounding) s = false;
  if (!IsValidTrack(track)) return;
  const EventArray& a = p.store.tracks[track];
  if (a.events == nullptr) return;
  for (uint32_t i = 0; i < a.count; ++i) {
    const SeqEvent& e = a.events[i];
    // Stopping here relies on the events being sorted by sample. An event exactly at the position
    // still counts.
    if (e.sample > position) break;
    const size_t note = static_cast<size_t>(e.data1 & 0x7F);
    // Notes are flagged, not counted: after two note-ons of the same key a single note-off clears
    // it.
    if (e.status == kNoteOn) sounding[note] = e.data2 != 0;
    if (e.status == kNoteOff) sounding[note] = false;
  }
}

namespace {

// Turns a popup's item index into the item's id. A cancelled menu, an index out of range, a
// separator and a greyed item all end as kNoMenuChoice.
int32_t ChosenId(const MenuList& menu, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= menu.size()) return kNoMenuChoice;
  const MenuItem& item = menu[static_cast<size_t>(index)];
  return (item.flags & (kMenuSeparator | kMenuGrayed)) != 0 ? kNoMenuChoice : item.id;
}

}  // namespace

bool RunNoteReadoutMenu(Plugin& p, int32_t control, ReadoutPopup popup, void* context) {
  if (control != kPanelOnVelocity && control != kPanelOffVelocity && control != kPanelStart &&
      control != kPanelLength)
    return false;
  // True although nothing is shown: the result says that the control belongs to this function, not
  // that an edit ran.
  if (!NoteMenusAllowed(p) || popup == nullptr) return true;
  switch (control) {
    case kPanelOnVelocity:
    case kPanelOffVelocity: {
      const bool noteOff = control == kPanelOffVelocity;
      const MenuList menu = VelocityMenu(noteOff);
      const int32_t id = ChosenId(menu, popup(context, menu));
      if (id == kNoMenuChoice) break;
      // The id packs two things: the remainder is the mode, and an id of at least
      // kVelocityFromKeyboard asks for a typed value. kVelocityFromKeyboard itself therefore means
      // mode 0, typed. A missing choice has to be sorted out first, or it would be split the same
      // way.
      const int32_t mode = id % kVelocityFromKeyboard;
      if (id >= kVelocityFromKeyboard) {
        VelocityEntryFromKeyboard(p, noteOff, mode);
        break;
      }
      const MenuList values = VelocityValueMenu(p, noteOff, mode, false);
      const int32_t item = popup(context, values);
      // The value menu's item index is passed on directly, unlike the first menu's choice, which
      // goes through its id. The bounds check drops a cancelled menu.
      if (item >= 0 && static_cast<size_t>(item) < values.size()) VelocityEntryFromMenu(p, noteOff, mode, item);
      break;
    }
    case kPanelStart: {
      const MenuList menu = QuantizeMenu();
      const int32_t id = ChosenId(menu, popup(context, menu));
      if (id == kNoMenuChoice) break;
      const QuantizeChoice choice = QuantizeMenuChoice(id);
      QuantizeNotes(p, choice.lean, choice.entire);
      break;
    }
    case kPanelLength: {
      const MenuList menu = DurationMenu();
      switch (ChosenId(menu, popup(context, menu))) {
        case 0: DurationToGrid(p); break;
        case 1: {
          const MenuList percents = PercentMenu(p.edit.remembered.durationScaleMenuItem);
          const int32_t item = popup(context, percents);
          if (item >= 0 && static_cast<size_t>(item) < percents.size()) ScaleDurationsFromMenu(p, item);
          break;
        }
        case 2: ScaleDurationsFromPrompt(p); break;
        default: break;
      }
      break;
    }
    default: break;
  }
  return true;
}
