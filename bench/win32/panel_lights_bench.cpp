// The redraw worker's panel updates under Wine, as a ratio to one 60 Hz
// frame (16.7 ms): for 16 tracks of dense playback (a four-note chord moving
// on every track at every update), one update is the key lights of the
// current track (message 1026 with -2) and the level meters of the 16 rows
// (message 1027), drawn into the multitrack image and copied to a real
// window, through the same worker draws the plug-in installs.
//
//   smt_panel_lights_bench.exe [ROUNDS]
//
// prints "panel_lights ms=<per update> frame_ratio=<ratio>".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/plugin.h"
#include "ui/win32/panel_view.h"
#include "bench_win32.h"
#include "ui/win32/skin.h"
#include "ui/win32/window_set.h"

namespace {

constexpr int32_t kBusyTracks = 16;

// Step `round` of the playback: every busy track sounds a chord of four
// notes a third apart, moved up a step each round, velocities varying so
// the meters jump and fall.
void PlayRound(Plugin& p, int round) {
  PlaybackState& pb = p.engine.playback;
  for (int32_t t = 0; t < kBusyTracks; ++t) {
    std::fill(std::begin(pb.heldNotes[t]), std::end(pb.heldNotes[t]), uint8_t{0});
    const int32_t root = 36 + (round + 5 * t) % 60;
    const auto velocity = static_cast<uint8_t>(40 + (round * 7 + t * 13) % 88);
    for (int32_t k = 0; k < 4; ++k) pb.heldNotes[t][root + 4 * k] = velocity;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  auto w = std::make_unique<WindowSet>();
  auto plugin = std::make_unique<Plugin>();
  Plugin& p = *plugin;
  w->plugin = &p;
  w->instance = GetModuleHandleA(nullptr);
  if (LoadSkin(w->skin, "", ExeFolder().c_str()) != 0) {
    std::fprintf(stderr, "panel_lights_bench: the skin library did not load\n");
    return 1;
  }
  SetTrackDefaults(p.store);
  p.store.currentRow = 0;
  p.host.transportMode = kModePlaying;
  p.view.trackRowHeightPx = w->skin.layout.smallestRowHeight;

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = w->instance;
  wc.lpszClassName = "MIDI_TESSARIN_PANEL_BENCH";
  RegisterClassA(&wc);
  // Tall enough for the panel and 16 rows of the smallest height.
  const int32_t height = w->skin.layout.multitrackHeaderHeight + kBusyTracks * w->skin.layout.smallestRowHeight +
                         w->skin.layout.rulerHeight;
  HWND window = CreateWindowA(wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 1000, height, nullptr, nullptr,
                              wc.hInstance, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "panel_lights_bench: no window (is there a display?)\n");
    return 1;
  }
  w->windows.multitrack = window;
  p.ui.draws.context = w.get();
  AttachPanelView(*w, window);
  OffscreenImage image;
  if (!EnsureOffscreenImage(image, 1000, height)) {
    std::fprintf(stderr, "panel_lights_bench: no image\n");
    return 1;
  }
  {
    LockGuard display(p.locks.display);
    DrawWholeSkinBitmap(w->skin, image.dc, 0, w->skin.layout.titleBarHeight, kSkinMtBtnBar);
    DrawPanel(*w, window, image.dc);
  }
  auto update = [&](int round) {
    PlayRound(p, round);
    Draw(p, &WorkerDraws::updateKeyLights, -2);
    Draw(p, &WorkerDraws::updateLevelMeters);
  };
  for (int i = 0; i < 20; ++i) update(i);  // warm
  GdiFlush();
  const double start = Seconds();
  for (int i = 0; i < rounds; ++i) update(20 + i);
  GdiFlush();
  const double ms = (Seconds() - start) * 1000.0 / rounds;
  std::printf("panel_lights ms=%.4f frame_ratio=%.5f\n", ms, ms / (1000.0 / 60.0));

  DetachPanelView(*w, window);
  DestroyWindow(window);
  ReleaseOffscreenImage(image);
  UnloadSkin(w->skin);
  return 0;
}
