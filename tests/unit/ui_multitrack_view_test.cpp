// The multitrack view operations on the plug-in: zoom with its services,
// centring, following playback with the page-turn flag, the paint counter,
// refitting the height, marking from the keys and making a row current.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_fixture.h"
#include "ui/multitrack_model.h"

namespace {

MultitrackLayout Layout() {
  SkinLayout s;
  s.multitrackHeaderHeight = 185;
  s.headerRight = 236;
  s.trackAreaLeft = 240;
  s.rulerHeight = 32;
  return LayOutMultitrack(s, Size{1240, 185 + 400 + 32}, 40);  // note area 1000 wide, 10 rows
}

using MultitrackViewOps = EditFixture;

TEST_F(MultitrackViewOps, ZoomOutAtSixtyFourCentresAndBrackets) {
  MultitrackState state;
  p.view.zoomSamplesPerPixel = 64;
  p.host.nowPosition = 1000000;
  const ViewRedraw r = ApplyZoom(p, state, Layout(), ZoomOut(64));
  EXPECT_EQ(p.view.zoomSamplesPerPixel, 128u);
  EXPECT_EQ(p.view.scrollSample, 1000000u - 500u * 128u);
  EXPECT_EQ(state.nowX, 740);
  EXPECT_TRUE(r.rows);
  ASSERT_EQ(t.host.calls.size(), 2u);
  EXPECT_EQ(t.host.calls[0].code, kSvcBeforeUpdate);
  EXPECT_EQ(t.host.calls[1].code, kSvcAfterUpdate);

  ResetCalls();
  p.view.zoomSamplesPerPixel = 1;
  EXPECT_FALSE(ApplyZoom(p, state, Layout(), ZoomIn(1)).rows);
  EXPECT_TRUE(t.host.calls.empty());
  p.view.zoomSamplesPerPixel = 2097152;
  ApplyZoom(p, state, Layout(), ZoomOut(2097152));
  EXPECT_TRUE(t.host.calls.empty());
  // A direct zoom is not bracketed.
  ApplyZoom(p, state, Layout(), ZoomTo(2097152, 16));
  EXPECT_EQ(p.view.zoomSamplesPerPixel, 16u);
  EXPECT_TRUE(t.host.calls.empty());
}

TEST_F(MultitrackViewOps, FollowPlaybackPagesAndWaitsForTheRedraw) {
  MultitrackState state;
  state.nowX = 240;
  p.view.zoomSamplesPerPixel = 128;
  p.view.scrollSample = 0;
  ViewRedraw r = FollowPlayback(p, state, Layout(), 64000);  // x 740
  EXPECT_TRUE(r.nowLine);
  EXPECT_EQ(state.nowX, 740);
  EXPECT_EQ(p.host.nowPosition, 64000u);
  r = FollowPlayback(p, state, Layout(), 128000);  // x 1240: past the edge
  EXPECT_TRUE(r.page);
  EXPECT_TRUE(state.pageTurn);
  EXPECT_EQ(p.view.scrollSample, 128000u);
  EXPECT_EQ(state.nowX, 240);
  r = FollowPlayback(p, state, Layout(), 140000);  // the redraw is pending: nothing moves
  EXPECT_FALSE(r.nowLine || r.page);
  EXPECT_EQ(p.host.nowPosition, 128000u);
  // The redraw of the rows runs, raising and lowering the counter.
  BeginRowsRedraw(state, true);
  EndRowsRedraw(state);
  EXPECT_FALSE(state.pageTurn);
  r = FollowPlayback(p, state, Layout(), 140000);
  EXPECT_EQ(state.nowX, 240 + 93);  // 12000 / 128 = 93.75
  // Two redraws in flight: the flag stays until both are done.
  BeginRowsRedraw(state, true);
  BeginRowsRedraw(state, true);
  EndRowsRedraw(state);
  EXPECT_TRUE(state.pageTurn);
  ClearPageTurn(state);  // at the stop or a full redraw
  EXPECT_FALSE(state.pageTurn);
  EXPECT_EQ(state.paintCounter, 0);
  // Fine zooms do not follow.
  p.view.zoomSamplesPerPixel = 100;
  const uint32_t before = p.host.nowPosition;
  FollowPlayback(p, state, Layout(), 900000);
  EXPECT_EQ(p.host.nowPosition, before);
  EXPECT_EQ(p.view.scrollSample, 128000u);
}

TEST_F(MultitrackViewOps, MoveNowLineInsideOrCentred) {
  MultitrackState state;
  p.view.zoomSamplesPerPixel = 100;
  p.host.nowPosition = 5000;
  MoveNowLine(p, state, Layout());
  EXPECT_EQ(state.nowX, 290);
  p.host.nowPosition = 500000;  // beyond the view (0 .. 100000)
  const ViewRedraw r = MoveNowLine(p, state, Layout());
  EXPECT_TRUE(r.rows);
  EXPECT_EQ(p.view.scrollSample, 450000u);
  EXPECT_EQ(state.nowX, 740);
}

TEST_F(MultitrackViewOps, RefitsTheHeightToWholeRows) {
  MultitrackLayout l = Layout();  // rows area 400
  // 40 -> 60: 400 / 60 = 6.67 -> 7 rows = 420.
  EXPECT_EQ(RefitClientHeight(l, 60, 2000), 185 + 420 + 32);
  // Not below the screen: room for 5 rows of 60 only.
  EXPECT_EQ(RefitClientHeight(l, 60, 185 + 330 + 32), 185 + 300 + 32);
  // 410 in rows of 40 snaps to 400.
  l = LayOutMultitrack(SkinLayout{0, 0, 0, 0, 185, 60, 236, 240, 32}, Size{1240, 185 + 410 + 32}, 40);
  EXPECT_EQ(RefitClientHeight(l, 40, 2000), 185 + 400 + 32);
}

TEST_F(MultitrackViewOps, MarkingFromTheKeys) {
  p.host.nowPosition = 1000;
  p.store.currentRow = 3;
  p.edit.activeNote.note = 60;
  ASSERT_TRUE(MarkStart(p, false));
  EXPECT_EQ(p.edit.activeNote.note, 60);  // an empty range keeps the active note
  p.host.nowPosition = 9000;
  ASSERT_TRUE(MarkEnd(p, false));
  EXPECT_EQ(p.view.range.start, 1000u);
  EXPECT_EQ(p.view.range.end, 9000u);
  EXPECT_EQ(p.view.range.row, 3);
  EXPECT_EQ(p.edit.activeNote.note, kNoNote);
  p.edit.selectMode = true;
  EXPECT_FALSE(MarkStart(p, false));
  p.edit.selectMode = false;
  EXPECT_FALSE(MarkEnd(p, true));  // pencil mode
  SetTrack(2, {On(0, 60), Off(1920, 60)});
  ASSERT_TRUE(MarkToEnd(p, true, false));
  EXPECT_EQ(p.view.range.start, 0u);
  EXPECT_EQ(p.view.range.end, S(1920));
}

struct StepLog {
  std::vector<std::string> steps;
};

TEST_F(MultitrackViewOps, SetCurrentRowRunsItsStepsInOrder) {
  StepLog log;
  CurrentRowSteps s;
  s.context = &log;
  s.releaseAuditionedNote = [](void* c, Plugin&) { static_cast<StepLog*>(c)->steps.push_back("release"); };
  s.redrawMarkers = [](void* c, Plugin&, int32_t o, int32_t n) {
    static_cast<StepLog*>(c)->steps.push_back("markers " + std::to_string(o) + ">" + std::to_string(n));
  };
  s.followScrub = [](void* c, Plugin&, bool keep) {
    static_cast<StepLog*>(c)->steps.push_back(keep ? "scrub follows" : "scrub restarts");
  };
  s.clearKeyLights = [](void* c, Plugin&) { static_cast<StepLog*>(c)->steps.push_back("lights"); };
  s.followExclusiveSolo = [](void* c, Plugin&, int32_t t) {
    static_cast<StepLog*>(c)->steps.push_back("solo " + std::to_string(t));
  };
  s.showTrackPatch = [](void* c, Plugin&, int32_t t) {
    static_cast<StepLog*>(c)->steps.push_back("patch " + std::to_string(t));
  };
  s.followMonitoring = [](void* c, Plugin&, int32_t o, int32_t n) {
    static_cast<StepLog*>(c)->steps.push_back("monitor " + std::to_string(o) + ">" + std::to_string(n));
  };
  s.refreshReadouts = [](void* c, Plugin&) { static_cast<StepLog*>(c)->steps.push_back("readouts"); };
  p.store.rowOrder[5] = 9;
  p.store.rowOrder[9] = 5;
  p.store.currentRow = -1;  // after a session clear
  ASSERT_TRUE(SetCurrentRow(p, 5, true, s));
  EXPECT_EQ(p.store.currentRow, 5);
  EXPECT_EQ(log.steps, (std::vector<std::string>{"release", "markers -1>5", "scrub follows", "lights", "solo 9",
                                                 "patch 9", "monitor -1>9", "readouts"}));
  log.steps.clear();
  EXPECT_FALSE(SetCurrentRow(p, 5, false, s));  // already current
  EXPECT_FALSE(SetCurrentRow(p, 128, false, s));
  EXPECT_TRUE(log.steps.empty());
}

}  // namespace
