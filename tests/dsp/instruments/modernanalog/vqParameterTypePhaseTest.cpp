/*
 * Checks which text the phase parameter type shows for a value, how that text is cut to a given
 * capacity, and that a decimal comma in the thread's locale leaves it alone. The plain test and
 * the locale test walk the same table through one formatting helper, so both demand identical
 * strings.
 */
#include "dsp/instruments/modernanalog/vqParameterTypePhase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale.h>
#include <string>

using Ysk::Z5M::vqParameterTypePhase;

namespace {

// Switches the calling thread to a locale with a decimal comma, when one is installed.
class PhaseCommaLocale {
public:
    PhaseCommaLocale()
    {
        // newlocale returns null for a name that is not installed, so the first one that works is
        // kept.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "de_DE" }) {
            locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
            if (locale != static_cast<locale_t>(nullptr))
                break;
        }
        if (locale != static_cast<locale_t>(nullptr))
            previous = uselocale(locale);
    }
    ~PhaseCommaLocale()
    {
        // The earlier locale goes back first, because a locale must not be freed while a thread
        // still uses it.
        if (locale != static_cast<locale_t>(nullptr)) {
            uselocale(previous);
            freelocale(locale);
        }
    }
    bool active() const { return locale != static_cast<locale_t>(nullptr); }

private:
    locale_t locale = static_cast<locale_t>(nullptr);
    locale_t previous = static_cast<locale_t>(nullptr);
};

struct PhaseTextCase {
    float v;
    const char* text;
};
// The degrees fit v / 0.99 * 360, rounded: 0.5 gives 181.8, shown as 182. Just above 0.99 the text
// becomes Random.
const PhaseTextCase kPhaseTexts[] = { { 0.99f, "360 deg" }, { 0.991f, "Random" }, { 0.5f, "182 deg" },
                                      { 0.0f, "0 deg" },    { 0.25f, "91 deg" },  { 1.0f, "Random" } };

std::string phaseText(float v, std::size_t capacity = 32)
{
    char text[32];
    // The filler makes a missing terminator show up as trailing x characters. Capacity must not
    // exceed 32.
    std::memset(text, 'x', sizeof text);
    vqParameterTypePhase::instance()->formatValue(text, capacity, v);
    return text;
}

} // namespace

TEST(vqParameterTypePhase, ShowsDegreesAndRandomAtTheTop)
{
    for (const PhaseTextCase& c : kPhaseTexts)
        EXPECT_EQ(phaseText(c.v), c.text) << c.v;
    const vqParameterTypePhase* type = vqParameterTypePhase::instance();
    EXPECT_EQ(type->getKind(), Ysk::Z5M::ParameterKind::kFloat);
    EXPECT_FLOAT_EQ(type->toPlain(0.5f), 0.5f);
    EXPECT_EQ(type->getNumSteps(), 0);
    EXPECT_TRUE(type->getDisplayFlag());
    EXPECT_STREQ(type->getFormat(), "%.2f");
    EXPECT_FLOAT_EQ(type->parseValue("0.25", 0.0f), 0.25f);
}

TEST(vqParameterTypePhase, TextStaysWithinTheCapacity)
{
    // Capacity includes the terminator, so 4 leaves three characters and 1 leaves an empty string.
    EXPECT_EQ(phaseText(0.5f, 4), "182");
    EXPECT_EQ(phaseText(0.995f, 4), "Ran");
    EXPECT_EQ(phaseText(0.5f, 1), "");
}

TEST(vqParameterTypePhase, ShowsTheSameTextsUnderACommaLocale)
{
    PhaseCommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    for (const PhaseTextCase& c : kPhaseTexts)
        EXPECT_EQ(phaseText(c.v), c.text) << c.v;
}
