/*
 * Turns a placement or a ready rectangle, plus the texts, into one PromptRequest for PromptHost,
 * with the caller's buffer serving as both initial text and result.
 */
#include "host/host_prompt.h"

#include "host/host_services.h"
#include "host/plugin.h"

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
  // Copying stops at maxLength, which keeps the last byte for the NUL: with maxLength 3, "12345"
  // becomes "123" and n ends at 3.
  for (; n < texts.maxLength && initial[n] != '\0'; ++n) answer[n] = initial[n];
  answer[n] = '\0';
  request.text = answer;
  request.maxLength = texts.maxLength;
  request.digitsOnly = texts.digitsOnly;
  request.owner = p.host.hostWindow;
  return PromptHost(p, request);
}
