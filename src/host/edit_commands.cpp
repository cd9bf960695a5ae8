/*
 * Lets callers that hold a Plugin run the editing functions of edit/, which know only an
 * EditContext. A command packs the plug-in's state into a fresh context, passes it to the function
 * of the same name, and hands back the result; the type of the first argument picks the overload.
 * While it runs, that function reaches the host and the windows through the EditHost callbacks,
 * which turn their context pointer back into the Plugin. Queries on a const Plugin skip the
 * context and pass just the parts they need. The quantize commands also turn their snap function
 * into an EditSnap first.
 */
#include "host/edit_commands.h"

#include "host/host_prompt.h"
#include "host/host_services.h"
#include "timebase/tempo_refresh.h"
#include "ui/window_seam.h"

namespace {

// Undoes the conversion to void* made where PluginEditHost stores `&p`. The cast is unchecked, so
// the callbacks must be given exactly that pointer.
Plugin& PluginOf(void* context) { return *static_cast<Plugin*>(context); }

// The lambdas capture nothing and find the plug-in through `context`, so the table holds the
// address of `p` and must not be used after `p` is gone.
EditHost PluginEditHost(Plugin& p) {
  EditHost h;
  h.context = &p;
  h.takeUndoPoint = [](void* context, const char* label) { TakeUndoPoint(PluginOf(context), label); };
  h.showWarning = [](void* context, const char* text) { ShowWarning(PluginOf(context), text); };
  h.sessionChanged = [](void* context) { NotifySessionChanged(PluginOf(context)); };
  h.redrawRows = [](void* context) { Notify(PluginOf(context), &WindowNotices::redrawMultitrack); };
  h.moveNowLine = [](void* context, uint32_t position) {
    Draw(PluginOf(context), &WorkerDraws::moveNowLine, position);
  };
  // The service argument is signed while positions are unsigned: the cast keeps the value for
  // positions up to 2147483647.
  h.locate = [](void* context, uint32_t position) {
    SendHostService(PluginOf(context), kSvcLocate, static_cast<int32_t>(position));
  };
  h.setGridSnap = [](void* context, bool on, int32_t gridNote) { SetHostGridSnap(PluginOf(context), on, gridNote); };
  // Reaches the same host call as SnapWithHost, so edit/ code and callers passing kHostSnap get
  // the same grid.
  h.snapToHostGrid = [](void* context, uint32_t position, int32_t lean) {
    return SnapToHostGrid(PluginOf(context), position, lean);
  };
  // A host counts as attached while its record is set, the same test that DefaultSnap and
  // SetHostGridSnap make.
  h.attached = [](void* context) { return PluginOf(context).host.record != nullptr; };
  h.refreshTicks = [](void* context, int32_t track) { RefreshEventTicks(PluginOf(context), track); };
  h.auditionNote = [](void* context, int32_t track, uint8_t note, uint8_t velocity) {
    Plugin& q = PluginOf(context);
    // The audition hook is optional: with none installed the request is dropped and the edit goes
    // on without a sound.
    if (q.edit.auditionNote != nullptr) q.edit.auditionNote(q, track, note, velocity);
  };
  // The rectangle is a reference to an array of exactly four values, so its length is checked by
  // the compiler and it cannot be null.
  h.askText = [](void* context, const int32_t(&rect)[4], const PromptTexts& texts, char* answer) {
    return AskHostTextIn(PluginOf(context), rect, texts, answer);
  };
  return h;
}

// A snap of the plug-in's kind over a context: the two of edit/ directly,
// any other through the plug-in.
struct PluginSnap {
  // Not owned; handed to `snap` as its first argument.
  Plugin* plugin;
  // Called without a check, so it must point to a function.
  SnapFunction snap;
};

// SnapToGridTicks is overloaded for Plugin and EditContext. Giving the constant the type
// SnapFunction selects the Plugin overload, so that SnapOf and DefaultSnap work with one definite
// address.
constexpr SnapFunction kGridTicksSnap = SnapToGridTicks;
constexpr SnapFunction kHostSnap = SnapWithHost;

// Chooses by function address how edit/ will snap. With no host, for example, DefaultSnap gives
// kGridTicksSnap, the first test matches and `holder` is not used. Any other function gets an
// EditSnap that points at `holder`, so the caller must keep `holder` alive until the command
// returns.
EditSnap SnapOf(EditContext& c, PluginSnap& holder) {
  // Works on the context already built; going through the Plugin form of SnapToGridTicks would
  // build another context for each position snapped.
  if (holder.snap == kGridTicksSnap) return GridTicksSnap(c);
  if (holder.snap == kHostSnap) return HostSnap(c);
  // An unknown function may follow any grid, so `gridTicks` is false here even if it calls
  // SnapToGridTicks inside.
  return EditSnap{.context = &holder,
                  .snap =
                      [](void* context, uint32_t sample, int32_t lean) {
                        // `context` is the PluginSnap here, not the Plugin as in the EditHost
                        // callbacks, so PluginOf must not be used on it.
                        const PluginSnap& s = *static_cast<PluginSnap*>(context);
                        return s.snap(*s.plugin, sample, lean);
                      },
                  .gridTicks = false};
}

}  // namespace

