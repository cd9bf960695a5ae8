// Where a one-line prompt box (service 40) opens and what it shows: the box
// placed beside the mouse and kept on the screen. Plain values and
// arithmetic, for any layer that places a prompt; asking the host is
// host/host_prompt.h.
#pragma once

#include <cstdint>

// Where a prompt box opens: the mouse position and the screen it must stay on.
struct PromptPlace {
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  int32_t screenWidth = 1024;
  int32_t screenHeight = 768;
};

// The box: its size and how far right of and below the mouse it starts.
struct PromptBox {
  int32_t width = 0;
  int32_t height = 0;
  int32_t mouseGap = 8;
};

// What the box shows and takes.
struct PromptTexts {
  const char* title = "";
  const char* hint = "";
  const char* initial = "";  // the text the answer starts as
  int32_t maxLength = 0;     // characters the answer may have
  bool digitsOnly = false;
};

// The rectangle (left, top, right, bottom) of `box` for `place`, moved left
// or up to stay on the screen (never off its top-left corner).
void PlacePromptBox(const PromptPlace& place, const PromptBox& box, int32_t (&rect)[4]);
// The same with the standard gap of 8 pixels.
void PlacePromptBox(const PromptPlace& place, int32_t width, int32_t height, int32_t (&rect)[4]);
