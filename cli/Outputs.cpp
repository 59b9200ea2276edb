// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Outputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "cli/Commands.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

namespace fs = std::filesystem;

// Gives each file a command names an identity and refuses clashing names before the command starts
// its work. CheckCommandFiles collects one identity per file, compares them in pairs and only then
// asks FollowOutputLinks about each output, so a clash is reported ahead of a refused link. An
// empty identity matches nothing, which keeps devices, folders and refused links out of the
// comparison.
std::string FileIdentity(const std::string& name, bool output) {
  std::string path = name, refused;
  // A link that is not followed is refused when it is written.
  if (output && FollowOutputLinks(name, path, refused) != 0) return "";
  // stat follows links, so an input named through a link, or a second hard link to the same file,
  // yields the same device and inode.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  std::error_code code;
  const fs::path absolute = fs::absolute(path, code);
  const fs::path normal = fs::weakly_canonical(absolute, code);
  return code ? absolute.lexically_normal().string() : normal.string();
}

void CheckCommandFiles(const std::vector<TNamedFile>& files) {
  std::vector<std::string> identities;
  identities.reserve(files.size());
  for (const TNamedFile& file : files) identities.push_back(FileIdentity(file.Name, file.Output));
  for (std::size_t i = 0; i < files.size(); ++i) {
    // j stays below i, so each pair is met once and the file named earlier comes first in the
    // message.
    for (std::size_t j = 0; j < i; ++j) {
      if (!(files[i].Output || files[j].Output) || identities[i].empty() || identities[i] != identities[j]) continue;
      throw EUsageError(files[j].Role + " \"" + files[j].Name + "\" and " + files[i].Role + " \"" + files[i].Name +
                        "\" are the same file; nothing is read or written");
    }
  }
  for (const TNamedFile& file : files) {
    std::string target, refused;
    if (file.Output && FollowOutputLinks(file.Name, target, refused) == EACCES)
      throw EFCreateError("Cannot create file \"" + file.Name + "\". " + RefusedLinkReason(refused));
  }
}

void CheckOutputFolderLinks(const std::string& folder, const std::string& noun) {
  // "out//" becomes "out", while "/" stays as it is because the loop stops at one character.
  std::string name = folder;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  std::string target, refused;
  if (FollowOutputLinks(name, target, refused) == EACCES)
    throw EFCreateError("Cannot create " + noun + " \"" + folder + "\". " + RefusedLinkReason(refused));
}
