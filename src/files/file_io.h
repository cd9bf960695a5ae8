// Whole-file reading with a size bound, and atomic replacement on write:
// every save goes to a temporary file beside the target, which replaces the
// target only once the write (and flush) succeeded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FileResult : int32_t {
  kOk = 0,
  kCannotOpen,   // missing, or not readable
  kCannotRead,   // a read failed part-way
  kTooLarge,     // the file exceeds the bound: it is not read at all
  kCannotCreate, // the temporary file could not be created
  kCannotWrite,  // a write, flush or the final replace failed
};

// Reads the whole file into `out`. Fails with kTooLarge when it is larger
// than maxBytes.
FileResult ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out);

// Writes `bytes` to path + ".tmp", then replaces `path` with it in one step
// (on Windows a move that replaces and writes through, files/replace_file.h).
// On failure the temporary file is removed and `path` is left as it was; a
// read-only `path` is a failure.
FileResult WriteFileAtomically(const std::string& path, const void* bytes, size_t size);

bool FileExists(const std::string& path);

// The system's file messages.
inline constexpr const char* kTroubleOpeningText =
    "Midi Tessarin Trouble Opening File!\n(File Possibly No Longer Exists)";
inline constexpr const char* kTroubleReadingText = "Midi Tessarin Trouble Reading File!";
inline constexpr const char* kIncorrectFormatText = "Midi Tessarin Incorrect File Format!";
inline constexpr const char* kTroubleCreatingText =
    "Midi Tessarin Trouble Creating Or Opening File For Write Operation!\n"
    "Make Sure There Is Enough Disk Space For The Operation.";
inline constexpr const char* kTroubleWritingText = "Midi Tessarin Trouble Writing File!";

// The message for a failed read or write.
const char* FileResultText(FileResult result);

// Reads at most maxBytes from the start of a file (a longer file is not an
// error). kCannotOpen when it cannot be opened, kCannotRead when a read fails.
FileResult ReadFilePrefix(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out);
