// The skin: every bitmap the windows draw from, by name and with the size the
// windows are laid out for, the layout measures taken from those sizes, the
// rectangles of the controls painted on the bitmaps, the cursors with their
// hot spots and the fixed colours. One table for the skin generator (which
// draws each bitmap at exactly this size), the plug-in (which loads them by
// name and runs on these sizes when the skin library cannot be loaded) and
// the tests. Portable: no system headers.
//
// Coordinates: rectangles include both edges (ui/geometry.h). Control-panel
// rectangles are relative to the panel's top-left corner, which lies just
// below the multitrack window's title bar; row rectangles to the row's
// top-left corner; time-strip rectangles to the strip's top-left corner.
#pragma once

#include <array>
#include <cstdint>

#include "ui/geometry.h"

inline constexpr const char* kSkinLibraryFileName = "Studio_Midi_Tessarin_Graphics.dll";

// The bitmaps, in the order they are loaded.
enum SkinBitmapId : int32_t {
  kSkinMainBackGround = 0,
  kSkinBackGround01,
  kSkinBackPlate01,
  kSkinBackPlate02,
  kSkinTitleBarMainBeg,
  kSkinTitleBarMainTile,
  kSkinTitleBarMainSys,
  kSkinTitleBarBeg,
  kSkinTitleBarTile,
  kSkinTitleBarClose,
  kSkinTitleBarOk,
  kSkinMtBtnBar,
  kSkinMtClient,
  kSkinMtTrack,
  kSkinMtMstrTrack,
  kSkinMtLiteGreen,
  kSkinMtLiteYellow,
  kSkinMtLiteBlue,
  kSkinMtLiteRed,
  kSkinMtNotes,
  kSkinMtBtnStopOn,
  kSkinMtBtnPlayOn,
  kSkinMtBtnRecOn,
  kSkinKnobYellow,
  kSkinKnobGreen,
  kSkinKnobPurple,
  kSkinMeter,
  kSkinMtMetronomeFlip,
  kSkinMsBtnBar,
  kSkinMpsBtnBar,
  kSkinPianoKeyCFTop,  // the eleven pressed-key images, index 0 to 10
  kSkinPianoKeyCFBot,
  kSkinPianoKeyDTop,
  kSkinPianoKeyDBot,
  kSkinPianoKeyEBTop,
  kSkinPianoKeyEBBot,
  kSkinPianoKeyGATop,
  kSkinPianoKeyGABot,
  kSkinPianoKeySharp,
  kSkinPianoKeyLastTop,
  kSkinPianoKeyLastBot,
  kSkinPatchLibBtnBar,
  kSkinPatchLibClient,
  kSkinPatchLibGrpBtnBar,
  kSkinPatchLibGrpClient,
  kSkinBitmapCount
};

struct SkinBitmapEntry {
  const char* name;
  int32_t widthPx;
  int32_t heightPx;
  bool asDibSection;  // loaded as a device-independent section (rows composed by direct copies)
};

