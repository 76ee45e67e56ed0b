/*
 * Decides by the kind of file which user folder and which preference key a file dialog uses, and
 * picks its start folder from the candidates given.
 */
#include "app/shell/file_dialog_folders.h"

namespace corvane {

UserFolder userFolderOf(FileDialogKind kind) {
  return kind == FileDialogKind::bundle ? UserFolder::documents : UserFolder::music;
}

const char* lastFolderKey(FileDialogKind kind) {
  switch (kind) {
    case FileDialogKind::audio:
      return "last_folder_audio";
    case FileDialogKind::bundle:
      return "last_folder_bundle";
  }
  return "last_folder_audio";
}

std::string fileDialogStartFolder(const std::optional<std::string>& lastUsed, const std::string& kindFolder,
                                  const std::string& homeFolder,
                                  const std::function<bool(const std::string& path)>& isFolder) {
  // Without an isFolder check no candidate counts as usable, and the home folder is the result.
  const auto usable = [&](const std::string& folder) { return !folder.empty() && isFolder && isFolder(folder); };
  if (lastUsed && usable(*lastUsed)) return *lastUsed;
  if (usable(kindFolder)) return kindFolder;
  // The last resort is returned unchecked, so it can be empty or name a folder that does not
  // exist.
  return homeFolder;
}

}  // namespace corvane
