#pragma once
// A control's or input's step labels, parsed from the JSON array text stored in
// the macro and snapshot settings, and the label a value shows. Parsed on the UI
// thread when settings are read; read by the display on the UI thread.

#include <picojson.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Vor {

class StepLabels {
public:
    // The step count a control without labels reports.
    static constexpr std::int64_t kStepsWithoutLabels = 100;

    // Empties the list, then takes the elements of `text` when it is a JSON array;
    // anything else gives no labels, and nothing is reported.
    void parse(const std::string& text);

    std::size_t size() const { return labels.size(); }
    // The number of labels less 1, or kStepsWithoutLabels without labels.
    std::int64_t steps() const;

    // The label of value v (0 … 1): index (n − 1) × v to the nearest, ties to even.
    // An integer label gives its decimal text, a string label the string; nothing
    // for no labels, an index outside the list or a label of another type.
    std::optional<std::string> labelFor(float value) const;

private:
    picojson::array labels;
};

} // namespace Vor
