/*
 * Turns a command id into the operation it stands for. RunCommand bundles its arguments into a
 * Call, looks the id up first among the note colour modes and then in kCommands, and runs the
 * matching captureless lambda. Range edits take their bounds from MarkedRangeNow, and menu-driven
 * ones go on to Popup before they edit. Settings are stored in the plug-in first and then
 * announced through Sync, because the window callbacks get just the plug-in and must find the new
 * value there. Nothing is kept between two commands apart from what the plug-in itself holds.
 */
#include "ui/commands.h"

#include <algorithm>
#include <array>

#include "edit/edit_menus.h"
#include "edit/edit_prompts.h"
#include "edit/range_ops.h"
#include "engine/ports.h"
#include "engine/recording.h"
#include "files/midi_export.h"
#include "files/midi_import.h"
#include "files/preferences.h"
#include "files/session.h"
#include "files/view_keys.h"
#include "host/edit_commands.h"
#include "host/patch_commands.h"
#include "host/plugin.h"
#include "patches/patch_database.h"
#include "timebase/meter_commands.h"
#include "ui/main_model.h"

namespace {

// Holds references, so it must not outlive the RunCommand call that builds it. The table's lambdas
// capture nothing, so whatever a command needs from its caller has to travel through here.
struct Call {
  Plugin& p;
  const CommandPlace& place;
  const CommandWindows& w;
};

// The marked range of the current track.
struct Range {
  int32_t row;
  uint32_t start;
  uint32_t end;
};
// Puts the two ends in order, since the view may hold them either way round: a stored start of 900
// and end of 300 become 300 and 900. Equal ends stay equal and give an empty range. The row is the
// store's current row and does not come from the marked range.
Range MarkedRangeNow(const Plugin& p) {
  const MarkedRange& r = p.view.range;
  return Range{p.store.currentRow, std::min(r.start, r.end), std::max(r.start, r.end)};
}

// The callback is not told what changed, so call this after the new setting is stored, not before.
void Sync(const Call& c) {
  if (c.w.syncMenu != nullptr) c.w.syncMenu(c.w.context, c.p);
}

// Tests the answer against the list, so a caller may use the result as a subscript without a check
// of its own. A negative index, one past the end and every answer to an empty list come back as
// kNoMenuChoice. The sign is tested before the cast, which would turn a negative index into a huge
// one.
int32_t Popup(const Call& c, const MenuList& items) {
  if (c.w.popupMenu == nullptr) return kNoMenuChoice;
  const int32_t index = c.w.popupMenu(c.w.context, c.p, items);
  return index >= 0 && static_cast<size_t>(index) < items.size() ? index : kNoMenuChoice;
}

// A lean of 50 serves the plain commands, 70 the earlier ones and 30 the later ones. The Start
// commands pass entire as false.
void Quantize(const Call& c, int32_t lean, bool entire) {
  const Range r = MarkedRangeNow(c.p);
  QuantizeRange(c.p, r.row, r.start, r.end, lean, entire);
}

void Humanize(const Call& c, bool entire) {
  const Range r = MarkedRangeNow(c.p);
  HumanizeRange(c.p, r.row, r.start, r.end, entire);
}

// Unlike the menu variant there is no CheckMarkedRange here, so an empty range reaches
// VelocityRangeFromKeyboard as it is.
void VelocityByKeyboard(const Call& c, bool noteOff, int32_t mode) {
  const Range r = MarkedRangeNow(c.p);
  VelocityRangeFromKeyboard(c.p, r.row, r.start, r.end, noteOff, mode);
}

// The range is checked before the value menu opens, so an empty range warns
// once and shows no menu.
void VelocityByMenu(const Call& c, bool noteOff, int32_t mode) {
  // A copy taken before the popup opens: the edit applies to the range that was checked, even if
  // the marks move while the menu is up.
  const Range r = MarkedRangeNow(c.p);
  if (!CheckMarkedRange(c.p, r.start, r.end)) return;
  // The choice is an index into this very menu, so the edit must get the same noteOff and mode the
  // menu was built with, or the index would be read against another list.
  const int32_t item = Popup(c, VelocityValueMenu(c.p, noteOff, mode, true));
  if (item != kNoMenuChoice) VelocityRangeFromMenu(c.p, r.row, r.start, r.end, noteOff, mode, item);
}

void Randomize(const Call& c, bool noteOff) {
  const Range r = MarkedRangeNow(c.p);
  RandomizeVelocityRange(c.p, r.row, r.start, r.end, noteOff);
}

// A false result from AskDeviation leaves the menu as it is, with no sync.
void Deviation(const Call& c, DeviationSetting which) {
  if (AskDeviation(c.p, which, c.place)) Sync(c);
}

void DurationByMenu(const Call& c) {
  const Range r = MarkedRangeNow(c.p);
  if (!CheckMarkedRange(c.p, r.start, r.end)) return;
  // The remembered item goes into building the menu; what gets applied is the item chosen now. A
  // dismissed menu leaves the range untouched.
  const int32_t item = Popup(c, PercentMenu(c.p.edit.remembered.durationScaleMenuItem));
  if (item != kNoMenuChoice) DurationRangeFromMenu(c.p, r.row, r.start, r.end, item);
}

void TransposeByMenu(const Call& c) {
  const Range r = MarkedRangeNow(c.p);
  if (!CheckMarkedRange(c.p, r.start, r.end)) return;
  // As with durations, the index is handed on without being translated, so TransposeRangeByMenu
  // has to count items the way TransposeMenu lists them.
  const int32_t item = Popup(c, TransposeMenu(c.p.edit.remembered.transposeMenuItem));
  if (item != kNoMenuChoice) TransposeRangeByMenu(c.p, r.row, r.start, r.end, item);
}

// The sync comes after the window call, so the menu is refreshed from the state that call leaves
// behind. It also runs when there is no showWindow callback.
void ShowWindow(const Call& c, int32_t code) {
  if (c.w.showWindow != nullptr) c.w.showWindow(c.w.context, c.p, code);
  Sync(c);
}

// The mode is stored first because both callbacks that follow receive just the plug-in and have no
// other way to learn the new mode.
void ColorMode(const Call& c, int32_t mode) {
  SetNoteColorMode(c.p, mode);
  Sync(c);
  if (c.w.redrawNotes != nullptr) c.w.redrawNotes(c.w.context, c.p);
}

void Scale(const Call& c, int32_t type) {
  SetScaleType(c.p, type);
  Sync(c);
  if (c.w.redrawNotes != nullptr) c.w.redrawNotes(c.w.context, c.p);
}

// The port menu comes back after every choice until it is dismissed.
void ShortMsgPorts(const Call& c) {
  // With the transport in any other mode the command ends here and no menu opens.
  if (c.p.host.transportMode != kModeStopped) return;
  for (;;) {
    // Built anew in every round, so the menu reflects the toggle just made. The index is valid for
    // this list alone, which is why the id is looked up in it before the next round replaces it.
    const MenuList menu = ShortMsgMenu(c.p);
    const int32_t index = Popup(c, menu);
    if (index == kNoMenuChoice) break;
    ToggleShortMsgMode(c.p, menu[static_cast<size_t>(index)].id);
    Sync(c);
  }
}

// Takes a single choice and closes, unlike the port menu. The list stays in a local because the
// popup returns an index, while ChooseChannelFilterItem wants the item's id.
void ChannelFilter(const Call& c) {
  const MenuList menu = ChannelFilterMenu(c.p);
  const int32_t index = Popup(c, menu);
  if (index == kNoMenuChoice) return;
  ChooseChannelFilterItem(c.p, menu[static_cast<size_t>(index)].id);
  Sync(c);
}

// The second argument is a pointer to a data member that is itself a function pointer: c.w.*fn
// picks that callback out of this call's windows. It fits callbacks taking just the context and
// the plug-in, so hidePlugin, with its extra flag, is called directly in the table.
void Window(const Call& c, void (*CommandWindows::*fn)(void*, Plugin&)) {
  if (c.w.*fn != nullptr) (c.w.*fn)(c.w.context, c.p);
}

using Run = void (*)(const Call&);
// A plain function pointer keeps the table constexpr. A lambda converts to it as long as it
// captures nothing, so a new entry must take everything from its Call.
struct CommandEntry {
  int32_t id;
  Run run;
};

// clang-format off
constexpr CommandEntry kCommands[] = {
    {kCommandOpenSession, [](const Call& c) { OpenSessionFile(c.p); }},
    {kCommandCloseSession, [](const Call& c) { c.p.host.sessionPresent = false; CloseSession(c.p); }},
    {kCommandImportMidi, [](const Call& c) { ImportMidiFile(c.p); }},
    {kCommandBlendMidi, [](const Call& c) { BlendMidiFile(c.p); }},
    {kCommandExportMidi, [](const Call& c) { ExportMidiFile(c.p); }},
    {kCommandOpenFKeyFile, [](const Call& c) {
       // The working slot is recalled after the file has been read, and just for a result of 0;
       // any other result leaves the current view alone.
       if (OpenViewKeyFile(c.p, false) == 0 && c.w.recallViewKey != nullptr)
         c.w.recallViewKey(c.w.context, c.p, kWorkingViewKeySlot);
     }},
    {kCommandSaveFKeyFile, [](const Call& c) { SaveViewKeyFile(c.p, false, false); }},
    {kCommandSaveFKeyDefault, [](const Call& c) { SaveViewKeyFile(c.p, true, false); }},
    {kCommandClearFKeyDefault, [](const Call& c) { ClearViewKeyDefault(c.p); }},
    {kCommandLinkFKeys, [](const Call& c) { ToggleFKeyLink(c.p, false); Sync(c); }},
    {kCommandLinkAltFKeys, [](const Call& c) { ToggleFKeyLink(c.p, true); Sync(c); }},
    {kCommandSavePreferences, [](const Call& c) { SavePreferences(c.p); }},
    {kCommandClearPreferences, [](const Call& c) { ClearPreferences(c.p); }},
    {kCommandHideFromMenu, [](const Call& c) { if (c.w.hidePlugin != nullptr) c.w.hidePlugin(c.w.context, c.p, true); }},

    {kCommandQuantize, [](const Call& c) { Quantize(c, 50, true); }},
    {kCommandQuantizeEarlier, [](const Call& c) { Quantize(c, 70, true); }},
    {kCommandQuantizeLater, [](const Call& c) { Quantize(c, 30, true); }},
    {kCommandQuantizeStart, [](const Call& c) { Quantize(c, 50, false); }},
    {kCommandQuantizeStartEarlier, [](const Call& c) { Quantize(c, 70, false); }},
    {kCommandQuantizeStartLater, [](const Call& c) { Quantize(c, 30, false); }},
    {kCommandHumanize, [](const Call& c) { Humanize(c, true); }},
    {kCommandHumanizeStart, [](const Call& c) { Humanize(c, false); }},
    {kCommandHumanizeMin, [](const Call& c) { Deviation(c, DeviationSetting::kHumanizeMin); }},
    {kCommandHumanizeMax, [](const Call& c) { Deviation(c, DeviationSetting::kHumanizeMax); }},

    {kCommandNoteOnSetMenu, [](const Call& c) { VelocityByMenu(c, false, kVelocitySet); }},
    {kCommandNoteOnOffsetMenu, [](const Call& c) { VelocityByMenu(c, false, kVelocityOffset); }},
    {kCommandNoteOnScaleMenu, [](const Call& c) { VelocityByMenu(c, false, kVelocityScale); }},
    {kCommandNoteOnSetKeyboard, [](const Call& c) { VelocityByKeyboard(c, false, kVelocitySet); }},
    {kCommandNoteOnOffsetKeyboard, [](const Call& c) { VelocityByKeyboard(c, false, kVelocityOffset); }},
    {kCommandNoteOnScaleKeyboard, [](const Call& c) { VelocityByKeyboard(c, false, kVelocityScale); }},
    {kCommandNoteOffSetMenu, [](const Call& c) { VelocityByMenu(c, true, kVelocitySet); }},
    {kCommandNoteOffOffsetMenu, [](const Call& c) { VelocityByMenu(c, true, kVelocityOffset); }},
    {kCommandNoteOffScaleMenu, [](const Call& c) { VelocityByMenu(c, true, kVelocityScale); }},
    {kCommandNoteOffSetKeyboard, [](const Call& c) { VelocityByKeyboard(c, true, kVelocitySet); }},
    {kCommandNoteOffOffsetKeyboard, [](const Call& c) { VelocityByKeyboard(c, true, kVelocityOffset); }},
    {kCommandNoteOffScaleKeyboard, [](const Call& c) { VelocityByKeyboard(c, true, kVelocityScale); }},
    {kCommandRandomizeNoteOn, [](const Call& c) { Randomize(c, false); }},
    {kCommandRandomizeNoteOff, [](const Call& c) { Randomize(c, true); }},
    {kCommandRandomizeMin, [](const Call& c) { Deviation(c, DeviationSetting::kRandomizeMin); }},
    {kCommandRandomizeMax, [](const Call& c) { Deviation(c, DeviationSetting::kRandomizeMax); }},

    {kCommandDurationToGrid, [](const Call& c) {
       const Range r = MarkedRangeNow(c.p);
       DurationRange(c.p, r.row, r.start, r.end, 0, 100);
     }},
    {kCommandDurationMenu, [](const Call& c) { DurationByMenu(c); }},
    {kCommandDurationKeyboard, [](const Call& c) {
       const Range r = MarkedRangeNow(c.p);
       DurationRangeFromPrompt(c.p, r.row, r.start, r.end);
     }},
    {kCommandTransposeUp, [](const Call& c) {
       const Range r = MarkedRangeNow(c.p);
       TransposeRange(c.p, r.row, r.start, r.end, 12);
     }},
    {kCommandTransposeDown, [](const Call& c) {
       const Range r = MarkedRangeNow(c.p);
       TransposeRange(c.p, r.row, r.start, r.end, -12);
     }},
    {kCommandTransposeMenu, [](const Call& c) { TransposeByMenu(c); }},
    {kCommandInsertMeasuresBefore, [](const Call& c) { AskInsertMeasuresBefore(c.p, c.place); }},
    {kCommandInsertMeasuresAfter, [](const Call& c) { AskInsertMeasuresAfter(c.p, c.place); }},
    {kCommandDeleteMeasures, [](const Call& c) { AskDeleteMeasures(c.p, c.place); }},

    {kCommandShowMultiTrack, [](const Call& c) { ShowWindow(c, kWindowMultiTrack); }},
    {kCommandShowPatchLibrary, [](const Call& c) { ShowWindow(c, kWindowPatchLibrary); }},
    {kCommandScaleMajor, [](const Call& c) { Scale(c, kScaleMajor); }},
    {kCommandScaleMinor, [](const Call& c) { Scale(c, kScaleMinor); }},

    {kCommandDeviceSetup, [](const Call& c) { Window(c, &CommandWindows::openDeviceSetup); }},
    {kCommandShortMsgMode, [](const Call& c) { ShortMsgPorts(c); }},
    {kCommandRecordLatency, [](const Call& c) {
       // Syncs the menu only when SetLatencyAdjust reports true, the same pattern as Deviation.
       if (SetLatencyAdjust(c.p, c.place.mouseX, c.place.mouseY, c.place.screenWidth, c.place.screenHeight)) Sync(c);
     }},
    {kCommandInstrumentSetup, [](const Call& c) { Window(c, &CommandWindows::openInstrumentSetup); }},
    {kCommandUpdatePatchDatabase, [](const Call& c) { UpdatePatchDatabase(c.p); }},
    {kCommandExportPatchDatabase, [](const Call& c) { ExportPatchDatabase(c.p); }},
    {kCommandChannelFilter, [](const Call& c) { ChannelFilter(c); }},
    {kCommandAutoSolo, [](const Call& c) { c.p.prefs.autoSolo = c.p.prefs.autoSolo != 0 ? 0 : 1; Sync(c); }},
    {kCommandHelpContents, [](const Call& c) { Window(c, &CommandWindows::showHelp); }},
    {kCommandReleaseNotes, [](const Call& c) { Window(c, &CommandWindows::showReleaseNotes); }},
    {kCommandAbout, [](const Call& c) { Window(c, &CommandWindows::showAbout); }},
};
// clang-format on

// Menu order of the colour modes 0-13.
constexpr std::array<int32_t, kNoteColorModeCount> kColorModeCommands = {
    kCommandColorSingle, kCommandColorSpectrum, 40029, 40030, 40031, 40032, 40033, 40034, 40035, 40036, 40037,
    kCommandColorScaleA, kCommandColorScaleASharp, kCommandColorScaleB,
};

// A linear search, since the table is in menu order and not sorted by id. If an id were entered
// twice, the first entry would win. The pointer refers to the static table and stays valid.
const CommandEntry* FindCommand(int32_t id) {
  for (const CommandEntry& e : kCommands)
    if (e.id == id) return &e;
  // Ids can be declared in CommandId and still end here: kCommandQuantizeAdvanced (40050) has no
  // entry, for example.
  return nullptr;
}

}  // namespace

