/*
 * Opens the vision pages over a parent widget or as separate windows. The public functions end in
 * openPage(): the variants that take plain settings first build a model with its process-wide
 * dependencies and pass it to the variant that takes a model. openPage() ties the page's close
 * report to its deletion and, with a parent, installs a filter that keeps the page at the parent's
 * size.
 */
#include "app/vision/views/open_vision_cue_screens.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include "app/vision/views/corvane_vision_execution_screen.h"
#include "app/vision/views/wrist_volume_screen.h"

namespace corvane {

namespace {

// Keeps the page the size of the widget it covers.
class FollowSize final : public QObject {
 public:
  // Being a child of the page, the filter is deleted with it, and Qt then stops sending it the
  // parent's events.
  FollowSize(QWidget* page, QWidget* parent) : QObject(page), _page(page), _parent(parent) {
    parent->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _parent && event->type() == QEvent::Resize && _page) _page->setGeometry(_parent->rect());
    // Returning false lets the parent handle its own resize as usual.
    return false;
  }

 private:
  QPointer<QWidget> _page;
  QPointer<QWidget> _parent;
};

template <typename Page, typename Model>
Page* openPage(QWidget* parent, std::unique_ptr<Model> model, std::function<void()> closed) {
  // The callback has to exist before the page does, so it reaches the page through this holder,
  // filled once the constructor returns.
  auto holder = std::make_shared<QPointer<Page>>();
  auto onClosed = [holder, closed] {
    if (closed) closed();
    // The page is still inside its own close call here, so deletion waits for the event loop; the
    // QPointer covers a closed() that has already deleted the page.
    if (*holder) (*holder)->deleteLater();
  };
  auto* page = new Page(std::move(model), onClosed, parent);
  *holder = page;
  if (parent) {
    page->setGeometry(parent->rect());
    new FollowSize(page, parent);
    page->raise();
  } else {
    page->setAttribute(Qt::WA_DeleteOnClose, false);
    page->resize(1280, 720);
  }
  page->show();
  page->setFocus();
  return page;
}

}  // namespace

CorvaneVisionExecutionScreen* openPoseDetectorScreen(QWidget* parent, std::string groupId, std::string groupName,
                                                     std::shared_ptr<VisionLiveCallbacks> actions,
                                                     std::function<void()> closed) {
  auto model = std::make_unique<PoseDetectorScreenModel>(PoseDetectorScreenModel::processDeps(std::move(actions)),
                                                         std::move(groupId), std::move(groupName));
  return openPoseDetectorScreen(parent, std::move(model), std::move(closed));
}

CorvaneVisionExecutionScreen* openPoseDetectorScreen(QWidget* parent, std::unique_ptr<PoseDetectorScreenModel> model,
                                                     std::function<void()> closed) {
  return openPage<CorvaneVisionExecutionScreen>(parent, std::move(model), std::move(closed));
}

VisionVolumeExecutionScreen* openWristVolumeScreen(QWidget* parent, WristVolumeScreenModel::Options options,
                                                   std::function<void(double)> onVolume,
                                                   std::function<void()> closed) {
  auto model = std::make_unique<WristVolumeScreenModel>(WristVolumeScreenModel::processDeps(std::move(onVolume)),
                                                        std::move(options));
  return openWristVolumeScreen(parent, std::move(model), std::move(closed));
}

VisionVolumeExecutionScreen* openWristVolumeScreen(QWidget* parent, std::unique_ptr<WristVolumeScreenModel> model,
                                                   std::function<void()> closed) {
  return openPage<VisionVolumeExecutionScreen>(parent, std::move(model), std::move(closed));
}

}  // namespace corvane
