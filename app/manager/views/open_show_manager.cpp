#include "app/manager/views/open_show_manager.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include "app/manager/show_manager_screen_state.h"
#include "app/manager/views/show_manager_screen.h"

namespace corvane {

namespace {

// Keeps the page the size of the widget it covers.
class FollowSize final : public QObject {
 public:
  FollowSize(QWidget* page, QWidget* parent) : QObject(page), _page(page), _parent(parent) { parent->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _parent && event->type() == QEvent::Resize && _page) _page->setGeometry(_parent->rect());
    return false;
  }

 private:
  QPointer<QWidget> _page;
  QPointer<QWidget> _parent;
};

}  // namespace

ShowManagerScreen* openShowManager(QWidget* parent, ShowManagerScreenDeps deps, ShowManagerScreenConfig config,
                                 std::function<void(ShowManagerResult)> done) {
  auto state = ShowManagerScreenState::create(std::move(deps), std::move(config));
  auto holder = std::make_shared<QPointer<ShowManagerScreen>>();
  // The page reports its result once and then goes away on a later turn of the event loop,
  // never from inside the click that closed it.
  auto onClosed = [holder, done](ShowManagerResult result) {
    if (done) done(std::move(result));
    if (*holder) (*holder)->deleteLater();
  };
  auto* page = new ShowManagerScreen(std::move(state), onClosed, parent);
  *holder = page;
  if (parent) {
    page->setGeometry(parent->rect());
    new FollowSize(page, parent);
    page->raise();
  } else {
    page->resize(1280, 720);
  }
  page->show();
  page->setFocus();
  return page;
}

}  // namespace corvane
