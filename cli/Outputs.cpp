#include "cli/Outputs.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "cli/Commands.h"

namespace fs = std::filesystem;

std::string FileIdentity(const std::string& name) {
  const std::string& path = name;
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
  for (const TNamedFile& file : files) identities.push_back(FileIdentity(file.Name));
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (!(files[i].Output || files[j].Output) || identities[i].empty() || identities[i] != identities[j]) continue;
      throw EUsageError(files[j].Role + " \"" + files[j].Name + "\" and " + files[i].Role + " \"" + files[i].Name +
                        "\" are the same file; nothing is read or written");
    }
  }
}
