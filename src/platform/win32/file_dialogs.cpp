/*
 * Shows the system's open or save dialog and returns the chosen path, one dialog at a time.
 * Win32FileDialog puts the request and the wanted position into a DialogState on its stack and
 * passes the address through lCustData; Hook stores it on the dialog window, then uses it to place
 * the frame and to check the file when OK is pressed. A refused check keeps the dialog open, so
 * the user can choose again or cancel.
 */
#include "platform/win32/file_dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include <cstring>

namespace {

constexpr UINT kBoxStyle = MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_TASKMODAL;
constexpr DWORD kPathChars = 260;

struct DialogState {
  const FileDialogRequest* request = nullptr;
  bool save = false;
  bool askOverwrite = false;
  int x = 0;
  int y = 0;
  HWND owner = nullptr;
};

// Stays set for the whole modal call, which keeps dispatching messages and could otherwise
// re-enter Win32FileDialog. It has to be cleared before any return that follows, or every later
// dialog would be refused.
bool g_busy = false;

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const char* path) {
  const DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder of a path with its trailing backslash, without touching the
// process's current directory.
void FolderOfPath(const char* path, char* out, size_t size) {
  out[0] = '\0';
  const size_t n = strnlen(path, size - 1);
  size_t cut = 0;
  // Scans backwards from n - 1 down to index 1. For C:\a\b.mid it stops at index 4 and cut becomes
  // 5, which keeps the separator; a bare file name leaves cut at 0 and the result empty.
  for (size_t i = n; i-- > 1;) {
    if (path[i] == '\\' || path[i] == '/') {
      cut = i + 1;
      break;
    }
  }
  std::memcpy(out, path, cut);
  out[cut] = '\0';
}

// Keeps the dialog dialog open after a refused OK.
UINT_PTR Refuse(HWND dialog) {
  // An Explorer-style hook rejects OK only when DWLP_MSGRESULT is nonzero and the hook itself
  // returns nonzero, so both are needed.
  SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
  return 1;
}

UINT_PTR CALLBACK Hook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lParam);
    SetWindowLongPtrA(dialog, GWLP_USERDATA, static_cast<LONG_PTR>(ofn->lCustData));
    return 0;
  }
  if (message != WM_NOTIFY) return 0;
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
  const auto* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
  if (state == nullptr || notify == nullptr) return 0;
  if (notify->hdr.code == CDN_INITDONE) {
    // The hook receives a child dialog; the visible frame that has to move is its parent.
    HWND frame = GetParent(dialog);
    RECT r;
    GetWindowRect(frame, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int x = state->x;
    int y = state->y;
    // Pulls the frame back with a 10 pixel margin: 600 wide at x 1500 on a 1920 wide screen moves
    // to 1310.
    if (x + width > screenWidth) x = screenWidth - width - 10;
    if (y + height > screenHeight) y = screenHeight - height - 10;
    SetWindowPos(frame, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
    return 0;
  }
  if (notify->hdr.code == CDN_FILEOK) {
    const char* chosen = notify->lpOFN->lpstrFile;
    if (!state->save) {
      if (!Exists(chosen)) {
        MessageBoxA(state->owner, state->request->missingFileText, state->request->warningTitle, kBoxStyle);
        return Refuse(dialog);
      }
      return 0;
    }
    char folder[kPathChars + 1];
    FolderOfPath(chosen, folder, sizeof folder);
    // An empty folder means no separator was found, so there is no folder to check.
    if (folder[0] != '\0' && !IsFolder(folder)) {
      MessageBoxA(state->owner, state->request->noPathText, state->request->warningTitle, kBoxStyle);
      return Refuse(dialog);
    }
    if (state->askOverwrite && Exists(chosen)) {
      const int answer = MessageBoxA(state->owner, state->request->overwriteText, state->request->warningTitle,
                                     MB_YESNO | MB_ICONWARNING | MB_TOPMOST | MB_TASKMODAL);
      if (answer != IDYES) return Refuse(dialog);
    }
    return 0;
  }
  return 0;
}

}  // namespace

bool Win32FileDialog(void*, const FileDialogRequest& request, char* path, uint32_t pathSize) {
  if (g_busy || path == nullptr || pathSize == 0) return false;
  g_busy = true;
  DialogState state;
  state.request = &request;
  state.save = request.save;
  state.askOverwrite = request.askOverwrite;
  state.owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(request.owner));
  if (request.x == -1 || request.y == -1) {
    POINT mouse = {0, 0};
    GetCursorPos(&mouse);
    state.x = mouse.x + 10;
    state.y = mouse.y + 10;
  } else {
    state.x = request.x;
    state.y = request.y;
  }
  // The array has one zeroed byte beyond kPathChars, so the text stays terminated even when
  // strncpy fills all 260 characters.
  char buffer[kPathChars + 1] = {};
  if (request.initialName != nullptr) std::strncpy(buffer, request.initialName, kPathChars);
  const char* extension = request.defaultExtension;
  // ".mid" -> "mid"; a pattern such as ".*" means no default extension.
  if (extension != nullptr && extension[0] == '.') ++extension;
  if (extension != nullptr && (extension[0] == '*' || extension[0] == '\0')) extension = nullptr;

  OPENFILENAMEA ofn;
  std::memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = state.owner;
  ofn.lpstrFilter = request.filters;
  ofn.nFilterIndex = static_cast<DWORD>(request.filterIndex);
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = kPathChars;
  ofn.lpstrInitialDir = request.initialFolder != nullptr && request.initialFolder[0] != '\0' ? request.initialFolder : nullptr;
  ofn.lpstrTitle = request.title;
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (request.multiSelect && !request.save) ofn.Flags |= OFN_ALLOWMULTISELECT;
  ofn.lpstrDefExt = extension;
  ofn.lpfnHook = Hook;
  ofn.lCustData = reinterpret_cast<LPARAM>(&state);
  const BOOL ok = request.save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  g_busy = false;
  if (!ok) return false;
  const size_t n = strnlen(buffer, kPathChars);
  // The terminator must fit too: a 10 character path needs a pathSize of at least 11. A longer
  // path returns false and leaves the caller's buffer untouched.
  if (n + 1 > pathSize) return false;
  std::memcpy(path, buffer, n + 1);
  return true;
}
