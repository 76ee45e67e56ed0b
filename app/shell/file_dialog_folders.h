#pragma once

#include <functional>
#include <optional>
#include <string>

namespace corvane {

// The kinds of file the file dialogs ask for; each remembers its own last folder.
enum class FileDialogKind {
  audio,   // sounds: a new cue, a replaced file, sounds for a playlist
  bundle,  // playlist and show bundles and the other importers' files, opened or saved
};

// The user's folder a dialog of a kind opens in before any folder of that kind was used:
// sounds in the music folder, bundles (a show's backup) in the documents folder.
enum class UserFolder { music, documents };
UserFolder userFolderOf(FileDialogKind kind);

// The preference that holds the last folder a dialog of `kind` was used in.
const char* lastFolderKey(FileDialogKind kind);

// The folder a file dialog opens in: the last folder used for its kind while that is still a
// folder, else the user's folder for its kind (userFolderOf) while it is one, else the home
// folder.
std::string fileDialogStartFolder(const std::optional<std::string>& lastUsed, const std::string& kindFolder,
                                  const std::string& homeFolder,
                                  const std::function<bool(const std::string& path)>& isFolder);

}  // namespace corvane