// Name and laid-out size of every bitmap, indexed by SkinBitmapId. The sizes
// are also the built-in fallback when the skin library cannot be loaded.
inline constexpr std::array<SkinBitmapEntry, kSkinBitmapCount> kSkinBitmaps = {{
    {"Main_BackGround", 64, 64, false},
    {"BackGround_01", 64, 64, false},
    {"BackPlate_01", 440, 432, false},   // device setup: bar, then 12 rows 32 apart from y 40
    {"BackPlate_02", 380, 610, false},   // instrument setup: 88 + 16 x 32 + 10
    {"TitleBar_Main_Beg", 120, 20, false},
    {"TitleBar_Main_Tile", 8, 20, false},
    {"TitleBar_Main_Sys", 170, 20, false},
    {"TitleBar_Beg", 100, 20, false},
    {"TitleBar_Tile", 8, 20, false},
    {"TitleBar_Close", 20, 20, false},
    {"TitleBar_Ok", 28, 20, false},
    {"MT_Btn_Bar_Y", 930, 165, false},
    {"MT_Client_Y", 64, 165, false},
    {"MT_Track", 236, 60, true},
    {"MT_MstrTrack", 236, 32, true},
    {"MT_Lite_Green", 24, 18, false},
    {"MT_Lite_Yellow", 24, 18, false},
    {"MT_Lite_Blue", 24, 18, false},
    {"MT_Lite_Red", 24, 18, false},
    {"MT_Notes", 272, 93, false},
    {"MT_Btn_Stop_On", 34, 24, false},
    {"MT_Btn_Play_On", 34, 24, false},
    {"MT_Btn_Rec_On", 34, 24, false},
    {"Knob_Yellow", 19, 12, false},
    {"Knob_Green", 19, 12, false},
    {"Knob_Purple", 19, 12, false},
    {"Meter", 130, 8, false},
    {"MT_Metronome_Flip", 24, 18, false},
    {"Ms_Btn_Bar_Y", 440, 30, false},
    {"Mps_Btn_Bar_Y", 380, 30, false},
    {"Piano_Key_C_F_Top", 5, 31, false},
    {"Piano_Key_C_F_Bot", 9, 22, false},
    {"Piano_Key_D_Top", 5, 31, false},
    {"Piano_Key_D_Bot", 9, 22, false},
    {"Piano_Key_E_B_Top", 5, 31, false},
    {"Piano_Key_E_B_Bot", 9, 22, false},
    {"Piano_Key_G_A_Top", 4, 31, false},
    {"Piano_Key_G_A_Bot", 9, 22, false},
    {"Piano_Key_Sharp", 7, 31, false},
    {"Piano_Key_Last_Top", 7, 31, false},
    {"Piano_Key_Last_Bot", 9, 22, false},
    {"Patch_Lib_Btn_Bar_Y", 360, 40, false},
    {"Patch_Lib_Client_Y", 64, 64, false},
    {"Patch_Lib_Grp_Btn_Bar_Y", 300, 30, false},
    {"Patch_Lib_Grp_Client_Y", 64, 64, false},
}};

inline constexpr int32_t kPianoKeyImageCount = 11;
inline constexpr SkinBitmapId kPianoKeyImageFirst = kSkinPianoKeyCFTop;

// The sizes actually in use: loaded from the skin, or the table's.
struct SkinSizes {
  std::array<Size, kSkinBitmapCount> bitmaps{};
};

// The table's sizes.
SkinSizes FallbackSkinSizes();

// A size that cannot be drawn with (zero or negative) is replaced by the
// table's, so later divisions and copies never see 0.
Size UsableSkinSize(const SkinSizes& sizes, SkinBitmapId id);

// ---------------------------------------------------------------------------
// Layout measures taken from the skin.

inline constexpr int32_t kHeaderSeparatorWidthPx = 4;  // between the row headers and the note area
inline constexpr int32_t kLargestRowHeightCapPx = 570;
inline constexpr int32_t kLargestRowScreenMarginPx = 300;
inline constexpr int32_t kRowHeightStepPx = 20;

struct SkinLayout {
  int32_t titleBarHeight = 0;          // secondary windows' content starts below it
  int32_t mainTitleHeight = 0;         // the main window's title strip
  int32_t mainTitleSysWidth = 0;       // its right part with the close button
  int32_t panelHeight = 0;             // the control panel: the height of "MT_Client_Y"
  int32_t multitrackHeaderHeight = 0;  // title bar + panel: where the rows begin
  int32_t smallestRowHeight = 0;       // the row bitmap's height
  int32_t headerRight = 0;             // width of the row header bitmap
  int32_t trackAreaLeft = 0;           // headerRight + the separator
  int32_t rulerHeight = 0;             // the time strip
  int32_t patchLibraryBarHeight = 0;
  int32_t patchGroupBarHeight = 0;
  int32_t panelImageWidth = 0;         // "MT_Btn_Bar_Y": where the panel's tiling starts
};

SkinLayout DeriveSkinLayout(const SkinSizes& sizes);

// min(570, screen height - 300), never below the smallest row height.
int32_t LargestRowHeight(const SkinLayout& layout, int32_t screenHeightPx);

// A row height read from a file or asked for, brought into the allowed range
// (a stored 40 becomes the smallest row, 60).
int32_t ClampRowHeight(const SkinLayout& layout, int32_t rowHeightPx, int32_t screenHeightPx);