// Designated initializers have to follow the order in which EditContext declares its fields, so
// reordering them there means reordering them here. The host table inside keeps the address of
// `p`.
EditContext EditContextOf(Plugin& p) {
  return EditContext{.store = p.store,
                     .time = p.time,
                     .edit = p.edit,
                     .range = p.view.range,
                     .transportMode = p.host.transportMode,
                     .nowPosition = p.host.nowPosition,
                     .sequenceStartOffset = p.host.sequenceStartOffset,
                     .platform = p.platform,
                     .host = PluginEditHost(p)};
}

// This and the following queries take a const Plugin, which EditContextOf does not accept, so they
// pass single parts of the state to the edit/ overloads instead.
int32_t GridTicks(const Plugin& p) { return GridTicks(p.time, p.edit); }
int8_t RandomInRange(const Plugin& p, int8_t lo, int8_t hi) { return RandomInRange(p.platform, lo, hi); }
// Looks at the transport mode alone; whether a track or note is active plays no part in the
// answer.
bool EditingAllowedNow(const Plugin& p) { return EditingAllowed(p.host.transportMode); }
int32_t ActiveNoteTrack(const Plugin& p) { return ActiveNoteTrack(p.store, p.edit); }
int32_t RowOfTrack(const Plugin& p, int32_t track) { return RowOfTrack(p.store, track); }
int32_t TrackOfRow(const Plugin& p, int32_t row) { return TrackOfRow(p.store, row); }

// Turning the snap on with grid note 5 writes 2 and 5 into the record and sends 1; turning it off
// writes -1 and -1 and sends 0, whatever `gridNote` is. Without a host nothing happens.
void SetHostGridSnap(Plugin& p, bool on, int32_t gridNote) {
  if (p.host.record == nullptr) return;
  // Both values go into the record before the service is sent, because the service's own argument
  // says only on or off.
  p.host.record->svcValue1 = on ? 2 : -1;
  p.host.record->svcValue2 = on ? gridNote : -1;
  SendHostService(p, kSvcSetGridSnap, on ? 1 : 0);
}

// Gives the host's snap the SnapFunction signature and an address that SnapOf can recognize.
uint32_t SnapWithHost(Plugin& p, uint32_t sample, int32_t lean) { return SnapToHostGrid(p, sample, lean); }

// For callers that snap a single position. Quantizing with this function does not run this body,
// since SnapOf replaces it with GridTicksSnap.
uint32_t SnapToGridTicks(Plugin& p, uint32_t sample, int32_t lean) {
  EditContext c = EditContextOf(p);
  return SnapToGridTicks(c, sample, lean);
}

// The answer holds only for the moment of the call: after a host attaches or detaches, ask again
// instead of keeping the pointer.
SnapFunction DefaultSnap(const Plugin& p) { return p.host.record != nullptr ? kHostSnap : kGridTicksSnap; }

void MoveNotes(Plugin& p, const NoteMove& move) {
  EditContext c = EditContextOf(p);
  MoveNotes(c, move);
}

