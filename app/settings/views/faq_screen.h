#pragma once

#include <functional>

#include "app/settings/help_content.h"
#include "app/settings/views/settings_view_kit.h"

namespace corvane {

class PreferenceStore;

struct FaqDeps {
  // The support address setting. Null: PreferenceStore::instance().
  PreferenceStore* prefs = nullptr;
  TextsSource texts;
};

// The help page with the frequently asked questions, over the whole of its parent; its back
// arrow closes it and runs `closed`.
class FaqScreen final : public SheetOverlay {
 public:
  FaqScreen(QWidget* parent, FaqDeps deps, std::function<void()> closed);
};

// Pushes the FAQ page over `parent` (none without a parent).
FaqScreen* openFaqScreen(QWidget* parent, FaqDeps deps, std::function<void()> closed);

}  // namespace corvane