// The mode is the position in kColorModeCommands, so reordering that array changes what each mode
// number means. 40027 gives 0, 40029 gives 2, and 40038 gives 13 although 40039 gives 11.
int32_t NoteColorModeOfCommand(int32_t id) {
  for (size_t m = 0; m < kColorModeCommands.size(); ++m)
    if (kColorModeCommands[m] == id) return static_cast<int32_t>(m);
  return -1;
}

// The inverse lookup: mode 13 gives 40038. The array subscript is unchecked, so it relies on
// ValidNoteColorMode returning a value from 0 to 13.
int32_t CommandOfNoteColorMode(int32_t mode) {
  return kColorModeCommands[static_cast<size_t>(ValidNoteColorMode(mode))];
}

// Asks the same two tables as RunCommand, so it is true for just those ids that RunCommand would
// accept.
bool IsCommand(int32_t id) { return FindCommand(id) != nullptr || NoteColorModeOfCommand(id) >= 0; }

bool RunCommand(Plugin& p, int32_t id, const CommandPlace& place, const CommandWindows& windows) {
  const Call call{p, place, windows};
  // Colour ids have no entry in kCommands and must be caught here. Mode 0 is a real mode, hence
  // the test for >= 0 and not for nonzero.
  if (const int32_t mode = NoteColorModeOfCommand(id); mode >= 0) {
    ColorMode(call, mode);
    return true;
  }
  const CommandEntry* entry = FindCommand(id);
  if (entry == nullptr) return false;
  // The true that follows means the id was known, not that anything changed: a dismissed popup or
  // a missing window callback ends the same way.
  entry->run(call);
  return true;
}
