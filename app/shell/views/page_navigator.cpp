/*
 * Keeps a stack of pages and tells the subscribers of the pages concerned about each change. The
 * navigator updates its page list and the visible widget before it calls the observer, so
 * subscribers see the new state. Removed pages are announced first and deleted later, from the
 * event loop.
 */
#include "app/shell/views/page_navigator.h"

namespace corvane {

void RouteObserver::subscribe(RouteAware* aware, QWidget* page) {
  _subscribers[page].insert(aware);
}

void RouteObserver::unsubscribe(RouteAware* aware) {
  // One subscriber may be listed under several pages, so all entries are searched; entries left
  // empty are dropped, which keeps no key for a page without listeners.
  for (auto it = _subscribers.begin(); it != _subscribers.end();) {
    it->second.erase(aware);
    it = it->second.empty() ? _subscribers.erase(it) : std::next(it);
  }
}

void RouteObserver::notifyPush(QWidget* page, QWidget* previous) {
  // Copies: a subscriber may unsubscribe while it hears the news.
  if (previous) {
    auto it = _subscribers.find(previous);
    if (it != _subscribers.end())
      for (RouteAware* a : std::set<RouteAware*>(it->second)) a->didPushNext();
  }
  auto it = _subscribers.find(page);
  if (it != _subscribers.end())
    for (RouteAware* a : std::set<RouteAware*>(it->second)) a->didPush();
}

void RouteObserver::notifyPop(QWidget* page, QWidget* previous) {
  auto it = _subscribers.find(page);
  if (it != _subscribers.end()) {
    for (RouteAware* a : std::set<RouteAware*>(it->second)) a->didPop();
    // Erases by key rather than by iterator, because a subscriber that unsubscribed in the loop
    // above may already have removed this entry.
    _subscribers.erase(page);
  }
  if (previous) {
    auto prev = _subscribers.find(previous);
    if (prev != _subscribers.end())
      for (RouteAware* a : std::set<RouteAware*>(prev->second)) a->didPopNext();
  }
}

RouteObserver& corvaneRouteObserver() {
  static RouteObserver observer;
  return observer;
}

PageNavigator::PageNavigator(RouteObserver* observer, QWidget* parent) : QStackedWidget(parent), _observer(observer) {
  setObjectName("pageNavigator");
}

PageNavigator::~PageNavigator() {
  if (_observer) {
    // The pages are child widgets, destroyed only after this body by the base class, so
    // subscribers still hear of the pop while their page exists.
    for (QWidget* page : _pages) _observer->notifyPop(page, nullptr);
  }
}

void PageNavigator::push(QWidget* page) {
  QWidget* previous = currentPage();
  _pages.push_back(page);
  addWidget(page);
  setCurrentWidget(page);
  if (_observer) _observer->notifyPush(page, previous);
}

bool PageNavigator::maybePop() {
  if (!canPop()) return false;
  QWidget* page = _pages.back();
  _pages.pop_back();
  // The page below is shown before the top one is removed, so the stacked widget need not pick a
  // successor itself.
  setCurrentWidget(_pages.back());
  removeWidget(page);
  if (_observer) _observer->notifyPop(page, _pages.back());
  // Deferred deletion lets a page trigger its own pop from one of its event handlers.
  page->deleteLater();
  return true;
}

void PageNavigator::replaceRoot(QWidget* page) {
  if (_pages.empty()) {
    push(page);
    return;
  }
  // Only the bottom page is exchanged: with A below B, replacing A by C leaves C below B and B
  // still visible. The new root becomes current only when it is the sole page.
  QWidget* old = _pages.front();
  _pages.front() = page;
  insertWidget(0, page);
  removeWidget(old);
  if (_pages.size() == 1) setCurrentWidget(page);
  // A null previous page means that no subscriber gets didPopNext here.
  if (_observer) _observer->notifyPop(old, nullptr);
  old->deleteLater();
}

}  // namespace corvane
