/*
 * Stores the text and details of a script error on top of std::runtime_error.
 */
#include "framework/script/DukErrorException.h"

#include <utility>

namespace Vudarar {

// The base copies `text` before the member moves from it.
DukErrorException::DukErrorException(std::string text, std::string name, std::string message, std::string stack,
                                     std::uint64_t serial)
    : std::runtime_error(text)
    , errorText(std::move(text))
    , errorName(std::move(name))
    , errorMessage(std::move(message))
    , errorStack(std::move(stack))
    , errorSerial(serial)
{
}

} // namespace Vudarar
