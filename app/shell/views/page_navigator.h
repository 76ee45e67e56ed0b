#pragma once

#include <QStackedWidget>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace corvane {

// A view that wants to know when its page is covered by another page or uncovered again.
class RouteAware {
 public:
  virtual ~RouteAware() = default;
  virtual void didPush() {}
  virtual void didPop() {}
  virtual void didPushNext() {}
  virtual void didPopNext() {}
};

// Tells subscribers of a page about the pages pushed over it and popped off it. Loop thread
// only.
class RouteObserver {
 public:
  void subscribe(RouteAware* aware, QWidget* page);
  void unsubscribe(RouteAware* aware);

  void notifyPush(QWidget* page, QWidget* previous);
  void notifyPop(QWidget* page, QWidget* previous);

 private:
  std::map<QWidget*, std::set<RouteAware*>> _subscribers;
};

// The one observer the application's navigator reports to.
RouteObserver& corvaneRouteObserver();

// The application's page stack. The first page is the home page; pages pushed later can be
// popped again. Popped pages are deleted.
class PageNavigator final : public QStackedWidget {
 public:
  explicit PageNavigator(RouteObserver* observer = &corvaneRouteObserver(), QWidget* parent = nullptr);
  ~PageNavigator() override;

  void push(QWidget* page);
  bool canPop() const { return _pages.size() > 1; }
  // False when there is no page to leave.
  bool maybePop();
  QWidget* currentPage() const { return _pages.empty() ? nullptr : _pages.back(); }
  int depth() const { return static_cast<int>(_pages.size()); }
  // Replaces the bottom (home) page, keeping any pages above it.
  void replaceRoot(QWidget* page);

 private:
  RouteObserver* _observer;
  std::vector<QWidget*> _pages;
};

}  // namespace corvane
