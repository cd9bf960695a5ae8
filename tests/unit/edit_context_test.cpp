// The editing commands over an EditContext built by hand: every host effect
// goes through the context's seam (none reaches the plug-in's host), a seam
// left empty changes nothing but the data, and MoveNotes takes its options
// by name. Positions in the default map: S(t) = t / 16 * 735 samples.
#include <string>
#include <vector>

#include "edit/edit_context.h"
#include "edit/edit_prompts.h"
#include "edit/note_edits.h"
#include "edit/range_ops.h"
#include "edit_fixture.h"

namespace {

using N = Note4;

// A seam that writes down what the commands ask of the host.
struct RecordingHost {
  std::vector<std::string> seen;
  uint32_t gridSamples = 0;  // the host grid of snapToHostGrid; 0 keeps positions
  bool attached = true;

  static RecordingHost& Of(void* context) { return *static_cast<RecordingHost*>(context); }

  EditHost Seam() {
    EditHost h;
    h.context = this;
    h.takeUndoPoint = [](void* c, const char* label) { Of(c).seen.push_back(std::string("undo ") + label); };
    h.showWarning = [](void* c, const char* text) { Of(c).seen.push_back(std::string("warning ") + text); };
    h.sessionChanged = [](void* c) { Of(c).seen.push_back("changed"); };
    h.redrawRows = [](void* c) { Of(c).seen.push_back("redraw"); };
    h.moveNowLine = [](void* c, uint32_t position) { Of(c).seen.push_back("now line " + std::to_string(position)); };
    h.locate = [](void* c, uint32_t position) { Of(c).seen.push_back("locate " + std::to_string(position)); };
    h.setGridSnap = [](void* c, bool on, int32_t gridNote) {
      Of(c).seen.push_back(on ? "grid snap on " + std::to_string(gridNote) : std::string("grid snap off"));
    };
    h.snapToHostGrid = [](void* c, uint32_t position, int32_t lean) {
      const uint32_t g = Of(c).gridSamples;
      if (g == 0) return position;
      const uint32_t lower = position / g * g;
      const uint64_t into = position - lower;
      return into != 0 && into * 100 >= static_cast<uint64_t>(lean) * g ? lower + g : lower;
    };
    h.attached = [](void* c) { return Of(c).attached; };
    h.refreshTicks = [](void* c, int32_t track) { Of(c).seen.push_back("ticks " + std::to_string(track)); };
    h.auditionNote = [](void* c, int32_t track, uint8_t note, uint8_t) {
      Of(c).seen.push_back("audition " + std::to_string(track) + " " + std::to_string(note));
    };
    h.askText = [](void* c, const int32_t (&)[4], const PromptTexts& texts, char* answer) {
      Of(c).seen.push_back(std::string("ask ") + texts.title);
      answer[0] = '7';
      answer[1] = '\0';
      return true;
    };
    return h;
  }
};

struct EditContextCommands : EditFixture {
  RecordingHost recorder;
  EditContext Context(EditHost host) {
    return EditContext{.store = p.store,
                       .time = p.time,
                       .edit = p.edit,
                       .range = p.view.range,
                       .transportMode = p.host.transportMode,
                       .nowPosition = p.host.nowPosition,
                       .sequenceStartOffset = p.host.sequenceStartOffset,
                       .platform = p.platform,
                       .host = host};
  }
  // Track 0: note 60 over ticks 480..960 and note 64 over 1440..1920; the
  // first is the active note.
  void TwoNotes() {
    SetTrack(0, {On(480, 60), Off(960, 60), On(1440, 64), Off(1920, 64)});
    Activate(0, 0);
  }
};

TEST_F(EditContextCommands, HostEffectsGoThroughTheSeamInTheirOrder) {
  TwoNotes();
  EditContext c = Context(recorder.Seam());
  DeleteNotes(c);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 1440, 64, 100}, {0x80, 1920, 64, 64}}));
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"undo _QVX-Delete-Note", "redraw", "changed"}));
  EXPECT_TRUE(t.host.calls.empty());
  EXPECT_TRUE(Undo().empty());
}

TEST_F(EditContextCommands, QuantizeAsksTheSeamsSnapAndTurnsTheGridSnapOnAndOff) {
  // Note-on at tick 592 (27195 samples) onto the host grid of 22050 samples
  // (tick 480): 5145 into the interval is below half of it, so it goes back
  // by 5145 samples, and the note-off at 44100 with it, to 38955 (tick 848).
  SetTrack(0, {On(592, 60), Off(960, 60)});
  Activate(0, 0);
  p.edit.gridNote = 4;
  recorder.gridSamples = S(480);
  EditContext c = Context(recorder.Seam());
  QuantizeNotes(c, kSnapPlain, true);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 60, 100}, {0x80, 848, 60, 64}}));
  EXPECT_EQ(Events(0)[1].sample, 38955u);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"undo _QVX-Quantize-Notes", "grid snap on 4", "grid snap off",
                                                     "redraw", "changed"}));
  EXPECT_TRUE(t.host.calls.empty());
}

TEST_F(EditContextCommands, WithoutAHostTheGridOfTheGridNoteSnaps) {
  // Eighth-note grid (240 ticks): tick 592 is 112 into its interval, below
  // half, so the note-on goes to 480 and the note-off 112 ticks earlier.
  SetTrack(0, {On(592, 60), Off(960, 60)});
  Activate(0, 0);
  p.edit.gridNote = 4;
  recorder.attached = false;
  recorder.gridSamples = S(4800);  // would be seen if the host's snap were asked
  EditContext c = Context(recorder.Seam());
  QuantizeNotes(c, kSnapPlain, true);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 60, 100}, {0x80, 848, 60, 64}}));
}

