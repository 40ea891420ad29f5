// The errors Dormil's own routines raise (the conversion error, the registry
// errors), which end a handler and reach the default exception handler.
#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace dormil {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message)
      : std::runtime_error(message), message_(std::make_shared<const std::string>(message)) {}

  // The whole message. what() gives it as a C string, which ends at the first
  // zero byte a quoted text may hold.
  const std::string& Message() const { return *message_; }

 private:
  std::shared_ptr<const std::string> message_;  // shared: copying cannot throw
};

// The message the default exception handler shows for any error: the whole
// message of Dormil's own errors, what() of the rest.
inline std::string MessageOf(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Error*>(&error)) return own->Message();
  return error.what();
}

}  // namespace dormil
