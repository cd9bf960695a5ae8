#include "host/host_prompt.h"

#include "host/host_services.h"
#include "host/plugin.h"

void PlacePromptBox(const PromptPlace& place, const PromptBox& box, int32_t (&rect)[4]) {
  int32_t left = place.mouseX + box.mouseGap;
  int32_t top = place.mouseY + box.mouseGap;
  if (left + box.width > place.screenWidth) left = place.screenWidth - box.width;
  if (top + box.height > place.screenHeight) top = place.screenHeight - box.height;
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

bool AskHostText(Plugin& p, const PromptPlace& place, const PromptBox& box, const PromptTexts& texts, char* answer) {
  int32_t rect[4];
  PlacePromptBox(place, box, rect);
  return AskHostTextIn(p, rect, texts, answer);
}

bool AskHostTextIn(Plugin& p, const int32_t (&rect)[4], const PromptTexts& texts, char* answer) {
  PromptRequest request;
  for (int i = 0; i < 4; ++i) request.rect[i] = rect[i];
  request.caption = texts.title;
  request.hint = texts.hint;
  int32_t n = 0;
  const char* initial = texts.initial != nullptr ? texts.initial : "";
  for (; n < texts.maxLength && initial[n] != '\0'; ++n) answer[n] = initial[n];
  answer[n] = '\0';
  request.text = answer;
  request.maxLength = texts.maxLength;
  request.digitsOnly = texts.digitsOnly;
  request.owner = p.host.hostWindow;
  return PromptHost(p, request);
}
