// The vision setup sheet as the home page opens it: the controller's motors, the recorder's
// sound pickers and the home's audio cue editor.
#include "app/home/cue_list_actions.h"
#include "app/home/home_dialogs.h"
#include "base/async.h"

#include "app/main/home_screens.h"
#include "app/main/product_home.h"

#include "app/home/views/audio_source_picker.h"
#include "app/vision/views/vision_setup_sheet_defaults.h"

namespace corvane {

namespace {

Task<void> answerNothing() { co_return; }
Task<std::string> answerText(std::string text) { co_return text; }

// The controller client's motors for the vision sheet, looked up at each use: the sheet may
// outlive neither the page nor the client.
VisionControllerLink visionControllerLink(std::weak_ptr<ProductHome> owner) {
  VisionControllerLink link;
  link.controls = [owner] {
    std::shared_ptr<ProductHome> p = owner.lock();
    return p && p->ostrandClient ? p->ostrandClient->controls() : std::vector<OstrandControlRecord>{};
  };
  link.requestControlList = [owner]() -> Task<void> {
    std::shared_ptr<ProductHome> p = owner.lock();
    if (!p || !p->ostrandClient) return answerNothing();
    return p->ostrandClient->requestControlList();
  };
  link.listen = [owner](std::function<void()> fn) {
    std::shared_ptr<ProductHome> p = owner.lock();
    if (!p || !p->ostrandClient) return Subscription();
    const int id = p->ostrandClient->addListener(std::move(fn));
    return Subscription([owner, id] {
      if (std::shared_ptr<ProductHome> q = owner.lock(); q && q->ostrandClient) q->ostrandClient->removeListener(id);
    });
  };
  return link;
}

// A pose sound edited in the home screen's own audio cue editor; `done` gets the edited cue
// or none.
Task<void> editVisionSound(HomeScreenContext context, AudioEditorRequest request,
                           std::function<void(std::optional<SimpleCue>)> done) {
  Task<std::optional<SimpleCue>> editing = openAudioCueEditor(std::move(context), std::move(request));
  std::optional<SimpleCue> edited = co_await std::move(editing);
  done(std::move(edited));
}

// Where the recorder over the vision sheet finds its sounds: the file dialog, the sound
// library and, with a controller, the home's audio cue editor.
VisionRecorderPickers visionRecorderPickers(QPointer<QWidget> page, std::optional<HomeScreenContext> editorContext) {
  VisionRecorderPickers pickers;
  pickers.pickFromFiles = [page](std::function<void(std::optional<RecorderAudioPick>)> done) {
    if (!page) return done(std::nullopt);
    AudioSourcePicker::pickFromFiles(page, [done](AudioFilePick pick) {
      if (!pick.result) return done(std::nullopt);
      done(RecorderAudioPick{pick.result->path, pick.result->fileName});
    });
  };
  pickers.pickFromSoundHub = [](std::function<void(std::optional<RecorderAudioPick>)> done) {
    AudioSourcePicker::pickFromSoundHub([done](std::optional<AudioPickerResult> result) {
      if (!result) return done(std::nullopt);
      done(RecorderAudioPick{result->path, result->fileName});
    });
  };
  if (!editorContext) return pickers;
  pickers.editAudioCue = [context = *editorContext](SimpleCue cue, std::string folder,
                                                    std::function<void(std::string)> onError,
                                                    std::function<void(std::optional<SimpleCue>)> done) {
    AudioEditorRequest request;
    request.cue = std::move(cue);
    request.currentPlaylistDir = [folder] { return answerText(folder); };
    request.notice = [onError](const std::string& message, bool isError) {
      if (isError && onError) onError(message);
    };
    request.showVolume = 1.0;
    request.speechVolume = 1.0;
    spawn(editVisionSound(context, std::move(request), std::move(done)));
  };
  return pickers;
}

}  // namespace

void openProductVisionSheet(std::weak_ptr<ProductHome> owner, Loop& loop) {
  std::shared_ptr<ProductHome> h = owner.lock();
  if (!h || !h->page) return;
  QPointer<QWidget> page = h->page;
  VisionControllerLink link = h->ostrandClient ? visionControllerLink(owner) : VisionControllerLink{};
  std::optional<HomeScreenContext> editorContext;
  if (h->controller) {
    // With its preview voice and the show's panic.
    editorContext = HomeScreenContext{};
    editorContext->loop = &loop;
    editorContext->page = page.data();
    editorContext->home = h->controller;
    editorContext->audio = h->services.platform.audio;
  }
  openVisionSetupSheet(page, defaultVisionSetupSheetDeps(loop, std::move(link), visionRecorderPickers(page, editorContext)), {});
}

}  // namespace corvane
