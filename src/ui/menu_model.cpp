/*
 * Builds the main menu bar as a flat list from the plug-in's state. BuildMainMenu appends items
 * through a small Builder, so the order of the calls is the order on screen, and nesting comes
 * from pairing its Open and Close calls. The check marks come from preferences, view flags and
 * port state read while the list is built; labels that carry a value are formatted by helpers that
 * take the same state. The plug-in is passed as const, so a finished list is a snapshot that a
 * later change of setting does not reach.
 */
#include "ui/menu_model.h"

#include "edit/edit_menus.h"
#include "engine/ports.h"
#include "engine/recording.h"
#include "host/edit_commands.h"
#include "host/plugin.h"
#include "ui/commands.h"
#include "ui/main_model.h"

namespace {

// Collects items in call order. Each Open needs a Close after its last item: the markers are all
// that records nesting, so a missing Close would pull every later item of the bar into that
// submenu.
struct Builder {
  MenuList items;
  // The braces turn the enumerator into a uint32_t, so both arms of the conditional have the same
  // type as the item's flags.
  void Add(const char* text, int32_t id, bool checked = false) {
    items.push_back(MenuCommand(text, id, checked ? uint32_t{kMenuChecked} : 0u));
  }
  // Takes labels put together at run time, such as the latency text. It has no parameter for a
  // check mark, so an item that needs both must get its flags another way.
  void Add(const std::string& text, int32_t id) { items.push_back(MenuCommand(text, id)); }
  // A greyed item keeps its id and is not a marker, so FindMenuItem still finds it, just as it
  // finds an enabled command.
  void Grayed(const char* text, int32_t id) { items.push_back(MenuCommand(text, id, kMenuGrayed)); }
  void Separator() { items.push_back(MenuSeparator()); }
  void Open(const char* title) { items.push_back(MenuSubmenu(title)); }
  void Close() { items.push_back(MenuSubmenuEnd()); }
};

// The buffer starts zeroed and its size goes along with it, so the text would read as an empty
// string if nothing were written. The returned string owns its characters and outlives the buffer.
std::string LatencyText(const Plugin& p) {
  char text[96] = {};
  LatencyMenuText(p, text, sizeof text);
  return text;
}

std::string ChannelFilterText(const Plugin& p) {
  char text[96] = {};
  ChannelFilterMenuText(p, text, sizeof text);
  return text;
}

// Indexed by semitones above C: 0 is C, 3 is D#/Eb, 9 is A. BuildMainMenu adds the same index to
// kNoteColorFirstScale, so the order here must follow the order of the colour modes.
constexpr const char* kScaleNames[12] = {"C Scale",  "C#/Db Scale", "D Scale",     "D#/Eb Scale",
                                         "E Scale",  "F Scale",     "F#/Gb Scale", "G Scale",
                                         "G#/Ab Scale", "A Scale",  "A#/Bb Scale", "B Scale"};

}  // namespace