// Frame measures of the system (each one frame, not doubled).
struct FrameMetrics {
  int32_t dialogFrameWidthPx = 0;
  int32_t dialogFrameHeightPx = 0;
  int32_t menuHeightPx = 0;
};

// The main window's smallest outer size: two dialog frames + "TitleBar_Main_Sys"
// wide; menu + two dialog frames + the title strip high.
Size MainMinTrackSize(const SkinLayout& layout, const FrameMetrics& frames);

// Instrument setup window client height below its title: 88 + 16 x 32 + 10.
inline constexpr int32_t kInstrumentSetupBodyHeightPx = 88 + 16 * 32 + 10;
// Device setup: rows from 40 below the title bar, 32 apart, 12 of them.
inline constexpr int32_t kDeviceSetupRowTopPx = 40;
inline constexpr int32_t kDeviceSetupRowPitchPx = 32;
inline constexpr int32_t kDeviceSetupRowCount = 12;

// ---------------------------------------------------------------------------
// Rectangles painted on the bitmaps.

// "TitleBar_Main_Sys": the close button.
inline constexpr Rect kMainTitleCloseRect{136, 1, 167, 18};

// The multitrack control panel ("MT_Btn_Bar_Y").
enum PanelControl : int32_t {
  kPanelTrackMenu = 0,
  kPanelStop,
  kPanelPlay,
  kPanelRecord,
  kPanelSelectMode,
  kPanelGridNote,
  kPanelGridLink,
  kPanelStepSlower,
  kPanelStepMode,
  kPanelStepFaster,
  kPanelStepDraw,
  kPanelTempo,
  kPanelTempoMenu,
  kPanelTimeSignature,
  kPanelInputMonitor,
  kPanelAudioMute,
  kPanelGlobalMute,
  kPanelExclusiveSolo,
  kPanelMetronome,
  kPanelNoteName,
  kPanelNoteDown,
  kPanelNoteUp,
  kPanelOnVelocity,
  kPanelOnVelocityDown,
  kPanelOnVelocityUp,
  kPanelOffVelocity,
  kPanelOffVelocityDown,
  kPanelOffVelocityUp,
  kPanelStart,
  kPanelStartDown,
  kPanelStartUp,
  kPanelLength,
  kPanelLengthDown,
  kPanelLengthUp,
  kPanelControllerView,
  kPanelTypeFilter,
  kPanelValue,
  kPanelValueDown,
  kPanelValueUp,
  kPanelTypeReadout,
  kPanelVolumeSlider,
  kPanelVolumeUp,
  kPanelVolumeDown,
  kPanelVelocitySlider,
  kPanelVelocityUp,
  kPanelVelocityDown,
  kPanelControllerSlider,
  kPanelControllerUp,
  kPanelControllerDown,
  kPanelKeyboard,
  kPanelControlCount
};

inline constexpr std::array<Rect, kPanelControlCount> kPanelRects = {{
    {27, 81, 59, 110},    // track menu
    {66, 84, 99, 107},    // stop
    {104, 84, 137, 107},  // play
    {142, 84, 175, 107},  // record
    {189, 82, 212, 99},   // select mode
    {227, 81, 261, 112},  // grid note
    {266, 82, 289, 99},   // grid link
    {296, 82, 312, 99},   // step slower
    {312, 82, 335, 99},   // step mode
    {335, 82, 351, 99},   // step faster
    {375, 82, 398, 99},   // step drawing
    {422, 89, 507, 107},  // tempo
    {511, 81, 545, 112},  // tempo menu
    {550, 81, 578, 112},  // time signature
    {597, 82, 620, 99},   // input monitor
    {647, 82, 670, 99},   // audio mute
    {704, 82, 727, 99},   // global mute
    {750, 82, 773, 99},   // exclusive solo
    {778, 82, 801, 99},   // click indicator ("MT_Metronome_Flip")
    {10, 122, 54, 141},   // note name read-out
    {7, 146, 31, 158},    // note -
    {33, 146, 57, 158},   // note +
    {66, 122, 112, 141},  // on-velocity read-out
    {64, 146, 88, 158},
    {90, 146, 114, 158},
    {123, 122, 169, 141},  // off-velocity read-out
    {121, 146, 145, 158},
    {147, 146, 171, 158},
    {181, 122, 284, 141},  // start read-out
    {178, 146, 231, 158},
    {234, 146, 287, 158},
    {297, 122, 400, 141},  // length read-out
    {294, 146, 347, 158},
    {350, 146, 403, 158},
    {428, 123, 451, 140},  // controller view
    {469, 123, 492, 140},  // type filter
    {504, 123, 559, 140},  // value read-out
    {499, 145, 531, 158},
    {532, 145, 564, 158},
    {573, 123, 790, 140},  // type read-out
    {821, 5, 839, 155},    // volume slider
    {804, 5, 816, 62},
    {804, 92, 816, 157},
    {862, 5, 880, 155},    // velocity-scale slider
    {845, 5, 857, 62},
    {845, 92, 857, 157},
    {903, 5, 921, 155},    // controller-value slider
    {886, 5, 898, 62},
    {886, 92, 898, 157},
    {25, 23, 776, 77},     // piano keyboard
}};

