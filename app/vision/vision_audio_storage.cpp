/*
 * Stores picked audio files in one folder and hands back the path of each copy. init() finds or
 * makes the folder and records it in _directory, which the copy and delete steps rely on.
 * importPickedAudio() runs init() when needed and then copyAudio(), which builds a new file name
 * from the clock, the cleaned name and the extension. deleteAudio() goes the other way: it takes a
 * stored path and removes the file only after comparing its folder with _directory.
 */
#include "app/vision/vision_audio_storage.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/foundation/debug_print.h"
#include "app/foundation/documents_folder.h"

namespace corvane {

namespace fs = std::filesystem;

VisionAudioStorage& VisionAudioStorage::instance() {
  static VisionAudioStorage storage;
  return storage;
}

// An empty clock is replaced here, so copyAudio() can call _clock without checking it.
VisionAudioStorage::VisionAudioStorage(std::string documentsDir, WallClock clock)
    : _documentsDir(std::move(documentsDir)), _clock(clock ? std::move(clock) : systemWallClock()) {}

void VisionAudioStorage::init() {
  if (_isLoaded) return;
  try {
    const std::string documents = _documentsDir.empty() ? documentsFolder() : _documentsDir;
    if (documents.empty()) throw std::runtime_error("no documents folder");
    const fs::path dir = fs::path(documents) / "vision_audio";
    if (fs::is_directory(dir)) {
      debugPrint("[VisionAudioStorage] Diretório existente: " + dir.string());
    } else {
      fs::create_directories(dir);
      debugPrint("[VisionAudioStorage] Diretório criado: " + dir.string());
    }
    // The path is set before the flag because audioDirectory() and copyAudio() dereference
    // _directory as soon as _isLoaded is true. A failure before this point leaves the flag false,
    // so the next call tries again.
    _directory = dir.string();
    _isLoaded = true;
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++count;
    debugPrint("[VisionAudioStorage] Arquivos encontrados: " + std::to_string(count));
  } catch (const std::exception& e) {
    debugPrint(std::string("[VisionAudioStorage] ERRO na inicialização: ") + e.what());
    throw;
  }
}

std::string VisionAudioStorage::audioDirectory() {
  if (!_isLoaded) init();
  return *_directory;
}

std::string VisionAudioStorage::importPickedAudio(const std::string& path, const std::string& fileName) {
  if (!_isLoaded) init();
  return copyAudio(path, fileName);
}

// Filtering comes before the space runs are joined, so a dropped character between two spaces
// leaves one run: "a & b" becomes "a  b" and then "a_b". Bytes outside ASCII are dropped one by
// one, so in UTF-8 "Música 1" gives "Msica_1". The result can be empty.
std::string VisionAudioStorage::sanitizeBaseName(const std::string& name) {
  std::string kept;
  // The unsigned type keeps bytes above 127 positive, so they fail each range test whatever the
  // sign of char.
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      kept.push_back(static_cast<char>(c));
    }
  }
  std::string out;
  bool inSpace = false;
  for (char c : kept) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (space) {
      if (!inSpace) out.push_back('_');
      inSpace = true;
    } else {
      out.push_back(c);
      inSpace = false;
    }
  }
  return out;
}

// Does not load the folder itself: calling it before init() is a logic_error, while
// importPickedAudio() prepares the folder first.
std::string VisionAudioStorage::copyAudio(const std::string& sourcePath, const std::string& fileName) {
  if (!_isLoaded) throw std::logic_error("VisionAudioStorage não foi inicializado. Chame init() primeiro.");
  std::error_code ec;
  // With the error code, a source that cannot be examined gives false instead of a
  // filesystem_error, so it ends in the same message as a missing file or a directory.
  if (!fs::is_regular_file(sourcePath, ec)) throw std::runtime_error("Arquivo não encontrado: " + sourcePath);
  // Only the last part of the picked name counts: a name with folders in it never leaves
  // the audio folder.
  const fs::path picked = fs::path(fileName).filename();
  const std::string extension = picked.extension().string();
  const std::string base = sanitizeBaseName(picked.stem().string());
  // With a clock value of 5000, "Meu som.mp3" becomes "5000_Meu_som.mp3"; if that name is taken,
  // the loop below tries "5000_Meu_som_1.mp3", then "_2", until one is free.
  const std::string stamp = std::to_string(_clock());
  fs::path target = fs::path(*_directory) / (stamp + "_" + base + extension);
  // Two copies within one millisecond (or of one name) must not overwrite each other.
  for (int n = 1; fs::exists(target, ec); ++n) {
    target = fs::path(*_directory) / (stamp + "_" + base + "_" + std::to_string(n) + extension);
  }
  try {
    // With copy_options::none an existing target is an error, so a file that appears after the
    // loop's check is not overwritten.
    fs::copy_file(sourcePath, target, fs::copy_options::none);
    if (!fs::exists(target)) throw std::runtime_error("Falha ao copiar arquivo: " + target.string());
    const auto size = fs::file_size(target);
    char kb[32];
    std::snprintf(kb, sizeof kb, "%.1f", static_cast<double>(size) / 1024.0);
    debugPrint("[VisionAudioStorage] Áudio copiado: " + target.filename().string() + " (" + kb + " KB)");
  } catch (const fs::filesystem_error& e) {
    debugPrint(std::string("[VisionAudioStorage] ERRO ao copiar áudio: ") + e.what());
    throw std::runtime_error("Falha ao copiar arquivo: " + target.string());
  }
  return target.string();
}

// True only for a regular file, so a folder gives false. A missing file is an ordinary answer and
// is not logged; other errors are logged and also count as absent.
bool VisionAudioStorage::audioExists(const std::string& path) const {
  if (path.empty()) return false;
  std::error_code ec;
  const bool exists = fs::is_regular_file(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    debugPrint("[VisionAudioStorage] Erro ao verificar arquivo: " + ec.message());
    return false;
  }
  return exists;
}

bool VisionAudioStorage::deleteAudio(const std::string& path) {
  if (!audioExists(path)) return false;
  std::error_code ec;
  // Without init() there is no folder to compare with, so nothing is deleted.
  if (!_directory) {
    debugPrint("[VisionAudioStorage] Erro ao remover áudio: pasta de áudio não inicializada");
    return false;
  }
  // A pose's path comes from stored data: only files this storage made may be deleted.
  const auto folder = fs::weakly_canonical(*_directory, ec);
  // Resolving both paths removes ".." and symbolic links before the comparison:
  // "vision_audio/../x.mp3" has the documents folder as its parent and is refused. The parent must
  // be equal, so files in subfolders are refused too.
  const auto file = fs::weakly_canonical(path, ec);
  if (ec || file.parent_path() != folder) {
    debugPrint("[VisionAudioStorage] Erro ao remover áudio: fora da pasta vision_audio: " + path);
    return false;
  }
  // remove() gives false without an error when the file has vanished since the check above; that
  // also counts as not deleted.
  if (!fs::remove(file, ec) || ec) {
    debugPrint("[VisionAudioStorage] Erro ao remover áudio: " + ec.message());
    return false;
  }
  debugPrint("[VisionAudioStorage] Áudio removido: " + file.filename().string());
  return true;
}

}  // namespace corvane
