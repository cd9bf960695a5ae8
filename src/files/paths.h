// Path helpers shared by the file commands. Paths are built as absolute texts
// from a known folder; nothing here reads or changes the process's current
// directory. Both '\' and '/' count as folder separators, so the same helpers
// serve Windows paths in the plug-in and native paths in the tools and tests.
#pragma once

#include <cstddef>
#include <string>

struct Platform;

// The longest path the plug-in keeps, in characters, without the NUL.
inline constexpr size_t kMaxPathChars = 259;

inline bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }

// The folder of `path`, with a trailing separator: everything up to and
// including the last separator at index 1 or later. A text without one is
// kept whole and gets a separator; an empty text becomes "C:\".
std::string FolderOf(const std::string& path);

// The file name part of `path`: what follows the last separator or ':' at
// index 1 or later. A text without one is returned whole.
std::string NameOf(const std::string& path);

// `text` with a trailing separator ('\' unless it already ends with one).
std::string WithBackslash(const std::string& text);

// folder + name when the result fits in kMaxPathChars; false otherwise (a
// shortened path would name another file).
bool JoinPath(const std::string& folder, const std::string& name, std::string& out);

// The session file of a host project: the project path followed by "_qvx".
// False when the project path is empty or the result does not fit.
bool ProjectSessionPath(const std::string& projectPath, std::string& out);

// True when `path` ends with `extension` (compared without regard to case).
bool HasExtension(const std::string& path, const char* extension);

inline constexpr const char* kConfigurationFolderName = "MidiTessarin_Configuration";

// The plug-in's folder (with its trailing separator) as the platform names it,
// and the configuration folder inside it (with the same separator).
std::string ModuleFolder(const Platform& platform);
std::string ConfigurationFolder(const Platform& platform);