// Piano keyboard: octave k starts at x = 25 + 70 k, white keys 10 wide.
inline constexpr int32_t kKeyboardLeftPx = 25;
inline constexpr int32_t kKeyboardOctaveWidthPx = 70;
inline constexpr int32_t kKeyboardWhiteKeyWidthPx = 10;
inline constexpr int32_t kKeyboardLowerTopPx = 55;  // below the black keys

// Where a lit key image goes: x = 70 x octave + left, y = top; index into the
// eleven pressed-key images, -1 for no image.
struct KeyImagePlace {
  int32_t left;
  int32_t top;
  int32_t index;
};

// Per pitch class 0 (C) to 11 (B): the upper and the lower image.
inline constexpr std::array<KeyImagePlace, 12> kKeyUpperImages = {{
    {26, 24, 0}, {31, 24, 8}, {38, 24, 2}, {43, 24, 8}, {50, 24, 4}, {56, 24, 0},
    {61, 24, 8}, {68, 24, 6}, {72, 24, 8}, {79, 24, 6}, {83, 24, 8}, {90, 24, 4},
}};
inline constexpr std::array<KeyImagePlace, 12> kKeyLowerImages = {{
    {26, 55, 1}, {0, 0, -1}, {36, 55, 3}, {0, 0, -1}, {46, 55, 5}, {56, 55, 1},
    {0, 0, -1}, {66, 55, 7}, {0, 0, -1}, {76, 55, 7}, {0, 0, -1}, {86, 55, 5},
}};
// Note 127, the G of the last octave, has no black key to its right.
inline constexpr KeyImagePlace kLastKeyUpperImage{68, 24, 9};
inline constexpr KeyImagePlace kLastKeyLowerImage{66, 55, 10};

// "MT_Notes": the grid-note picker, 3 rows x 8 cells of 34 x 31.
inline constexpr int32_t kGridNoteCellWidthPx = 34;
inline constexpr int32_t kGridNoteCellHeightPx = 31;
inline constexpr int32_t kGridNoteColumns = 8;
inline constexpr int32_t kGridNoteRows = 3;

// Row header ("MT_Track"), relative to the row's top-left corner.
inline constexpr Rect kRowNumberBox{7, 8, 37, 29};
inline constexpr Rect kRowNameBox{48, 8, 191, 29};
inline constexpr Rect kRowLocateBox{204, 22, 232, 53};
inline constexpr Rect kRowRecordArm{202, 3, 225, 20};
inline constexpr Rect kRowMute{140, 34, 163, 51};
inline constexpr Rect kRowSolo{177, 34, 200, 51};
inline constexpr int32_t kRowMeterLeftPx = 7;
inline constexpr int32_t kRowMeterRightPx = 136;
inline constexpr int32_t kRowMeterTopPx = 40;

// Time-strip header ("MT_MstrTrack"), relative to the strip's top-left.
inline constexpr Rect kStripZoomIn{7, 7, 52, 25};
inline constexpr Rect kStripZoomOut{55, 7, 100, 24};
inline constexpr Rect kStripPitchUp{107, 7, 152, 24};
inline constexpr Rect kStripPitchDown{155, 7, 200, 24};
inline constexpr Rect kStripHome{204, 1, 232, 30};

