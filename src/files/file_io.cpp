/*
 * Reads files into byte vectors, either whole under a size bound or only their start, and writes
 * them through a temporary file that takes the target's place at the end. Failures come back as a
 * FileResult, which FileResultText turns into a message. A failed read leaves the output vector
 * empty, so callers never see part of a file.
 */
#include "files/file_io.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>

#include "platform/win32/replace_file.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Replaces `target` by `source` in one step. A read-only target stays: the
// save fails as it would on Windows, where the system refuses to replace it.
bool ReplaceFile(const std::string& source, const std::string& target) {
#if defined(_WIN32)
  return ReplaceFileInOneStep(source.c_str(), target.c_str());
#else
  struct stat info;
  // A rename needs write access to the folder, not to the file it replaces, so the read-only case
  // has to be tested here. When stat fails, as for a target that does not exist yet, the rename
  // goes ahead.
  if (::stat(target.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) return false;
  return std::rename(source.c_str(), target.c_str()) == 0;
#endif
}

// The C library's buffer must reach the system first; only then can the system be told to put the
// data on the disk.
bool FlushToDisk(FILE* f) {
  if (std::fflush(f) != 0) return false;
#if defined(_WIN32)
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}

}  // namespace

bool FileExists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

FileResult ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return FileResult::kCannotOpen;
  FileResult result = FileResult::kOk;
  // The size as the file reports it: read at once. The file may still grow
  // or shrink meanwhile, so reading goes on to the real end either way.
  size_t expected = 0;
  // If the end cannot be found, the expected size stays 0 and the chunk loop below reads the file
  // from its start.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);  // the C library's type
    if (size > 0) expected = static_cast<size_t>(size);
    if (std::fseek(f, 0, SEEK_SET) != 0) result = FileResult::kCannotRead;
  }
  // Tested before the resize, so an oversized file costs no memory.
  if (result == FileResult::kOk && expected > maxBytes) result = FileResult::kTooLarge;
  if (result == FileResult::kOk && expected > 0) {
    out.resize(expected);
    const size_t n = std::fread(out.data(), 1, expected, f);
    out.resize(n);
    if (n < expected && std::ferror(f)) result = FileResult::kCannotRead;
  }
  uint8_t chunk[65536];
  while (result == FileResult::kOk) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n > 0) {
      // Catches a file that grows while it is read: with a bound of 100, 90 bytes reported and 20
      // more found here, the result is kTooLarge.
      if (out.size() + n > maxBytes) {
        result = FileResult::kTooLarge;
        break;
      }
      out.insert(out.end(), chunk, chunk + n);
    }
    if (n < sizeof chunk) {
      if (std::ferror(f)) result = FileResult::kCannotRead;
      break;
    }
  }
  std::fclose(f);
  if (result != FileResult::kOk) out.clear();
  return result;
}

FileResult WriteFileAtomically(const std::string& path, const void* bytes, size_t size) {
  const std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return FileResult::kCannotCreate;
  bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
  // `ok` stands on the right so that the flush and the close run even after a failed write. The
  // file has to be closed before it is renamed or removed.
  ok = FlushToDisk(f) && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || !ReplaceFile(temporary, path)) {
    std::remove(temporary.c_str());
    return FileResult::kCannotWrite;
  }
  return FileResult::kOk;
}

const char* FileResultText(FileResult result) {
  switch (result) {
    case FileResult::kOk: return "";
    case FileResult::kCannotOpen: return kTroubleOpeningText;
    case FileResult::kCannotRead: return kTroubleReadingText;
    case FileResult::kTooLarge: return kTroubleReadingText;
    case FileResult::kCannotCreate: return kTroubleCreatingText;
    case FileResult::kCannotWrite: return kTroubleWritingText;
  }
  return kTroubleReadingText;
}

FileResult ReadFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
  out.assign(maxBytes, 0);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    out.clear();
    return FileResult::kCannotOpen;
  }
  const size_t n = maxBytes == 0 ? 0 : std::fread(out.data(), 1, maxBytes, f);
  const bool failed = n < maxBytes && std::ferror(f) != 0;
  std::fclose(f);
  // Cuts the zero-filled buffer to the bytes really read, so a file shorter than maxBytes gives a
  // shorter vector.
  out.resize(failed ? 0 : n);
  return failed ? FileResult::kCannotRead : FileResult::kOk;
}
