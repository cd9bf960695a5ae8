/*
 * Offsets the box from the mouse, then pulls it back from the right and bottom edges.
 */
#include "host/prompt_box.h"

void PlacePromptBox(const PromptPlace& place, const PromptBox& box, int32_t (&rect)[4]) {
  int32_t left = place.mouseX + box.mouseGap;
  int32_t top = place.mouseY + box.mouseGap;
  if (left + box.width > place.screenWidth) left = place.screenWidth - box.width;
  if (top + box.height > place.screenHeight) top = place.screenHeight - box.height;
  // Must follow the right and bottom limits, which can go negative: a 1200 wide box on a 1024
  // screen gives -176, then 0.
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  rect[0] = left;
  rect[1] = top;
  rect[2] = left + box.width;
  rect[3] = top + box.height;
}

void PlacePromptBox(const PromptPlace& place, int32_t width, int32_t height, int32_t (&rect)[4]) {
  PlacePromptBox(place, PromptBox{.width = width, .height = height}, rect);
}