TEST_F(EditContextCommands, AnEmptySeamChangesOnlyTheData) {
  TwoNotes();
  EditContext c = Context(EditHost{});
  TransposeNotes(c, 3);
  EXPECT_EQ(Brief(Events(0)), (std::vector<N>{{0x90, 480, 63, 100}, {0x80, 960, 63, 64},
                                              {0x90, 1440, 64, 100}, {0x80, 1920, 64, 64}}));
  // No host to ask: the prompt counts as cancelled and the snap keeps the
  // position.
  EXPECT_FALSE(AskHostPrompt(c, VelocitySetPrompt(100)).has_value());
  EXPECT_EQ(SnapWithHost(c, 12345, kSnapPlain), 12345u);
  EXPECT_TRUE(t.host.calls.empty());
}

TEST_F(EditContextCommands, PromptsAndAuditionGoThroughTheSeam) {
  TwoNotes();
  EditContext c = Context(recorder.Seam());
  VelocityEntryFromKeyboard(c, false, kVelocitySet);  // the seam answers 7
  EXPECT_EQ(Events(0)[0].data2, 7);
  NudgePitch(c, true);
  EXPECT_EQ(Events(0)[0].data1, 61);
  ASSERT_GE(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen.front().rfind("ask ", 0), 0u);
  EXPECT_EQ(recorder.seen.back(), "audition 0 61");
  EXPECT_TRUE(t.host.calls.empty());
}

TEST_F(EditContextCommands, ACopiedRangeMovesTheNowPositionThroughTheSeam) {
  // Copying ticks 480..960 of track 0 to tick 1920 ends the paste at 2400:
  // the now position, the now line and the host all go there.
  TwoNotes();
  EditContext c = Context(recorder.Seam());
  CopyRange(c, 0, S(480), S(960));
  recorder.seen.clear();
  PasteRange(c, 0, S(1920), {.copy = true, .moveRange = false, .replace = false});
  EXPECT_EQ(p.host.nowPosition, S(2400));
  const std::vector<std::string> tail(recorder.seen.end() - 3, recorder.seen.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"now line " + std::to_string(S(2400)),
                                            "locate " + std::to_string(S(2400)), "changed"}));
  EXPECT_TRUE(t.host.calls.empty());
}

// MoveNotes with its options named; the cases and their results are those
// of the plug-in's positional form (edit_notes_test.cpp).
struct NoteMoveCase {
  const char* name;
  NoteMove move;
  std::vector<N> track0;
  std::vector<N> track2;
};

void PrintTo(const NoteMoveCase& c, std::ostream* os) { *os << c.name; }

class NamedNoteMove : public EditContextCommands, public ::testing::WithParamInterface<NoteMoveCase> {};

TEST_P(NamedNoteMove, MovesAsThePositionalForm) {
  TwoNotes();
  SetTrack(2, {On(0, 40), Off(2400, 40)});
  EditContext c = Context(recorder.Seam());
  MoveNotes(c, GetParam().move);
  EXPECT_EQ(Brief(Events(0)), GetParam().track0);
  EXPECT_EQ(Brief(Events(2)), GetParam().track2);
}

const NoteMoveCase kNoteMoveCases[] = {
    {"LaterWithinTheRow",
     {.amount = S(240), .pitchDelta = 2},
     {{0x90, 720, 62, 100}, {0x80, 1200, 62, 64}, {0x90, 1440, 64, 100}, {0x80, 1920, 64, 64}},
     {{0x90, 0, 40, 100}, {0x80, 2400, 40, 64}}},
    {"EarlierPastZeroKeepsTheLength",
     {.amount = S(960), .earlier = true},
     {{0x90, 0, 60, 100}, {0x80, 480, 60, 64}, {0x90, 1440, 64, 100}, {0x80, 1920, 64, 64}},
     {{0x90, 0, 40, 100}, {0x80, 2400, 40, 64}}},
    {"PitchLimitedTo127",
     {.amount = 0, .pitchDelta = 100},
     {{0x90, 480, 127, 100}, {0x80, 960, 127, 64}, {0x90, 1440, 64, 100}, {0x80, 1920, 64, 64}},
     {{0x90, 0, 40, 100}, {0x80, 2400, 40, 64}}},
    {"ToAnotherRowIgnoresThePitch",
     {.amount = S(480), .earlier = true, .pitchDelta = 5, .rowDelta = 2},
     {{0x90, 1440, 64, 100}, {0x80, 1920, 64, 64}},
     {{0x90, 0, 40, 100}, {0x90, 0, 60, 100}, {0x80, 480, 60, 64}, {0x80, 2400, 40, 64}}},
    {"CopiedToAnotherRow",
     {.amount = 0, .rowDelta = 2, .copy = true},
     {{0x90, 480, 60, 100}, {0x80, 960, 60, 64}, {0x90, 1440, 64, 100}, {0x80, 1920, 64, 64}},
     {{0x90, 0, 40, 100}, {0x90, 480, 60, 100}, {0x80, 960, 60, 64}, {0x80, 2400, 40, 64}}},
};

INSTANTIATE_TEST_SUITE_P(Moves, NamedNoteMove, ::testing::ValuesIn(kNoteMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
