/*
 * Splits, joins and tests paths purely as text, scanning from the end for separators. The two
 * platform-based folders build on what the host callback names, so ConfigurationFolder depends on
 * ModuleFolder.
 */
#include "files/paths.h"

#include <cctype>
#include <cstring>

#include "platform/platform.h"

std::string FolderOf(const std::string& path) {
  if (path.empty()) return "C:\\";
  // The empty check above keeps size() - 1 from wrapping, and stopping at 1 keeps the unsigned
  // index from passing zero. "C:\songs\a.mid" matches at index 8 and gives "C:\songs\".
  for (size_t i = path.size() - 1; i >= 1; --i) {
    if (IsFolderSeparator(path[i])) return path.substr(0, i + 1);
  }
  return WithBackslash(path);
}

std::string NameOf(const std::string& path) {
  if (path.empty()) return std::string();
  for (size_t i = path.size() - 1; i >= 1; --i) {
    if (IsFolderSeparator(path[i]) || path[i] == ':') return path.substr(i + 1);
  }
  return path;
}

std::string WithBackslash(const std::string& text) {
  if (!text.empty() && IsFolderSeparator(text.back())) return text;
  return text + "\\";
}

// On failure `out` keeps its old text, so callers must test the result.
bool JoinPath(const std::string& folder, const std::string& name, std::string& out) {
  if (folder.size() + name.size() > kMaxPathChars) return false;
  out = folder + name;
  return true;
}

bool ProjectSessionPath(const std::string& projectPath, std::string& out) {
  if (projectPath.empty()) return false;
  return JoinPath(projectPath, "_qvx", out);
}

bool HasExtension(const std::string& path, const char* extension) {
  const size_t n = std::strlen(extension);
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char a = static_cast<unsigned char>(path[path.size() - n + i]);
    const unsigned char b = static_cast<unsigned char>(extension[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

// A missing callback or a null answer gives an empty text, which turns ConfigurationFolder into a
// relative path.
std::string ModuleFolder(const Platform& platform) {
  const char* folder = platform.moduleFolder ? platform.moduleFolder(platform.context) : nullptr;
  return folder != nullptr ? std::string(folder) : std::string();
}

std::string ConfigurationFolder(const Platform& platform) {
  const std::string module = ModuleFolder(platform);
  const char separator = !module.empty() && (module.back() == '\\' || module.back() == '/') ? module.back() : '\\';
  return module + kConfigurationFolderName + separator;
}
