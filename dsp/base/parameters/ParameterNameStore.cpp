/*
 * Builds parameter names at run time and hands out raw pointers into the caller's store. The
 * numbered variants put their text together in a temporary string and pass it to
 * storeParameterName, the one place that copies into the store, so the temporary may end with the
 * call.
 */
#include "dsp/base/parameters/ParameterNameStore.h"

#include <cstring>
#include <string>

namespace Ysk::Z5M {

namespace {
// Constructing a std::string from a null pointer is undefined, so null becomes an empty text
// first.
std::string parameterNameText(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}
} // namespace

const char* storeParameterName(ParameterNameStore& store, const char* text)
{
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    // The extra byte holds the terminator, so a null or empty text still yields a valid one-byte
    // string.
    std::unique_ptr<char[]> copy(new char[length + 1]);
    if (length > 0)
        std::memcpy(copy.get(), text, length);
    copy[length] = '\0';
    // Equal texts are not merged: each call adds its own entry.
    store.push_back(std::move(copy));
    return store.back().get();
}

const char* storeNumberedParameterName(ParameterNameStore& store, const char* prefix, int number)
{
    const std::string text = parameterNameText(prefix) + std::to_string(number);
    return storeParameterName(store, text.c_str());
}

const char* storeNumberedPairName(ParameterNameStore& store, const char* prefix, int first, int second)
{
    const std::string text = parameterNameText(prefix) + std::to_string(first) + std::to_string(second);
    return storeParameterName(store, text.c_str());
}

const char* storeNumberedSuffixName(ParameterNameStore& store, const char* prefix, int number, const char* suffix)
{
    const std::string text = parameterNameText(prefix) + std::to_string(number) + parameterNameText(suffix);
    return storeParameterName(store, text.c_str());
}

const char* storeNumberedInfixName(ParameterNameStore& store, const char* prefix, int first, const char* infix,
                                   int second)
{
    const std::string text =
        parameterNameText(prefix) + std::to_string(first) + parameterNameText(infix) + std::to_string(second);
    return storeParameterName(store, text.c_str());
}

} // namespace Ysk::Z5M
