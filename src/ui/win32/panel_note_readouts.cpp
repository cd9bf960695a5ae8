#include "ui/win32/panel_view.h"

// The active note's read-outs are drawn by the note editor; until it does,
// the panel bitmap's empty fields show.
void DrawNoteReadouts(WindowSet&, HDC, int32_t) {}