// Packs the loose arguments into a NoteMove and goes through the overload above. `amount` is
// unsigned, so direction travels in `earlier`: 480 samples back is 480 with true, whereas -480
// would wrap to 4294966816.
void MoveNotes(Plugin& p, uint32_t amount, bool earlier, int32_t pitchDelta, int32_t rowDelta, bool copy) {
  MoveNotes(
      p, NoteMove{.amount = amount, .earlier = earlier, .pitchDelta = pitchDelta, .rowDelta = rowDelta, .copy = copy});
}

void QuantizeNotes(Plugin& p, int32_t lean, bool entire, SnapFunction snap) {
  EditContext c = EditContextOf(p);
  // Must be a local of this function: the EditSnap made from it may keep its address while
  // QuantizeNotes runs.
  PluginSnap holder{&p, snap};
  QuantizeNotes(c, lean, entire, SnapOf(c, holder));
}

void QuantizeMarked(Plugin& p, int32_t lean, bool entire, SnapFunction snap) {
  EditContext c = EditContextOf(p);
  // Declared before the call for the same lifetime reason as in QuantizeNotes.
  PluginSnap holder{&p, snap};
  QuantizeMarked(c, lean, entire, SnapOf(c, holder));
}

// Takes its row and range from the arguments, where QuantizeMarked leaves them to the context.
void QuantizeRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t lean, bool entire, SnapFunction snap) {
  EditContext c = EditContextOf(p);
  PluginSnap holder{&p, snap};
  QuantizeRange(c, row, start, end, lean, entire, SnapOf(c, holder));
}

// Needs the edit state as well as the transport mode, so it can answer differently from
// EditingAllowedNow.
bool NoteMenusAllowed(const Plugin& p) { return NoteMenusAllowed(p.host.transportMode, p.edit); }
std::string RandomizeMinLabel(const Plugin& p) { return RandomizeMinLabel(p.edit); }
std::string RandomizeMaxLabel(const Plugin& p) { return RandomizeMaxLabel(p.edit); }
std::string HumanizeMinLabel(const Plugin& p) { return HumanizeMinLabel(p.edit); }
std::string HumanizeMaxLabel(const Plugin& p) { return HumanizeMaxLabel(p.edit); }
int32_t VelocityEntryCurrent(const Plugin& p, bool noteOff, bool range) {
  return VelocityEntryCurrent(p.edit, noteOff, range);
}
EditMenu VelocityValueMenu(const Plugin& p, bool noteOff, int32_t mode, bool range) {
  return VelocityValueMenu(p.edit, noteOff, mode, range);
}
std::string DeviationLabel(const Plugin& p, DeviationSetting which) { return DeviationLabel(p.edit, which); }

// Passing `p` on in place of `c` would select this same overload and recurse without end; that
// goes for the other wrappers of this shape too.
uint32_t TickLengthAt(Plugin& p, uint32_t tick) {
  EditContext c = EditContextOf(p);
  return TickLengthAt(c, tick);
}

void RestoreTrackInvariants(Plugin& p, int32_t track) {
  EditContext c = EditContextOf(p);
  RestoreTrackInvariants(c, track);
}

void ClearActiveNote(Plugin& p) {
  EditContext c = EditContextOf(p);
  ClearActiveNote(c);
}

void RefreshActiveNote(Plugin& p) {
  EditContext c = EditContextOf(p);
  RefreshActiveNote(c);
}

void RequestEditRedraw(Plugin& p) {
  EditContext c = EditContextOf(p);
  RequestEditRedraw(c);
}

// The wrappers in this file do not call this after their command, so any finishing they need has
// to happen inside the edit/ function.
void FinishEdit(Plugin& p) {
  EditContext c = EditContextOf(p);
  FinishEdit(c);
}

void DeleteNotes(Plugin& p) {
  EditContext c = EditContextOf(p);
  DeleteNotes(c);
}

void DeleteMarkedRange(Plugin& p, const RangeDeleteOptions& options) {
  EditContext c = EditContextOf(p);
  DeleteMarkedRange(c, options);
}

void DeleteControllerRange(Plugin& p, bool allRows) {
  EditContext c = EditContextOf(p);
  DeleteControllerRange(c, allRows);
}

