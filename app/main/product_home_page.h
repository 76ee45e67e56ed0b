#pragma once

#include "app/main/app_services.h"

class QWidget;

namespace corvane {

// The product's home page: the page widget with its controller built over `services`, and
// the keyboard, MIDI and button input routed to it. Without a host (services.host null) there
// is no key hook, no MIDI, no controller and no remote host (tests).
QWidget* buildProductHomePage(HomeServices services);

}  // namespace corvane