MenuList BuildMainMenu(const Plugin& p) {
  Builder b;
  // The marks of the colour and scale groups compare against these checked values, not the raw
  // preferences, so every item of a group is judged by the same number.
  const int32_t colorMode = ValidNoteColorMode(p.prefs.noteColorMode);
  const int32_t scale = ValidScaleType(p.prefs.scaleType);
  const bool linkF = p.prefs.linkFKeys != 0;
  // The two link items are never checked together, and the plain F-key link wins. With linkFKeys =
  // 1 and linkAltFKeys = 1, linkF is true and linkAlt is false.
  const bool linkAlt = p.prefs.linkAltFKeys != 0 && !linkF;

  b.Open("&File");
  b.Add("Open Midi Tessarin Session File", kCommandOpenSession);
  b.Add("Close Midi Tessarin Session", kCommandCloseSession);
  b.Separator();
  b.Add("Import Midi File", kCommandImportMidi);
  b.Add("Blend Midi File", kCommandBlendMidi);
  b.Add("Export Midi File", kCommandExportMidi);
  b.Separator();
  b.Open("F-Key File");
  b.Add("Open", kCommandOpenFKeyFile);
  b.Add("Save", kCommandSaveFKeyFile);
  b.Separator();
  b.Add("Save Default", kCommandSaveFKeyDefault);
  b.Add("Clear Default", kCommandClearFKeyDefault);
  b.Separator();
  b.Add("Link To Qel F-Keys", kCommandLinkFKeys, linkF);
  b.Add("Link To Qel Alt-F-Keys", kCommandLinkAltFKeys, linkAlt);
  b.Close();
  b.Open("Preferences File");
  b.Add("Save Default", kCommandSavePreferences);
  b.Add("Clear Default", kCommandClearPreferences);
  b.Close();
  b.Separator();
  b.Add("&Close", kCommandHideFromMenu);
  b.Close();

  b.Open("&Modify");
  b.Open("Note &Quantize");
  b.Add("Quantize To Grid  [Entire Note]\t{Q}", kCommandQuantize);
  b.Add("Quantize To Grid - Lean Earlier  [Entire Note]\t{Shift-Q}", kCommandQuantizeEarlier);
  b.Add("Quantize To Grid - Lean Later  [Entire Note]\t{Ctrl-Q}", kCommandQuantizeLater);
  b.Separator();
  b.Add("Quantize To Grid  [Start Time Only]", kCommandQuantizeStart);
  b.Add("Quantize To Grid - Lean Earlier  [Start Time Only]", kCommandQuantizeStartEarlier);
  b.Add("Quantize To Grid - Lean Later  [Start Time Only]", kCommandQuantizeStartLater);
  b.Separator();
  b.Grayed("Quantize To Grid - Advanced", kCommandQuantizeAdvanced);
  b.Separator();
  b.Add("Humanize [Entire Note]", kCommandHumanize);
  b.Add("Humanize [Start Time Only]", kCommandHumanizeStart);
  // A greyed text line rather than a separator, so it has an id of its own. The two items below it
  // show their current limits in their labels, which is why those are built from p.
  b.Grayed("- - -", kCommandHumanizeLabel);
  b.Add(HumanizeMinLabel(p), kCommandHumanizeMin);
  b.Add(HumanizeMaxLabel(p), kCommandHumanizeMax);
  b.Separator();
  b.Grayed("Humanize - Advanced", kCommandHumanizeAdvanced);
  b.Close();
  b.Open("Note &Velocity");
  b.Add("Note-On Velocity [Menu] - Set", kCommandNoteOnSetMenu);
  b.Add("Note-On Velocity [Menu] - Offset", kCommandNoteOnOffsetMenu);
  b.Add("Note-On Velocity [Menu] - Scale %", kCommandNoteOnScaleMenu);
  b.Add("Note-On Velocity [Keyboard] - Set", kCommandNoteOnSetKeyboard);
  b.Add("Note-On Velocity [Keyboard] - Offset", kCommandNoteOnOffsetKeyboard);
  b.Add("Note-On Velocity [Keyboard] - Scale %", kCommandNoteOnScaleKeyboard);
  b.Separator();
  b.Add("Note-Off Velocity [Menu] - Set", kCommandNoteOffSetMenu);
  b.Add("Note-Off Velocity [Menu] - Offset", kCommandNoteOffOffsetMenu);
  b.Add("Note-Off Velocity [Menu] - Scale %", kCommandNoteOffScaleMenu);
  b.Add("Note-Off Velocity [Keyboard] - Set", kCommandNoteOffSetKeyboard);
  b.Add("Note-Off Velocity [Keyboard] - Offset", kCommandNoteOffOffsetKeyboard);
  b.Add("Note-Off Velocity [Keyboard] - Scale %", kCommandNoteOffScaleKeyboard);
  b.Separator();
  b.Add("Note-On Velocity - Randomize", kCommandRandomizeNoteOn);
  b.Add("Note-Off Velocity - Randomize", kCommandRandomizeNoteOff);
  b.Grayed("- - -", kCommandVelocityLabel);
  b.Add(RandomizeMinLabel(p), kCommandRandomizeMin);
  b.Add(RandomizeMaxLabel(p), kCommandRandomizeMax);
  b.Separator();
  b.Grayed("Set Note Velocity - Advanced", kCommandVelocityAdvanced);
  b.Close();
  b.Open("Note &Duration");
  b.Add("Set Duration To Grid", kCommandDurationToGrid);
  b.Add("Scale Duration By Percentage [Menu]", kCommandDurationMenu);
  b.Add("Scale Duration By Percentage [Keyboard]", kCommandDurationKeyboard);
  b.Separator();
  b.Grayed("Set Note Duration - Advanced", kCommandDurationAdvanced);
  b.Close();
  b.Open("&Pitch");
  b.Add("Transpose Up 1 Octave", kCommandTransposeUp);
  b.Add("Transpose Dn 1 Octave", kCommandTransposeDown);
  b.Add("Transpose [Menu]", kCommandTransposeMenu);
  b.Separator();
  b.Grayed("Transpose Pitch - Advanced", kCommandTransposeAdvanced);
  b.Close();
  b.Separator();
  b.Add("Insert Measures Before Current", kCommandInsertMeasuresBefore);
  b.Add("Insert Measures After Current", kCommandInsertMeasuresAfter);
  b.Add("Delete Measures", kCommandDeleteMeasures);
  b.Close();

  b.Open("&View");
  b.Add("&MultiTrack", kCommandShowMultiTrack, p.view.multiTrackVisible);
  // An unavailable library gets a greyed item without a check mark, whatever patchLibraryVisible
  // says. Both branches use the same id, so a lookup by id works in either state.
  if (p.view.patchLibraryUnavailable) {
    b.Grayed("&Patch Library", kCommandShowPatchLibrary);
  } else {
    b.Add("&Patch Library", kCommandShowPatchLibrary, p.view.patchLibraryVisible);
  }
  b.Close();

  b.Open("&Display");
  b.Open("Note Color Mode");
  b.Add("Single Color Default", kCommandColorSingle, colorMode == kNoteColorSingle);
  b.Add("Full Spectrum", kCommandColorSpectrum, colorMode == kNoteColorSpectrum);
  b.Separator();
  // Root 9, for example, gives mode kNoteColorFirstScale + 9 with the label "A Scale", checked
  // when colorMode is that mode. The command id comes from CommandOfNoteColorMode, so this loop
  // does not assume that ids run in step with modes.
  for (int32_t root = 0; root < 12; ++root) {
    const int32_t mode = kNoteColorFirstScale + root;
    b.Add(kScaleNames[root], CommandOfNoteColorMode(mode), colorMode == mode);
  }
  b.Close();
  b.Open("Note Scale Type");
  b.Add("Major", kCommandScaleMajor, scale == kScaleMajor);
  b.Add("Minor", kCommandScaleMinor, scale == kScaleMinor);
  b.Close();
  // The Close before this one ends "Note Scale Type"; this one ends "&Display" itself.
  b.Close();

  b.Open("&Options");
  b.Add("Midi Device Setup", kCommandDeviceSetup);
  // This mark sums up all ports instead of showing one preference, so it has to be worked out
  // again after a change to any port.
  b.Add("Midi Short Msg Compatibility Mode", kCommandShortMsgMode, AnyShortMsgMode(p));
  b.Add(LatencyText(p), kCommandRecordLatency);
  b.Separator();
  b.Add("Instrument Patch Setup", kCommandInstrumentSetup);
  b.Add("Update Instrument Patch Database From .ini Files", kCommandUpdatePatchDatabase);
  b.Add("Export Instrument Patch Database To .ini Files", kCommandExportPatchDatabase);
  b.Separator();
  b.Add(ChannelFilterText(p), kCommandChannelFilter);
  b.Separator();
  b.Add("Auto Solo/Audio Mute", kCommandAutoSolo, p.prefs.autoSolo != 0);
  b.Close();

  b.Open("&Info");
  b.Add("Help &Contents", kCommandHelpContents);
  b.Add("Latest &Release Notes", kCommandReleaseNotes);
  b.Add("About...", kCommandAbout);
  b.Close();
  return b.items;
}
