// The small top-most message windows, the About window, help and release
// notes; see message_window.cpp.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/win32/window_set.h"

// The caption and the text are taken from w.messageCaption and
// w.messageText. milliseconds -1: the window stays until CloseMessage;
// otherwise the call waits that long (or until a message of kind
// closingMessage arrives for the window, when that is not -1) and closes it.
void ShowMessage(WindowSet& w, int32_t x, int32_t y, int32_t widthPx, int32_t heightPx, int32_t milliseconds,
                 int32_t closingMessage);
void CloseMessage(WindowSet& w);
// A short notice (800 ms, 200 x 64 beside the mouse).
void ShowBriefNotice(WindowSet& w, const char* caption, const char* text);

void ShowAbout(WindowSet& w);
void ShowReleaseNotes(WindowSet& w);
void ShowHelp(WindowSet& w);

// The procedure of the "MIDI_TESSARIN_MSG" class.
LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
