/*
 * Turns a stored exception into report text by rethrowing it, so that the catch clauses can choose
 * by type.
 */
#include "app/library/show_library_errors.h"

#include "base/async.h"

namespace corvane {

std::string errorText(std::exception_ptr error) {
  // Rethrowing a null pointer is undefined, so no error gives empty text.
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const ShowLibraryStateError& e) {
    return std::string("Bad state: ") + e.what();
  } catch (...) {
    return describeException(std::current_exception());
  }
}

}  // namespace corvane
