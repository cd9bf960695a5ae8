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
  kCmdHideFromMenu = 40001,
  kCmdDeviceSetup = 40002,
  kCmdInstrumentSetup = 40003,
  kCmdImportMidi = 40004,
  kCmdShowMultiTrack = 40008,
  kCmdOpenFKeyFile = 40010,
  kCmdSaveFKeyFile = 40011,
  kCmdSaveFKeyDefault = 40014,
  kCmdClearFKeyDefault = 40015,
  kCmdSavePreferences = 40016,
  kCmdClearPreferences = 40017,
  kCmdCloseSession = 40018,
  kCmdShowPatchLibrary = 40019,
  kCmdUpdatePatchDatabase = 40020,
  kCmdExportPatchDatabase = 40022,
  kCmdHelpContents = 40023,
  kCmdReleaseNotes = 40024,
  kCmdAbout = 40025,
  kCmdColorSingle = 40027,
  kCmdColorSpectrum = 40028,
  kCmdColorScaleC = 40029,    // 40029-40037: C .. G#/Ab
  kCmdColorScaleGSharp = 40037,
  kCmdColorScaleB = 40038,
  kCmdColorScaleA = 40039,
  kCmdColorScaleASharp = 40040,
  kCmdScaleMajor = 40041,
  kCmdScaleMinor = 40042,
  kCmdQuantize = 40047,
  kCmdQuantizeEarlier = 40048,
  kCmdQuantizeLater = 40049,
  kCmdQuantizeAdvanced = 40050,
  kCmdExportMidi = 40052,
  kCmdLinkFKeys = 40053,
  kCmdLinkAltFKeys = 40054,
  kCmdDurationToGrid = 40055,
  kCmdDurationMenu = 40056,
  kCmdDurationKeyboard = 40057,
  kCmdDurationAdvanced = 40058,
  kCmdNoteOnSetMenu = 40059,
  kCmdNoteOnOffsetMenu = 40060,
  kCmdNoteOnScaleMenu = 40061,
  kCmdNoteOffSetMenu = 40062,
  kCmdNoteOffOffsetMenu = 40063,
  kCmdNoteOffScaleMenu = 40064,
  kCmdVelocityAdvanced = 40065,
  kCmdNoteOnSetKeyboard = 40066,
  kCmdNoteOnOffsetKeyboard = 40067,
  kCmdNoteOnScaleKeyboard = 40068,
  kCmdNoteOffSetKeyboard = 40069,
  kCmdNoteOffOffsetKeyboard = 40070,
  kCmdNoteOffScaleKeyboard = 40071,
  kCmdShortMsgMode = 40074,
  kCmdAutoSolo = 40075,
  kCmdOpenSession = 40076,
  kCmdBlendMidi = 40077,
  kCmdTransposeUp = 40078,
  kCmdTransposeDown = 40079,
  kCmdTransposeMenu = 40080,
  kCmdTransposeAdvanced = 40081,
  kCmdInsertMeasuresBefore = 40082,
  kCmdDeleteMeasures = 40083,
  kCmdRecordLatency = 40084,
  kCmdQuantizeStart = 40085,
  kCmdQuantizeStartEarlier = 40086,
  kCmdQuantizeStartLater = 40087,
  kCmdRandomizeNoteOn = 40090,
  kCmdRandomizeMin = 40091,
  kCmdRandomizeMax = 40092,
  kCmdRandomizeNoteOff = 40093,
  kCmdHumanize = 40094,
  kCmdHumanizeStart = 40095,
  kCmdHumanizeMin = 40096,
  kCmdHumanizeMax = 40097,
  kCmdHumanizeLabel = 40099,
  kCmdVelocityLabel = 40100,
  kCmdHumanizeAdvanced = 40101,
  kCmdInsertMeasuresAfter = 40102,
  kCmdChannelFilter = 40103,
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
