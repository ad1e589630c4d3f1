#pragma once
// JSON text written by a test, parsed with the engine's reader; malformed text fails the
// calling test. Header-only; the test's thread.

#include "framework/state/JsonParser.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <string>

namespace Felu::Test {

inline picojson::value parseJson(const std::string& text)
{
    picojson::value value;
    std::string error;
    EXPECT_TRUE(Vudarar::JsonParser::parse(text, value, error)) << error << " in " << text;
    return value;
}

} // namespace Felu::Test
