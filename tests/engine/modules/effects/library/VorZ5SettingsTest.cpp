/*
 * Checks how two transport flags travel between a settings object and JSON. One test feeds
 * setState objects, wrong types and non-objects and reads the flags back; the other writes into an
 * object that already has fields, then loads it into a second instance and resets that one.
 */
#include "engine/modules/effects/library/VorZ5Settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

picojson::value parse(const std::string& text)
{
    // A parse error is recorded as a failure, yet the value is still returned so the caller can go
    // on.
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error;
    return value;
}

} // namespace

TEST(VorZ5Settings, ReadsOnlyBooleanKeysAndNeverFails)
{
    struct Case {
        const char* json;
        bool start;
        bool stop;
    };
    const Case cases[] = {
        { "{}", false, false },
        { R"({"clearOnTransportStart":true})", true, false },
        { R"({"clearOnTransportStop":true})", false, true },
        { R"({"clearOnTransportStop":true,"clearOnTransportStart":true})", true, true },
        { R"({"clearOnTransportStart":"yes","clearOnTransportStop":1})", false, false },
        { R"({"clearOnTransportStart":null})", false, false },
        { "[true,true]", false, false },
        { "true", false, false },
        { "42", false, false },
    };
    for (const auto& c : cases) {
        VorZ5Settings settings;
        // Both flags start as true, so an expected false proves that setState overwrote the old
        // value when the key was absent or not a boolean.
        settings.clearOnTransportStart.store(true);
        settings.clearOnTransportStop.store(true);
        EXPECT_TRUE(settings.setState(parse(c.json))) << c.json;
        EXPECT_EQ(settings.clearsOnTransportStart(), c.start) << c.json;
        EXPECT_EQ(settings.clearsOnTransportStop(), c.stop) << c.json;
    }
}

TEST(VorZ5Settings, WritesTwoBooleansKeepsOtherKeysAndRoundTrips)
{
    VorZ5Settings settings;
    settings.clearOnTransportStart.store(true);
    // The object already holds a foreign key and a string under one of the settings' own keys: the
    // 3 must survive, and "old" must become false.
    picojson::value object = parse(R"({"other":3,"clearOnTransportStop":"old"})");
    settings.getState(object);
    const auto& fields = object.get<picojson::object>();
    EXPECT_EQ(fields.at("other").get<double>(), 3.0);
    ASSERT_TRUE(fields.at("clearOnTransportStop").is<bool>());
    EXPECT_FALSE(fields.at("clearOnTransportStop").get<bool>());
    EXPECT_TRUE(fields.at("clearOnTransportStart").get<bool>());

    VorZ5Settings copy;
    EXPECT_TRUE(copy.setState(object));
    EXPECT_TRUE(copy.clearsOnTransportStart());
    EXPECT_FALSE(copy.clearsOnTransportStop());

    copy.resetToDefaults();
    EXPECT_FALSE(copy.clearsOnTransportStart());
    EXPECT_FALSE(copy.clearsOnTransportStop());
}
