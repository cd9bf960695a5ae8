// The one way the plug-in puts a one-line prompt to the host (service 40):
// the box placed beside the mouse and kept on the screen, the initial text
// copied into the answer buffer, the answer ended inside it. Window thread,
// no lock (the host runs the box modally).
#pragma once

#include <cstdint>

struct Plugin;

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

// Service 40. `answer` holds room for texts.maxLength + 1 bytes; it receives
// the initial text and then the answer. True when the host confirmed.
bool AskHostText(Plugin& p, const PromptPlace& place, const PromptBox& box, const PromptTexts& texts, char* answer);
// The same with the box's rectangle given (all 0: the host places it).
bool AskHostTextIn(Plugin& p, const int32_t (&rect)[4], const PromptTexts& texts, char* answer);
