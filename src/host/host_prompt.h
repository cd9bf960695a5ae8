// The one way the plug-in puts a one-line prompt to the host (service 40):
// the box placed beside the mouse and kept on the screen, the initial text
// copied into the answer buffer, the answer ended inside it. Window thread,
// no lock (the host runs the box modally).
#pragma once

#include <cstdint>

#include "host/prompt_box.h"

struct Plugin;

// Service 40. `answer` holds room for texts.maxLength + 1 bytes; it receives
// the initial text and then the answer. True when the host confirmed.
bool AskHostText(Plugin& p, const PromptPlace& place, const PromptBox& box, const PromptTexts& texts, char* answer);
// The same with the box's rectangle given (all 0: the host places it).
bool AskHostTextIn(Plugin& p, const int32_t (&rect)[4], const PromptTexts& texts, char* answer);
