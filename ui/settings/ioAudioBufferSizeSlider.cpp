/*
 * Maps the slider's value to a buffer size on a base-2 exponential scale and stores the result
 * when an edit ends. While the value equals placedValue, the text shows shownSize instead of the
 * mapped size, so rounding does not alter a configured size. Value changes refresh the text;
 * endEdit() writes and sends the configuration.
 */
#include "ui/settings/ioAudioBufferSizeSlider.h"

#include "ui/settings/IoConfigMembers.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Vor {

namespace {
// Exponent of the size at value 0 and its span over the slider's range.
constexpr float kExponentAtZero = 6.0f;
constexpr float kExponentSpan = 5.0f;
// The single-precision natural logarithm of 2 that the value mapping divides by.
constexpr double kLogTwo = 0.6931471824645996;
constexpr std::int32_t kClearLowestBit = ~std::int32_t { 1 };
} // namespace

ioAudioBufferSizeSlider::ioAudioBufferSizeSlider(Vudarar::VstPlugin* engine, picojson::value* configuration)
    : Slider(Skin::getRectProperty(), nullptr, kNoTag, kDefaultSteps), IoConfigWidget(configuration, engine)
{
    // Raising a small size happens before the logarithm is taken and leaves the configuration as
    // it is.
    shownSize = std::max(getBufferSize(), kMinBufferSize);
    placedValue = valueOf(shownSize);
    setValue(placedValue);
    showSize();
}

std::int32_t ioAudioBufferSizeSlider::sizeOf(float value)
{
    const float size = std::exp2f(kExponentSpan * value + kExponentAtZero);
    // At value 0.3 the power is about 181.02, which truncates to 181 and becomes 180 once the
    // lowest bit is cleared.
    return static_cast<std::int32_t>(std::trunc(size)) & kClearLowestBit;
}

float ioAudioBufferSizeSlider::valueOf(std::int32_t size)
{
    // Inverse of sizeOf() before its rounding: 512 gives (9 - 6) / 5, about 0.6.
    return static_cast<float>(std::log(static_cast<double>(size)) / kLogTwo - kExponentAtZero) / kExponentSpan;
}

std::int32_t ioAudioBufferSizeSlider::getBufferSize() const
{
    return IoConfigMembers::readInt32(configuration, kMemberName).value_or(kDefaultBufferSize);
}

void ioAudioBufferSizeSlider::showSize()
{
    text = std::to_string(value == placedValue ? shownSize : sizeOf(value));
    invalid();
}

void ioAudioBufferSizeSlider::notifyListener(float newValue)
{
    Slider::notifyListener(newValue);
    showSize();
}

void ioAudioBufferSizeSlider::endEdit()
{
    const bool wasEditing = isEditing();
    Slider::endEdit();
    // Nothing is sent while an edit is still open or when the value is back where it was placed.
    if (! wasEditing || isEditing() || value == placedValue)
        return;
    const std::int32_t size = sizeOf(value);
    if (size == getBufferSize())
        return;
    IoConfigMembers::write(configuration, kMemberName, picojson::value(static_cast<std::int64_t>(size)));
    shownSize = size;
    placedValue = value;
    showSize();
    apply();
}

} // namespace Vor
