// The home page's dialogs and the sheets and screens its controller opens, over its services.
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_dialogs.h"
#include "app/state/show_bloc.h"
#include "base/async.h"

#include "app/main/home_screens.h"
#include "app/main/home_sheets.h"
#include "app/main/product_home.h"

namespace corvane {

// Built anew for each use, from plain pointers for the most part, so a context is good only while
// the product and the controller live. Its remote is null when the remote parts were not built.
HomeSheetContext sheetContext(ProductHome& product, CorvaneHomePageState& controller) {
  HomeSheetContext context;
  context.loop = product.services.loop;
  context.app = product.services.app;
  context.page = product.page;
  context.home = &controller;
  context.router = product.router.get();
  context.remote = product.remote.get();
  context.preferences = product.services.preferences;
  context.analytics = product.services.analytics;
  context.locale = product.services.locale;
  context.onboarding = product.services.onboarding;
  CorvaneHomePageState* screen = &controller;
  context.replayTutorial = [screen] {
    Task<void> replaying = screen->replayTutorial();
    spawn(std::move(replaying));
  };
  fillRemoteEntries(context, product);
  return context;
}

void attachScreens(ProductHome& product, CorvaneHomePageState& controller) {
  CorvaneHomePageState* screen = &controller;
  const AliveToken alive = controller.lifetime();
  // The product owns the dialogs and the controller only gets a pointer to them, which the
  // detaching hook sets back to null.
  product.dialogs = std::make_unique<QtHomeDialogs>(product.page.data());
  product.dialogs->setNotice([screen, alive](const NoticeText& message) {
    // A notice can arrive after the controller has gone; it is then dropped.
    if (alive.alive()) screen->showNotice(message, NoticeFlags{.isError = true});
  });
  controller.setDialogs(product.dialogs.get());
  // The hooks are gathered in one object, first the sheets, then the editor and manager, then the
  // show load, and reach the controller only when complete.
  HomeScreenHooks screens = homeScreenHooks(sheetContext(product, controller));
  HomeScreenContext screenContext;
  screenContext.loop = product.services.loop;
  screenContext.page = product.page;
  screenContext.home = screen;
  screenContext.audio = product.services.platform.audio;
  screenContext.urls = product.services.platform.urls;
  screenContext.storage = product.services.storage;
  screenContext.shows = product.services.showLibrary;
  screenContext.acts = product.services.acts;
  addEditorAndManagerHooks(screens, screenContext);
  std::shared_ptr<ShowBloc> shows = product.services.shows;
  // Unlike the load at start-up, this request carries no completer, so the caller is not told when
  // it ends.
  screens.showLoadRequested = [shows](PlaylistNames playlists, std::string activeId) {
    shows->add(ShowLoadRequested{std::move(playlists), std::move(activeId)});
  };
  controller.setScreenHooks(std::move(screens));
}

}  // namespace corvane