// Device setup button strip ("Ms_Btn_Bar_Y").
inline constexpr Rect kMsPageButton{4, 1, 74, 28};
inline constexpr Rect kMsKindButton{78, 1, 148, 28};
inline constexpr Rect kMsClearButton{152, 1, 222, 28};
inline constexpr Rect kMsCancelButton{290, 1, 360, 28};
inline constexpr Rect kMsOkButton{364, 1, 434, 28};

// Instrument setup button bar ("Mps_Btn_Bar_Y").
inline constexpr Rect kMpsClearButton{191, 1, 251, 28};
inline constexpr Rect kMpsCancelButton{254, 1, 322, 28};
inline constexpr Rect kMpsOkButton{325, 1, 362, 28};

// Patch library bar ("Patch_Lib_Btn_Bar_Y"): three header menus and the
// column header line.
inline constexpr Rect kPatchLibDeviceButton{4, 2, 63, 23};
inline constexpr Rect kPatchLibGroupButton{68, 2, 127, 23};
inline constexpr Rect kPatchLibBinButton{132, 2, 191, 23};
inline constexpr Rect kPatchLibColumnHeader{0, 24, 359, 39};

// Patch group bar ("Patch_Lib_Grp_Btn_Bar_Y").
inline constexpr Rect kPatchGroupAssignButton{4, 2, 96, 27};

// ---------------------------------------------------------------------------
// Cursors of the plug-in module, in the order they are loaded.

enum PluginCursorId : int32_t {
  kCursorPlusMinus = 0,
  kCursorVScroll,
  kCursorScrub,
  kCursorHVScroll,
  kCursorExtend,
  kCursorSelect,
  kCursorHand,
  kCursorLiveMode,
  kCursorPencilMode,
  kCursorStep,
  kCursorStepDraw,
  kPluginCursorCount
};

struct CursorEntry {
  const char* name;
  int32_t hotX;
  int32_t hotY;
};

inline constexpr int32_t kCursorSizePx = 32;
inline constexpr std::array<CursorEntry, kPluginCursorCount> kPluginCursors = {{
    {"PlusMinusCursor", 15, 15},
    {"VScrollCursor", 16, 16},
    {"ScrubCursor", 16, 16},
    {"HVScrollCursor", 16, 16},
    {"ExtendCursor", 15, 15},
    {"SelectCursor", 0, 0},
    {"HandCursor", 15, 4},
    {"LiveModeCursor", 0, 0},
    {"PencilModeCursor", 7, 7},
    {"StepCursor", 16, 16},
    {"StepDrawCursor", 7, 7},
}};

// Host face plate resources of the plug-in module.
inline constexpr const char* kPluginFacePlateName = "PLUGINBIT";
inline constexpr Size kPluginFacePlateSize{404, 199};
inline constexpr const char* kPluginLatchName = "PLUGINLATCHBIT";
inline constexpr Size kPluginLatchSize{55, 33};

// ---------------------------------------------------------------------------
// Fixed colours.

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
};

inline constexpr Rgb kClassBackgroundColour{20, 20, 20};  // main and multitrack classes
inline constexpr Rgb kTitleTextColour{200, 200, 200};
inline constexpr Rgb kMessageTextColour{255, 255, 0};     // also secondary window titles
inline constexpr Rgb kVolumeTextColour{255, 255, 0};
inline constexpr Rgb kVelocityScaleTextColour{0, 255, 0};
inline constexpr Rgb kControllerSliderTextColour{255, 0, 255};
inline constexpr Rgb kControllerTextColour{255, 147, 0};
inline constexpr Rgb kNoteFieldTextColour{255, 255, 255};

// The eleven controller-view line colours.
inline constexpr std::array<Rgb, 11> kControllerLineColours = {{
    {255, 128, 192}, {255, 0, 0}, {202, 102, 255}, {240, 240, 0}, {220, 180, 180}, {0, 255, 255},
    {255, 0, 140}, {140, 0, 140}, {0, 255, 0}, {0, 160, 255}, {255, 0, 128},
}};
