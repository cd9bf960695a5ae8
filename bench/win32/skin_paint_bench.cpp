// Paint costs of the skin under Wine, as a ratio to one 60 Hz frame
// (16.7 ms): a secondary window's title bar across 1000 pixels, the main
// window's title strip, and the whole multitrack control panel restored from
// its bitmap. Draws onto a real window when one can be created (a display),
// else into an off-screen image.
//
//   smt_skin_paint_bench.exe [ROUNDS]
//
// prints one line per figure: "<name> ms=<per paint> frame_ratio=<ratio>".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_win32.h"
#include "ui/win32/skin.h"

namespace {

template <typename Paint>
void Measure(const char* name, int rounds, Paint paint) {
  paint();  // warm
  GdiFlush();
  const double start = Seconds();
  for (int i = 0; i < rounds; ++i) paint();
  GdiFlush();
  const double ms = (Seconds() - start) * 1000.0 / rounds;
  std::printf("%s ms=%.4f frame_ratio=%.5f\n", name, ms, ms / (1000.0 / 60.0));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  Skin skin;
  if (LoadSkin(skin, "", ExeFolder().c_str()) != 0) {
    std::fprintf(stderr, "skin_paint_bench: the skin library did not load\n");
    return 1;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "MIDI_TESSARIN_BENCH";
  RegisterClassA(&wc);
  HWND window = CreateWindowA(wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 200, nullptr, nullptr,
                              wc.hInstance, nullptr);
  OffscreenImage image;
  HDC dc = nullptr;
  if (window) {
    dc = GetDC(window);
  } else if (EnsureOffscreenImage(image, 1000, 200)) {
    dc = image.dc;
  }
  if (!dc) {
    std::fprintf(stderr, "skin_paint_bench: nothing to draw on\n");
    return 1;
  }
  std::printf("target=%s\n", window ? "window" : "offscreen");
  if (window) {
    Measure("title_bar", rounds, [&] { DrawTitleBar(skin, window, dc, true, true); });
    Measure("main_title_strip", rounds, [&] { DrawMainTitleBar(skin, window, dc); });
  }
  const Rect panel{0, 0, 929, 164};
  Measure("control_panel", rounds, [&] {
    RestoreRegion(skin, panel, kSkinMtBtnBar, dc, 0, 20);
    TileSkinBitmap(skin, dc, 930, 1000, 20, kSkinMtClient);
  });
  if (window) {
    ReleaseDC(window, dc);
    DestroyWindow(window);
  }
  ReleaseOffscreenImage(image);
  UnloadSkin(skin);
  return 0;
}
