#include "ui/win32/panel_view.h"

#include "host/plugin.h"
#include "ui/panel_actions.h"
#include "ui/win32/menu_builder.h"
#include "ui/win32/window_set.h"

namespace {

// The note menus open at the mouse moved 8 pixels right and down; the value
// menu that follows opens at the same place.
constexpr int32_t kNoteMenuOffset = 8;

struct ReadoutPopupAt {
  WindowSet* set;
  HWND window;
  POINT at;
};

int32_t ShowReadoutPopup(void* context, const MenuList& items) {
  auto* c = static_cast<ReadoutPopupAt*>(context);
  c->set->inPopup = true;
  const int32_t index = TrackMenuList(c->window, items, c->at);
  c->set->inPopup = false;
  return index;
}

}  // namespace

// The active note's read-outs are drawn by the note editor; until it does,
// the panel bitmap's empty fields show.
void DrawNoteReadouts(WindowSet&, HDC, int32_t) {}

bool NoteReadoutPress(WindowSet& w, HWND window, int32_t control, Point mouse) {
  if (w.plugin == nullptr) return false;
  ReadoutPopupAt popup{&w, window, POINT{mouse.x + kNoteMenuOffset, mouse.y + kNoteMenuOffset}};
  ClientToScreen(window, &popup.at);
  return RunNoteReadoutMenu(*w.plugin, control, &ShowReadoutPopup, &popup);
}
