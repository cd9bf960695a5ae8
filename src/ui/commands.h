// The main menu's commands: one table from command id to the operation it
// runs, and one RunCommand that every menu, key and host path goes through.
// The operations themselves belong to the subsystems (sessions, MIDI files,
// view keys and preferences, range edits, measures); what only a window can
// do (hide, show, popups, About) is asked of the window layer through
// CommandWindows.
//
// Window thread only.
#pragma once

#include <cstdint>

#include "timebase/tempo_commands.h"
#include "ui/menu_item.h"

struct Plugin;

enum CommandId : int32_t {
  kCommandHideFromMenu = 40001,
  kCommandDeviceSetup = 40002,
  kCommandInstrumentSetup = 40003,
  kCommandImportMidi = 40004,
  kCommandShowMultiTrack = 40008,
  kCommandOpenFKeyFile = 40010,
  kCommandSaveFKeyFile = 40011,
  kCommandSaveFKeyDefault = 40014,
  kCommandClearFKeyDefault = 40015,
  kCommandSavePreferences = 40016,
  kCommandClearPreferences = 40017,
  kCommandCloseSession = 40018,
  kCommandShowPatchLibrary = 40019,
  kCommandUpdatePatchDatabase = 40020,
  kCommandExportPatchDatabase = 40022,
  kCommandHelpContents = 40023,
  kCommandReleaseNotes = 40024,
  kCommandAbout = 40025,
  kCommandColorSingle = 40027,
  kCommandColorSpectrum = 40028,
  kCommandColorScaleC = 40029,    // 40029-40037: C .. G#/Ab
  kCommandColorScaleGSharp = 40037,
  kCommandColorScaleB = 40038,
  kCommandColorScaleA = 40039,
  kCommandColorScaleASharp = 40040,
  kCommandScaleMajor = 40041,
  kCommandScaleMinor = 40042,
  kCommandQuantize = 40047,
  kCommandQuantizeEarlier = 40048,
  kCommandQuantizeLater = 40049,
  kCommandQuantizeAdvanced = 40050,
  kCommandExportMidi = 40052,
  kCommandLinkFKeys = 40053,
  kCommandLinkAltFKeys = 40054,
  kCommandDurationToGrid = 40055,
  kCommandDurationMenu = 40056,
  kCommandDurationKeyboard = 40057,
  kCommandDurationAdvanced = 40058,
  kCommandNoteOnSetMenu = 40059,
  kCommandNoteOnOffsetMenu = 40060,
  kCommandNoteOnScaleMenu = 40061,
  kCommandNoteOffSetMenu = 40062,
  kCommandNoteOffOffsetMenu = 40063,
  kCommandNoteOffScaleMenu = 40064,
  kCommandVelocityAdvanced = 40065,
  kCommandNoteOnSetKeyboard = 40066,
  kCommandNoteOnOffsetKeyboard = 40067,
  kCommandNoteOnScaleKeyboard = 40068,
  kCommandNoteOffSetKeyboard = 40069,
  kCommandNoteOffOffsetKeyboard = 40070,
  kCommandNoteOffScaleKeyboard = 40071,
  kCommandShortMsgMode = 40074,
  kCommandAutoSolo = 40075,
  kCommandOpenSession = 40076,
  kCommandBlendMidi = 40077,
  kCommandTransposeUp = 40078,
  kCommandTransposeDown = 40079,
  kCommandTransposeMenu = 40080,
  kCommandTransposeAdvanced = 40081,
  kCommandInsertMeasuresBefore = 40082,
  kCommandDeleteMeasures = 40083,
  kCommandRecordLatency = 40084,
  kCommandQuantizeStart = 40085,
  kCommandQuantizeStartEarlier = 40086,
  kCommandQuantizeStartLater = 40087,
  kCommandRandomizeNoteOn = 40090,
  kCommandRandomizeMin = 40091,
  kCommandRandomizeMax = 40092,
  kCommandRandomizeNoteOff = 40093,
  kCommandHumanize = 40094,
  kCommandHumanizeStart = 40095,
  kCommandHumanizeMin = 40096,
  kCommandHumanizeMax = 40097,
  kCommandHumanizeLabel = 40099,
  kCommandVelocityLabel = 40100,
  kCommandHumanizeAdvanced = 40101,
  kCommandInsertMeasuresAfter = 40102,
  kCommandChannelFilter = 40103,
};

// The colour mode a colour item sets (its position in the menu is not its
// id order: "B Scale" is 40038), or -1 for another id.
int32_t NoteColorModeOfCommand(int32_t id);
int32_t CommandOfNoteColorMode(int32_t mode);

// What a command asks of the windows. Null members do nothing (and a null
// popup is dismissed).
struct CommandWindows {
  void* context = nullptr;
  void (*hidePlugin)(void* context, Plugin& p, bool storeLayout) = nullptr;
  // Show the window (kWindowMultiTrack or kWindowPatchLibrary), bring it to
  // the top and focus it.
  void (*showWindow)(void* context, Plugin& p, int32_t windowCode) = nullptr;
  void (*recallViewKey)(void* context, Plugin& p, int32_t slot) = nullptr;
  // The popup at the mouse position (moved 4 pixels right and down); the
  // chosen item's index in the list, or kNoMenuChoice.
  int32_t (*popupMenu)(void* context, Plugin& p, const MenuList& items) = nullptr;
  // The main menu's checks and labels after a setting changed.
  void (*syncMenu)(void* context, Plugin& p) = nullptr;
  // The note bars in full after a colour change.
  void (*redrawNotes)(void* context, Plugin& p) = nullptr;
  void (*showAbout)(void* context, Plugin& p) = nullptr;
  void (*showHelp)(void* context, Plugin& p) = nullptr;
  void (*showReleaseNotes)(void* context, Plugin& p) = nullptr;
  void (*openDeviceSetup)(void* context, Plugin& p) = nullptr;
  void (*openInstrumentSetup)(void* context, Plugin& p) = nullptr;
};

// Where the command was given: the mouse (prompts and popups open beside
// it) and the screen.
using CommandPlace = PromptPlace;

// Runs the command `id`. Returns false for an id that is not in the table
// (the greyed items among them), true otherwise.
bool RunCommand(Plugin& p, int32_t id, const CommandPlace& place, const CommandWindows& windows);

// Whether an id is in the table.
bool IsCommand(int32_t id);
