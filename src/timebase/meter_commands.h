// Time-signature and measure commands: the default meter, a meter entry at
// the current measure or across the marked range, clearing meter or all
// entries of a range, and inserting or deleting whole measures with the
// events and tempo entries behind them.
//
// Every command comes in two layers. The command itself (`SetDefaultMeter`,
// `InsertMeasuresBefore`, ...) takes the answer of its prompt as a parameter,
// takes the one undo point, changes the map and the events, restores the
// invariants (sorted tracks, strictly increasing rows, meters on bar lines),
// publishes the map and asks for the redraw. The `Ask...` functions above
// them put the prompt to the host (service 40) and call the command when the
// answer is usable. All of it runs on the window thread and takes no lock;
// the commands do nothing unless the transport is stopped or live.
//
// Positions: `rangeStart`, `rangeEnd` and the now position are host-timeline
// samples, as event samples are; map rows count from the sequence start.
#pragma once

#include <cstdint>

#include "host/host_prompt.h"
#include "timebase/map_commands.h"
#include "ui/menu_item.h"

struct Plugin;

inline constexpr const char* kLabelSetDefaultMeter = "_QVX-Set-Default-TimeSig";
inline constexpr const char* kLabelSetMeasureMeter = "_QVX-Set-Measure-TimeSig";
inline constexpr const char* kLabelSetRangeMeter = "_QVX-Set-Range-TimeSig";
inline constexpr const char* kLabelClearRangeMeter = "_QVX-Clr-Range-TimeSig";
inline constexpr const char* kLabelClearRangeTempoMeter = "_QVX-Clr-Range-Tempo-TimeSig";
inline constexpr const char* kLabelInsertMeasures = "_QVX-Insert-Measures";
inline constexpr const char* kLabelDeleteMeasures = "_QVX-Delete-Measures";

inline constexpr const char* kIncorrectInputFormatText = "Incorrect Input Format!";
inline constexpr const char* kMeterPromptDefaultTitle = "Enter Default Time Signature";
inline constexpr const char* kMeterPromptTitle = "Enter Time Signature";
inline constexpr const char* kMeterPromptHint = "(4/4, 7/8, etc)\n[1-16 Numerator] / [2, 4, 8, 16 Denominator]";
inline constexpr const char* kInsertCountTitle = "Enter Measure Count To Insert...";
inline constexpr const char* kDeleteCountTitle = "Enter Measure Count To Delete...";
inline constexpr const char* kMeasureCountHint = "(1 - 50)";
inline constexpr int32_t kMeterPromptWidth = 350;
inline constexpr int32_t kMeterPromptHeight = 100;
inline constexpr int32_t kMeterPromptMaxLength = 5;
inline constexpr int32_t kCountPromptWidth = 300;
inline constexpr int32_t kCountPromptHeight = 80;
inline constexpr int32_t kCountPromptMaxLength = 2;
inline constexpr uint32_t kMaxMeasureCount = 50;

struct Meter {
  uint32_t numerator = 4;
  uint32_t denominator = 4;
};

// Reads "N/D": up to two digits each side of the "/". The numerator is held
// to 1..16 (none or 0 reads 1); the denominator becomes 2, 4, 8 or 16 (the
// largest not above the typed value, none reading 2). Returns false for any
// other text.
bool ParseMeter(const char* text, Meter* meter);

// A prompt count: empty -> 0 (no answer), otherwise 1..50.
uint32_t ReadMeasureCount(const char* text);

// --- Commands -------------------------------------------------------------
// Each returns 0 when it changed something, 1 when it did nothing.

// Entry 0 and the default meter take `meter`; later entries keep theirs.
int SetDefaultMeter(Plugin& p, Meter meter);
// A meter entry at the start of the measure containing the now position;
// the following entries that had the meter replaced there follow it up to
// the first entry with another meter.
int SetMeterAtCurrentMeasure(Plugin& p, Meter meter);
// Re-bars the measures from the one containing rangeStart up to the one
// containing rangeEnd in `meter`, keeping their number: whole beats are
// inserted or removed at the end of that span (without a limit). Removing
// beats deletes the material in them (4/4 to 3/4 over 8 measures deletes
// the last 8 beats and what they hold): the measures keep their number and
// their bar lines, and that is intended.
int SetMeterWithinRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd, Meter meter);
// Meter changes whose start lies within the range give way to the meter in
// force before the range; the entries and their tempos stay.
int ClearMeterEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd);
// Every entry (from row 1) whose start lies within the range is removed;
// the meter in force before the range carries on. Sends no service 23;
// redraws only with `redraw`.
int RemoveTempoMeterEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd, bool redraw);

// `count` measures of the current measure's length, inserted at the start
// of the current measure (before) or at its end (after). Notes held across
// the insertion point keep their end where it was in time: the note-off
// keeps its sample and takes that sample's tick on the new map (the entries
// behind the insertion point moved later, so its old tick now lies
// elsewhere). With tracks marked for multi-track operations only those
// tracks move and the map stays.
int InsertMeasuresBefore(Plugin& p, uint32_t count);
int InsertMeasuresAfter(Plugin& p, uint32_t count);
// Deletes `count` measures from the start of the current measure: the
// events in them go (notes crossing the borders are cut), the later events
// and tempo entries move earlier. With marked tracks only those tracks lose
// time and the map stays.
int DeleteMeasures(Plugin& p, uint32_t count);

// Helpers of SetMeterWithinRange, on every track and the map, with no undo
// point and no publication. Insert: `count` measures of the current
// measure's length at its end. Delete: the `count` measures that end with the
// current one.
void InsertMeasuresAtNow(Plugin& p, uint32_t count);
void DeleteMeasuresAtNow(Plugin& p, uint32_t count);

// --- Prompting layer --------------------------------------------------------

int AskSetDefaultMeter(Plugin& p, const PromptPlace& place);
int AskSetMeterAtCurrentMeasure(Plugin& p, const PromptPlace& place);
int AskSetMeterWithinRange(Plugin& p, const PromptPlace& place, uint32_t rangeStart, uint32_t rangeEnd);
int AskClearMeterEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd);
int AskRemoveTempoMeterEntriesInRange(Plugin& p, uint32_t rangeStart, uint32_t rangeEnd);
int AskInsertMeasuresBefore(Plugin& p, const PromptPlace& place);
int AskInsertMeasuresAfter(Plugin& p, const PromptPlace& place);
int AskDeleteMeasures(Plugin& p, const PromptPlace& place);

// --- The time-signature popup menu ------------------------------------------

enum MeterMenuCommand : int32_t {
  kMeterMenuSetDefault = 1,
  kMeterMenuSetAtCurrentMeasure,
  kMeterMenuSetWithinRange,
  kMeterMenuClearInRange,
  kMeterMenuRemoveTempoMeterInRange,
};

// The time-signature popup, ids the MeterMenuCommand, a separator after
// "Set New Time Signature Entry Within Range".
MenuList MeterMenu();

// Runs a time-signature menu command on the marked range.
int RunMeterMenuCommand(Plugin& p, int32_t command, const PromptPlace& place, uint32_t rangeStart,
                        uint32_t rangeEnd);
