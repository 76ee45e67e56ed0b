#pragma once

#include <functional>

#include "app/manager/show_manager_types.h"

class QWidget;

namespace corvane {

class ShowManagerScreen;

// Opens the show manager over `parent` (filling it and following its size), or as a window of
// its own when `parent` is null. `done` runs once with the result when the page closes (the
// back arrow, an opened playlist, a created show, a finished import); the page then deletes
// itself. Returns the page, for a caller that wants to push it on its own navigator instead.
ShowManagerScreen* openShowManager(QWidget* parent, ShowManagerScreenDeps deps, ShowManagerScreenConfig config,
                                 std::function<void(ShowManagerResult)> done);

}  // namespace corvane
