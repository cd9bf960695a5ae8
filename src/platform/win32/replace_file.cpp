#include "platform/win32/replace_file.h"

#include <windows.h>

bool ReplaceFileInOneStep(const char* source, const char* target) {
  // MoveFileEx replaces a read-only file only on some systems; the save
  // must leave such a file alone everywhere.
  const DWORD attributes = GetFileAttributesA(target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
