#pragma once
// A script failure seen from C++: an eval or a call into a script that threw.
// Thrown in plain C++ after the protected duktape call has returned.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Vudarar {

class DukErrorException : public std::runtime_error {
public:
    // `text` is the thrown value converted to a string ("TypeError: bad"); for an
    // Error object `name` and `message` are its properties, otherwise `name` is
    // empty and `message` equals `text`. `serial` names the thrown value kept in
    // its heap so that a bound function can raise that very value again (0: none).
    DukErrorException(std::string text, std::string name, std::string message, std::string stack,
                      std::uint64_t serial = 0);

    const std::string& text() const { return errorText; }
    const std::string& name() const { return errorName; }
    const std::string& message() const { return errorMessage; }
    const std::string& stack() const { return errorStack; }
    std::uint64_t serial() const { return errorSerial; }

private:
    std::string errorText;
    std::string errorName;
    std::string errorMessage;
    std::string errorStack;
    std::uint64_t errorSerial;
};

} // namespace Vudarar
