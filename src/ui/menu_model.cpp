#include "ui/menu_model.h"

#include "edit/edit_menus.h"
#include "engine/ports.h"
#include "engine/recording.h"
#include "host/plugin.h"
#include "ui/commands.h"
#include "ui/main_model.h"

namespace {

struct Builder {
  MenuList items;
  void Add(const char* text, int32_t id, bool checked = false) {
    items.push_back(MenuCommand(text, id, checked ? uint32_t{kMenuChecked} : 0u));
  }
  void Add(const std::string& text, int32_t id) { items.push_back(MenuCommand(text, id)); }
  void Grayed(const char* text, int32_t id) { items.push_back(MenuCommand(text, id, kMenuGrayed)); }
  void Separator() { items.push_back(MenuSeparator()); }
  void Open(const char* title) { items.push_back(MenuSubmenu(title)); }
  void Close() { items.push_back(MenuSubmenuEnd()); }
};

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

constexpr const char* kScaleNames[12] = {"C Scale",  "C#/Db Scale", "D Scale",     "D#/Eb Scale",
                                         "E Scale",  "F Scale",     "F#/Gb Scale", "G Scale",
                                         "G#/Ab Scale", "A Scale",  "A#/Bb Scale", "B Scale"};

}  // namespace

MenuList BuildMainMenu(const Plugin& p) {
  Builder b;
  const int32_t colorMode = ValidNoteColorMode(p.prefs.noteColorMode);
  const int32_t scale = ValidScaleType(p.prefs.scaleType);
  const bool linkF = p.prefs.linkFKeys != 0;
  const bool linkAlt = p.prefs.linkAltFKeys != 0 && !linkF;

  b.Open("&File");
  b.Add("Open Midi Tessarin Session File", kCmdOpenSession);
  b.Add("Close Midi Tessarin Session", kCmdCloseSession);
  b.Separator();
  b.Add("Import Midi File", kCmdImportMidi);
  b.Add("Blend Midi File", kCmdBlendMidi);
  b.Add("Export Midi File", kCmdExportMidi);
  b.Separator();
  b.Open("F-Key File");
  b.Add("Open", kCmdOpenFKeyFile);
  b.Add("Save", kCmdSaveFKeyFile);
  b.Separator();
  b.Add("Save Default", kCmdSaveFKeyDefault);
  b.Add("Clear Default", kCmdClearFKeyDefault);
  b.Separator();
  b.Add("Link To Qel F-Keys", kCmdLinkFKeys, linkF);
  b.Add("Link To Qel Alt-F-Keys", kCmdLinkAltFKeys, linkAlt);
  b.Close();
  b.Open("Preferences File");
  b.Add("Save Default", kCmdSavePreferences);
  b.Add("Clear Default", kCmdClearPreferences);
  b.Close();
  b.Separator();
  b.Add("&Close", kCmdHideFromMenu);
  b.Close();

  b.Open("&Modify");
  b.Open("Note &Quantize");
  b.Add("Quantize To Grid  [Entire Note]\t{Q}", kCmdQuantize);
  b.Add("Quantize To Grid - Lean Earlier  [Entire Note]\t{Shift-Q}", kCmdQuantizeEarlier);
  b.Add("Quantize To Grid - Lean Later  [Entire Note]\t{Ctrl-Q}", kCmdQuantizeLater);
  b.Separator();
  b.Add("Quantize To Grid  [Start Time Only]", kCmdQuantizeStart);
  b.Add("Quantize To Grid - Lean Earlier  [Start Time Only]", kCmdQuantizeStartEarlier);
  b.Add("Quantize To Grid - Lean Later  [Start Time Only]", kCmdQuantizeStartLater);
  b.Separator();
  b.Grayed("Quantize To Grid - Advanced", kCmdQuantizeAdvanced);
  b.Separator();
  b.Add("Humanize [Entire Note]", kCmdHumanize);
  b.Add("Humanize [Start Time Only]", kCmdHumanizeStart);
  b.Grayed("- - -", kCmdHumanizeLabel);
  b.Add(HumanizeMinLabel(p), kCmdHumanizeMin);
  b.Add(HumanizeMaxLabel(p), kCmdHumanizeMax);
  b.Separator();
  b.Grayed("Humanize - Advanced", kCmdHumanizeAdvanced);
  b.Close();
  b.Open("Note &Velocity");
  b.Add("Note-On Velocity [Menu] - Set", kCmdNoteOnSetMenu);
  b.Add("Note-On Velocity [Menu] - Offset", kCmdNoteOnOffsetMenu);
  b.Add("Note-On Velocity [Menu] - Scale %", kCmdNoteOnScaleMenu);
  b.Add("Note-On Velocity [Keyboard] - Set", kCmdNoteOnSetKeyboard);
  b.Add("Note-On Velocity [Keyboard] - Offset", kCmdNoteOnOffsetKeyboard);
  b.Add("Note-On Velocity [Keyboard] - Scale %", kCmdNoteOnScaleKeyboard);
  b.Separator();
  b.Add("Note-Off Velocity [Menu] - Set", kCmdNoteOffSetMenu);
  b.Add("Note-Off Velocity [Menu] - Offset", kCmdNoteOffOffsetMenu);
  b.Add("Note-Off Velocity [Menu] - Scale %", kCmdNoteOffScaleMenu);
  b.Add("Note-Off Velocity [Keyboard] - Set", kCmdNoteOffSetKeyboard);
  b.Add("Note-Off Velocity [Keyboard] - Offset", kCmdNoteOffOffsetKeyboard);
  b.Add("Note-Off Velocity [Keyboard] - Scale %", kCmdNoteOffScaleKeyboard);
  b.Separator();
  b.Add("Note-On Velocity - Randomize", kCmdRandomizeNoteOn);
  b.Add("Note-Off Velocity - Randomize", kCmdRandomizeNoteOff);
  b.Grayed("- - -", kCmdVelocityLabel);
  b.Add(RandomizeMinLabel(p), kCmdRandomizeMin);
  b.Add(RandomizeMaxLabel(p), kCmdRandomizeMax);
  b.Separator();
  b.Grayed("Set Note Velocity - Advanced", kCmdVelocityAdvanced);
  b.Close();
  b.Open("Note &Duration");
  b.Add("Set Duration To Grid", kCmdDurationToGrid);
  b.Add("Scale Duration By Percentage [Menu]", kCmdDurationMenu);
  b.Add("Scale Duration By Percentage [Keyboard]", kCmdDurationKeyboard);
  b.Separator();
  b.Grayed("Set Note Duration - Advanced", kCmdDurationAdvanced);
  b.Close();
  b.Open("&Pitch");
  b.Add("Transpose Up 1 Octave", kCmdTransposeUp);
  b.Add("Transpose Dn 1 Octave", kCmdTransposeDown);
  b.Add("Transpose [Menu]", kCmdTransposeMenu);
  b.Separator();
  b.Grayed("Transpose Pitch - Advanced", kCmdTransposeAdvanced);
  b.Close();
  b.Separator();
  b.Add("Insert Measures Before Current", kCmdInsertMeasuresBefore);
  b.Add("Insert Measures After Current", kCmdInsertMeasuresAfter);
  b.Add("Delete Measures", kCmdDeleteMeasures);
  b.Close();

  b.Open("&View");
  b.Add("&MultiTrack", kCmdShowMultiTrack, p.view.multiTrackVisible);
  b.Add("&Patch Library", kCmdShowPatchLibrary, p.view.patchLibraryVisible);
  b.Close();

  b.Open("&Display");
  b.Open("Note Color Mode");
  b.Add("Single Color Default", kCmdColorSingle, colorMode == kNoteColorSingle);
  b.Add("Full Spectrum", kCmdColorSpectrum, colorMode == kNoteColorSpectrum);
  b.Separator();
  for (int32_t root = 0; root < 12; ++root) {
    const int32_t mode = kNoteColorFirstScale + root;
    b.Add(kScaleNames[root], CommandOfNoteColorMode(mode), colorMode == mode);
  }
  b.Close();
  b.Open("Note Scale Type");
  b.Add("Major", kCmdScaleMajor, scale == kScaleMajor);
  b.Add("Minor", kCmdScaleMinor, scale == kScaleMinor);
  b.Close();
  b.Close();

  b.Open("&Options");
  b.Add("Midi Device Setup", kCmdDeviceSetup);
  b.Add("Midi Short Msg Compatibility Mode", kCmdShortMsgMode, AnyShortMsgMode(p));
  b.Add(LatencyText(p), kCmdRecordLatency);
  b.Separator();
  b.Add("Instrument Patch Setup", kCmdInstrumentSetup);
  b.Add("Update Instrument Patch Database From .ini Files", kCmdUpdatePatchDatabase);
  b.Add("Export Instrument Patch Database To .ini Files", kCmdExportPatchDatabase);
  b.Separator();
  b.Add(ChannelFilterText(p), kCmdChannelFilter);
  b.Separator();
  b.Add("Auto Solo/Audio Mute", kCmdAutoSolo, p.prefs.autoSolo != 0);
  b.Close();

  b.Open("&Info");
  b.Add("Help &Contents", kCmdHelpContents);
  b.Add("Latest &Release Notes", kCmdReleaseNotes);
  b.Add("About...", kCmdAbout);
  b.Close();
  return b.items;
}
