// File names as the folder holds them: whether one exists at all, and the
// one name that differs from another only in its extension's case.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "platform.h"

namespace platform {

bool NameExists(const char* name) {
  struct stat st {};
  return lstat(name, &st) == 0;
}

namespace {

struct FolderCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> OnlyCaseOf(const std::string& base, std::string_view extension) {
  const std::size_t slash = base.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : base.substr(0, slash + 1);
  const std::string_view stem = slash == std::string::npos ? std::string_view(base)
                                                            : std::string_view(base).substr(slash + 1);
  std::unique_ptr<DIR, FolderCloser> listing(opendir(folder.c_str()));
  if (!listing) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(listing.get())) {
    std::string_view name = entry->d_name;
    if (name.size() != stem.size() + extension.size() || !name.starts_with(stem)) continue;
    if (!SameIgnoringCase(name.substr(stem.size()), extension)) continue;
    if (found) return std::nullopt;  // two forms: which one is meant is not for the program to guess
    found = base.substr(0, slash == std::string::npos ? 0 : slash + 1) + std::string(name);
  }
  return found;
}

}  // namespace platform