void ChangeVelocity(Plugin& p, bool noteOff, int32_t value, int32_t mode) {
  EditContext c = EditContextOf(p);
  ChangeVelocity(c, noteOff, value, mode);
}

void SetNoteStart(Plugin& p, uint32_t sample) {
  EditContext c = EditContextOf(p);
  SetNoteStart(c, sample);
}

void SetNoteEnd(Plugin& p, uint32_t sample) {
  EditContext c = EditContextOf(p);
  SetNoteEnd(c, sample);
}

// `amount` carries no sign; `earlier` gives the direction and `unit` says what the amount is
// counted in.
void ShiftNoteStarts(Plugin& p, uint32_t amount, bool earlier, TimeUnit unit) {
  EditContext c = EditContextOf(p);
  ShiftNoteStarts(c, amount, earlier, unit);
}

void ShiftNoteEnds(Plugin& p, uint32_t amount, bool shorter, TimeUnit unit) {
  EditContext c = EditContextOf(p);
  ShiftNoteEnds(c, amount, shorter, unit);
}

void TransposeNotes(Plugin& p, int32_t delta) {
  EditContext c = EditContextOf(p);
  TransposeNotes(c, delta);
}

void DurationToGrid(Plugin& p) {
  EditContext c = EditContextOf(p);
  DurationToGrid(c);
}

void ScaleDurations(Plugin& p, int32_t percent) {
  EditContext c = EditContextOf(p);
  ScaleDurations(c, percent);
}

void NudgeVelocity(Plugin& p, bool noteOff, bool up) {
  EditContext c = EditContextOf(p);
  NudgeVelocity(c, noteOff, up);
}

void NudgePitch(Plugin& p, bool up) {
  EditContext c = EditContextOf(p);
  NudgePitch(c, up);
}

void NudgeStart(Plugin& p, bool earlier) {
  EditContext c = EditContextOf(p);
  NudgeStart(c, earlier);
}

void NudgeEnd(Plugin& p, bool shorter) {
  EditContext c = EditContextOf(p);
  NudgeEnd(c, shorter);
}

void MarkRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, MarkKind kind) {
  EditContext c = EditContextOf(p);
  MarkRange(c, row, start, end, kind);
}

// Only reports. The range wrappers here do not consult it, so a caller that relies on the check
// has to act on the result itself.
bool CheckMarkedRange(Plugin& p, uint32_t start, uint32_t end) {
  EditContext c = EditContextOf(p);
  return CheckMarkedRange(c, start, end);
}

// Its result is handed back unchanged; a false does not stop a range command that the caller
// issues afterwards.
bool BeginRangeCommand(Plugin& p, int32_t row, uint32_t start, uint32_t end) {
  EditContext c = EditContextOf(p);
  return BeginRangeCommand(c, row, start, end);
}

void HumanizeMarked(Plugin& p, bool entire) {
  EditContext c = EditContextOf(p);
  HumanizeMarked(c, entire);
}

void DurationMarkedToGrid(Plugin& p) {
  EditContext c = EditContextOf(p);
  DurationMarkedToGrid(c);
}

void ScaleMarkedDurations(Plugin& p, int32_t percent) {
  EditContext c = EditContextOf(p);
  ScaleMarkedDurations(c, percent);
}

void ChangeMarkedVelocity(Plugin& p, bool noteOff, int32_t value, int32_t mode) {
  EditContext c = EditContextOf(p);
  ChangeMarkedVelocity(c, noteOff, value, mode);
}

void RandomizeMarkedVelocity(Plugin& p, bool noteOff) {
  EditContext c = EditContextOf(p);
  RandomizeMarkedVelocity(c, noteOff);
}

void TransposeMarked(Plugin& p, int32_t semitones) {
  EditContext c = EditContextOf(p);
  TransposeMarked(c, semitones);
}

void HumanizeRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool entire) {
  EditContext c = EditContextOf(p);
  HumanizeRange(c, row, start, end, entire);
}

void DurationRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t mode, int32_t percent) {
  EditContext c = EditContextOf(p);
  DurationRange(c, row, start, end, mode, percent);
}

void VelocityRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t value, int32_t mode) {
  EditContext c = EditContextOf(p);
  VelocityRange(c, row, start, end, noteOff, value, mode);
}

void RandomizeVelocityRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff) {
  EditContext c = EditContextOf(p);
  RandomizeVelocityRange(c, row, start, end, noteOff);
}

void TransposeRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t semitones) {
  EditContext c = EditContextOf(p);
  TransposeRange(c, row, start, end, semitones);
}

// `item` is a menu item and not a number of semitones; the edit/ function does the translation.
// Use TransposeRange when the interval is already known.
void TransposeRangeByMenu(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t item) {
  EditContext c = EditContextOf(p);
  TransposeRangeByMenu(c, row, start, end, item);
}

void CopyRange(Plugin& p, int32_t row, uint32_t start, uint32_t end) {
  EditContext c = EditContextOf(p);
  CopyRange(c, row, start, end);
}

void PasteRange(Plugin& p, int32_t targetRow, uint32_t targetSample, const PasteOptions& options) {
  EditContext c = EditContextOf(p);
  PasteRange(c, targetRow, targetSample, options);
}

// Source and target are both named in the call, unlike PasteRange, which is told only where to put
// things.
void MoveRange(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t targetRow, uint32_t targetSample,
               bool copy, bool replace) {
  EditContext c = EditContextOf(p);
  MoveRange(c, row, start, end, targetRow, targetSample, copy, replace);
}

void SetDeviation(Plugin& p, DeviationSetting which, int32_t value) {
  EditContext c = EditContextOf(p);
  SetDeviation(c, which, value);
}

// `out` belongs to the caller and is passed straight through; this wrapper neither clears nor
// fills it.
StepDrawResult AddStepDrawNote(Plugin& p, bool drawOn, int32_t track, int32_t hoverNote, StepDrawnNote& out) {
  EditContext c = EditContextOf(p);
  return AddStepDrawNote(c, drawOn, track, hoverNote, out);
}

StepDrawResult DeleteStepDrawNote(Plugin& p, bool drawOn, int32_t track, int32_t onIndex) {
  EditContext c = EditContextOf(p);
  return DeleteStepDrawNote(c, drawOn, track, onIndex);
}

// What has to last from one tick to the next lives in `s`, which the caller keeps, because the
// context is thrown away when the tick ends.
bool StepTimerTick(Plugin& p, StepModeState& s, bool gridLink) {
  EditContext c = EditContextOf(p);
  return StepTimerTick(c, s, gridLink);
}

StepEventResult EnterStepEvent(Plugin& p, StepModeState& s, int32_t track, uint8_t status, uint8_t data1,
                               uint8_t data2) {
  EditContext c = EditContextOf(p);
  return EnterStepEvent(c, s, track, status, data1, data2);
}

// A result without a value differs from an empty string, and both reach the caller as they are.
// `place` may be null, as the declaration's default shows.
std::optional<std::string> AskHostPrompt(Plugin& p, const PromptText& prompt, const PromptPlace* place) {
  EditContext c = EditContextOf(p);
  return AskHostPrompt(c, prompt, place);
}

std::optional<std::string> AskHostPrompt(Plugin& p, const PromptText& prompt, const int32_t (&rect)[4]) {
  EditContext c = EditContextOf(p);
  return AskHostPrompt(c, prompt, rect);
}

// Test the result for having a value: an entered 0 is a value and must not be taken for no answer.
std::optional<int32_t> AskVelocityValue(Plugin& p, bool noteOff, int32_t mode, bool range) {
  EditContext c = EditContextOf(p);
  return AskVelocityValue(c, noteOff, mode, range);
}

std::optional<int32_t> VelocityValueFromMenu(Plugin& p, int32_t mode, int32_t item) {
  EditContext c = EditContextOf(p);
  return VelocityValueFromMenu(c, mode, item);
}

void VelocityEntryFromKeyboard(Plugin& p, bool noteOff, int32_t mode) {
  EditContext c = EditContextOf(p);
  VelocityEntryFromKeyboard(c, noteOff, mode);
}

