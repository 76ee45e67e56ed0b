#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace corvane {

// The show library refuses an operation: the state does not allow it (a playlist still in
// use, a journal still open, a save blocked). Its message is the library's own Portuguese
// text; its text form (errorText) is "Bad state: " followed by that message.
class ShowLibraryStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Stored data that does not read (a playlist file of the wrong shape, a journal that is not
// a JSON object). Its text form is its message.
class ShowLibraryFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text form of an error as the library reports it inside a summary: "Bad state: " +
// message for a state error, the message for any other error.
std::string errorText(std::exception_ptr error);

}  // namespace corvane
