/*
 * Builds failure texts and compares failures by their dynamic type, so two failures held through
 * base references are equal only if both class and message match.
 */
#include "app/models/app_failure.h"

#include <typeinfo>

namespace corvane {

std::string AppFailure::toString() const {
  std::string text(className());
  text += '(';
  text += _message;
  text += ')';
  return text;
}

bool operator==(const AppFailure& a, const AppFailure& b) {
  return typeid(a) == typeid(b) && a._message == b._message;
}

AudioPlaybackFailure AudioPlaybackFailure::fromError(std::string_view errorText) {
  std::string message = "Falha na reprodução: ";
  message += errorText;
  return AudioPlaybackFailure(std::move(message));
}

}  // namespace corvane