void VelocityEntryFromMenu(Plugin& p, bool noteOff, int32_t mode, int32_t item) {
  EditContext c = EditContextOf(p);
  VelocityEntryFromMenu(c, noteOff, mode, item);
}

void VelocityRangeFromKeyboard(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t mode) {
  EditContext c = EditContextOf(p);
  VelocityRangeFromKeyboard(c, row, start, end, noteOff, mode);
}

// Passes the raw menu item on, so the item must come from a menu built for the same `mode`.
void VelocityRangeFromMenu(Plugin& p, int32_t row, uint32_t start, uint32_t end, bool noteOff, int32_t mode,
                           int32_t item) {
  EditContext c = EditContextOf(p);
  VelocityRangeFromMenu(c, row, start, end, noteOff, mode, item);
}

std::optional<int32_t> AskDurationPercent(Plugin& p) {
  EditContext c = EditContextOf(p);
  return AskDurationPercent(c);
}

std::optional<int32_t> DurationPercentFromMenu(Plugin& p, int32_t item) {
  EditContext c = EditContextOf(p);
  return DurationPercentFromMenu(c, item);
}

void ScaleDurationsFromPrompt(Plugin& p) {
  EditContext c = EditContextOf(p);
  ScaleDurationsFromPrompt(c);
}

void ScaleDurationsFromMenu(Plugin& p, int32_t item) {
  EditContext c = EditContextOf(p);
  ScaleDurationsFromMenu(c, item);
}

void DurationRangeFromPrompt(Plugin& p, int32_t row, uint32_t start, uint32_t end) {
  EditContext c = EditContextOf(p);
  DurationRangeFromPrompt(c, row, start, end);
}

void DurationRangeFromMenu(Plugin& p, int32_t row, uint32_t start, uint32_t end, int32_t item) {
  EditContext c = EditContextOf(p);
  DurationRangeFromMenu(c, row, start, end, item);
}

// Returns text, not a number, and SetDeviation is not called here.
std::optional<std::string> AskDeviation(Plugin& p, DeviationSetting which, const PromptPlace& place) {
  EditContext c = EditContextOf(p);
  return AskDeviation(c, which, place);
}

bool WriteControllerValues(Plugin& p, int32_t track, const DataTarget& target, uint32_t start, uint32_t end,
                           int32_t value, int32_t mode) {
  EditContext c = EditContextOf(p);
  return WriteControllerValues(c, track, target, start, end, value, mode);
}

// Positions are signed 64-bit, so a start before zero can be passed on as it is: -200 stays -200,
// where the uint32_t of WriteControllerValues would turn it into 4294967096.
bool WriteController(Plugin& p, const DataTarget& target, int32_t row, int64_t start, int64_t end, int32_t value,
                     int32_t mode) {
  EditContext c = EditContextOf(p);
  return WriteController(c, target, row, start, end, value, mode);
}

bool NudgeController(Plugin& p, const DataTarget& target, bool up) {
  EditContext c = EditContextOf(p);
  return NudgeController(c, target, up);
}

// Despite its array form, `rect` is a plain pointer and may be null; a caller that passes one must
// supply four values.
bool ControllerEntryTyped(Plugin& p, const DataTarget& target, int32_t mode, int32_t currentValue,
                          ControllerEntryMemory& m, const int32_t rect[4]) {
  EditContext c = EditContextOf(p);
  return ControllerEntryTyped(c, target, mode, currentValue, m, rect);
}

// The context is rebuilt for each move, so transport mode and now position are those of this move.
// The stroke itself is carried in `pencil`, which must be the same object from the first move to
// PencilRelease.
int32_t PencilMove(Plugin& p, PencilState& pencil, int32_t track, const PencilGeometry& g, int32_t x, int32_t y,
                   bool shift) {
  EditContext c = EditContextOf(p);
  return PencilMove(c, pencil, track, g, x, y, shift);
}

// Takes no track or position, so it has only `pencil` and the context to tell it what was drawn.
void PencilRelease(Plugin& p, PencilState& pencil) {
  EditContext c = EditContextOf(p);
  PencilRelease(c, pencil);
}
