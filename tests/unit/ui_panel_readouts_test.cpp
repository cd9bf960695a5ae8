// The note read-outs' left clicks in the control panel: the read-out's menu,
// the value menu or prompt that follows, and the edit of the active note.
// Positions in the default map (S(t): 16 ticks = 735 samples).
#include <optional>
#include <string>
#include <vector>

#include "edit_fixture.h"
#include "ui/panel_actions.h"

namespace {

// A popup that answers with scripted indices (none left: dismissed) and
// keeps the menus it was shown.
struct ScriptedPopup {
  std::vector<int32_t> picks;
  std::vector<MenuList> shown;

  static int32_t Show(void* context, const MenuList& items) {
    auto* s = static_cast<ScriptedPopup*>(context);
    s->shown.push_back(items);
    if (s->shown.size() > s->picks.size()) return kNoMenuChoice;
    return s->picks[s->shown.size() - 1];
  }
};

struct ReadoutCase {
  const char* name;
  int32_t control;
  uint32_t onTick, offTick;          // the active note (pitch 60, velocities 100 / 64)
  std::vector<int32_t> picks;        // indices chosen in the menus, in order
  std::optional<std::string> typed;  // the answer to the host's prompt
  Note4 on, off;                     // the note afterwards
  const char* label;                 // its undo point ("" for none)
};

void PrintTo(const ReadoutCase& c, std::ostream* os) { *os << c.name; }

class NoteReadoutMenus : public EditFixture, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(NoteReadoutMenus, RunTheChosenEditOnTheActiveNote) {
  const ReadoutCase& c = GetParam();
  hostGridSamples = S(480);  // the host snaps to quarter notes
  p.edit.gridNote = 4;       // an eighth: 240 ticks
  SetTrack(0, {On(c.onTick, 60), Off(c.offTick, 60)});
  Activate(0, 0);
  if (c.typed) promptAnswers.push_back(*c.typed);
  ResetCalls();
  ScriptedPopup popup{c.picks, {}};
  EXPECT_TRUE(RunNoteReadoutMenu(p, c.control, &ScriptedPopup::Show, &popup));
  const EventArray& a = p.store.tracks[0];
  ASSERT_EQ(a.count, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const SeqEvent& e = a.events[i];
    EXPECT_EQ((Note4{e.status, e.tick, e.data1, e.data2}), i == 0 ? c.on : c.off) << i;
  }
  if (c.label[0] == '\0') {
    EXPECT_TRUE(Undo().empty());
  } else {
    EXPECT_EQ(Undo(), std::vector<std::string>{c.label});
  }
  EXPECT_EQ(prompts.size(), c.typed ? 1u : 0u);
  // The first menu is the read-out's own.
  ASSERT_FALSE(popup.shown.empty());
  const char* first = c.control == kPanelOnVelocity    ? "Note-On Velocity [Menu] - Set"
                      : c.control == kPanelOffVelocity ? "Note-Off Velocity [Menu] - Set"
                      : c.control == kPanelStart       ? "Quantize To Grid [Entire Note]\t{Q}"
                                                       : "Set Duration To Grid";
  EXPECT_EQ(popup.shown[0][0].text, first);
}

// Velocity menu: 0-2 [Menu] set/offset/scale, 3 separator, 4-6 [Keyboard].
// Value menus: set item i = i + 1; offset item i = 2 (i + 1) - 128; percent
// item k = 2k %. Quantize menu: 0-2 entire note (lean 50, 70, 30), 3
// separator, 4-6 start only. Duration menu: 0 to grid, 1 percent menu,
// 2 separator, 3 percent prompt (typed -100..+100 of 100 %).
const ReadoutCase kReadoutCases[] = {
    {"OnSetFromMenu", kPanelOnVelocity, 480, 960, {0, 89}, std::nullopt,
     {0x90, 480, 60, 90}, {0x80, 960, 60, 64}, "_QVX-Change-Note-On-Vel"},
    {"OffOffsetFromMenu", kPanelOffVelocity, 480, 960, {1, 58}, std::nullopt,  // 2 x 59 - 128 = -10
     {0x90, 480, 60, 100}, {0x80, 960, 60, 54}, "_QVX-Change-Note-Off-Vel"},
    {"OnScaleFromMenu", kPanelOnVelocity, 480, 960, {2, 25}, std::nullopt,  // 50 %
     {0x90, 480, 60, 50}, {0x80, 960, 60, 64}, "_QVX-Change-Note-On-Vel"},
    {"OnSetTyped", kPanelOnVelocity, 480, 960, {4}, "77",
     {0x90, 480, 60, 77}, {0x80, 960, 60, 64}, "_QVX-Change-Note-On-Vel"},
    {"OffOffsetTyped", kPanelOffVelocity, 480, 960, {5}, "6",
     {0x90, 480, 60, 100}, {0x80, 960, 60, 70}, "_QVX-Change-Note-Off-Vel"},
    {"OnScaleTyped", kPanelOnVelocity, 480, 960, {6}, "-25",  // 75 % of 100
     {0x90, 480, 60, 75}, {0x80, 960, 60, 64}, "_QVX-Change-Note-On-Vel"},
    {"ValueMenuDismissed", kPanelOnVelocity, 480, 960, {0}, std::nullopt,
     {0x90, 480, 60, 100}, {0x80, 960, 60, 64}, ""},
    {"SeparatorPicksNothing", kPanelOnVelocity, 480, 960, {3}, std::nullopt,
     {0x90, 480, 60, 100}, {0x80, 960, 60, 64}, ""},
    // 592 is 23 % into its quarter, 640 is 33 %, 736 is 53 %.
    {"QuantizeEntire", kPanelStart, 592, 1072, {0}, std::nullopt,
     {0x90, 480, 60, 100}, {0x80, 960, 60, 64}, "_QVX-Quantize-Notes"},
    {"QuantizeEntireLeanEarlier", kPanelStart, 736, 1216, {1}, std::nullopt,
     {0x90, 480, 60, 100}, {0x80, 960, 60, 64}, "_QVX-Quantize-Notes"},
    {"QuantizeEntireLeanLater", kPanelStart, 640, 1120, {2}, std::nullopt,  // 33 % in
     {0x90, 960, 60, 100}, {0x80, 1440, 60, 64}, "_QVX-Quantize-Notes"},
    {"QuantizeStartOnly", kPanelStart, 736, 1216, {4}, std::nullopt,
     {0x90, 960, 60, 100}, {0x80, 1216, 60, 64}, "_QVX-Quantize-Notes"},
    {"QuantizeMenuDismissed", kPanelStart, 736, 1216, {}, std::nullopt,
     {0x90, 736, 60, 100}, {0x80, 1216, 60, 64}, ""},
    {"DurationToGrid", kPanelLength, 480, 1440, {0}, std::nullopt,
     {0x90, 480, 60, 100}, {0x80, 720, 60, 64}, "_QVX-Change-Note-Duration"},
    {"DurationFromPercentMenu", kPanelLength, 480, 960, {1, 75}, std::nullopt,  // 150 %
     {0x90, 480, 60, 100}, {0x80, 1200, 60, 64}, "_QVX-Change-Notes-Duration"},
    {"DurationTyped", kPanelLength, 480, 960, {3}, "-50",  // 50 %
     {0x90, 480, 60, 100}, {0x80, 720, 60, 64}, "_QVX-Change-Notes-Duration"},
    {"DurationPromptAnsweredEmpty", kPanelLength, 480, 960, {3}, "",
     {0x90, 480, 60, 100}, {0x80, 960, 60, 64}, ""},
};

INSTANTIATE_TEST_SUITE_P(Readouts, NoteReadoutMenus, ::testing::ValuesIn(kReadoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoteReadoutGate : EditFixture {};

TEST_F(NoteReadoutGate, MenusOpenOnlyWhileStoppedWithAnActiveNote) {
  SetTrack(0, {On(480, 60), Off(960, 60)});
  ScriptedPopup popup{{0, 0}, {}};
  // No active note.
  EXPECT_TRUE(RunNoteReadoutMenu(p, kPanelOnVelocity, &ScriptedPopup::Show, &popup));
  EXPECT_TRUE(popup.shown.empty());
  Activate(0, 0);
  for (uint32_t mode : {kModePlaying, kModeLive}) {
    p.host.transportMode = mode;
    for (int32_t control : {kPanelOnVelocity, kPanelOffVelocity, kPanelStart, kPanelLength})
      EXPECT_TRUE(RunNoteReadoutMenu(p, control, &ScriptedPopup::Show, &popup)) << control;
    EXPECT_TRUE(popup.shown.empty()) << mode;
  }
  p.host.transportMode = kModeStopped;
  // Other controls are not the read-outs'.
  for (int32_t control : {kPanelNoteName, kPanelOnVelocityUp, kPanelStartDown, kPanelKeyboard})
    EXPECT_FALSE(RunNoteReadoutMenu(p, control, &ScriptedPopup::Show, &popup)) << control;
  EXPECT_TRUE(popup.shown.empty());
  EXPECT_TRUE(Undo().empty());
}

TEST_F(NoteReadoutGate, InSelectModeTheSelectedNotesChange) {
  SetTrack(0, {On(480, 60, 100, kFlagSelected), Off(960, 60, 64, kFlagSelected), On(1440, 62, 80, kFlagSelected),
               Off(1920, 62, 64, kFlagSelected), On(2400, 64, 90), Off(2880, 64)});
  p.edit.selectMode = true;
  Activate(0, 0);
  ScriptedPopup popup{{0, 109}, {}};  // [Menu] - Set, 110
  RunNoteReadoutMenu(p, kPanelOnVelocity, &ScriptedPopup::Show, &popup);
  std::vector<int> on;
  for (const SeqEvent& e : Events(0))
    if (e.status == 0x90) on.push_back(e.data2);
  EXPECT_EQ(on, (std::vector<int>{110, 110, 90}));
  EXPECT_EQ(Undo(), std::vector<std::string>{"_QVX-Change-Notes-On-Vel"});
}

}  // namespace
