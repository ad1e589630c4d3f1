#pragma once
// The test host's output: one record per line on standard output, and the
// count of failed checks that decides the exit code. Main thread.

#include <juce_core/juce_core.h>

#include <iostream>
#include <utility>
#include <vector>

namespace FeluHost {

// One record per line: the kind, then key=value fields separated by tabs.
class Report {
public:
    using Fields = std::vector<std::pair<juce::String, juce::String>>;

    void line(const juce::String& kind, const Fields& fields)
    {
        juce::String text = kind;
        for (const auto& [key, value] : fields)
            text << "\t" << key << "=" << clean(value);
        std::cout << text.toStdString() << std::endl;
    }

    bool check(const juce::String& name, bool ok, const juce::String& detail = {})
    {
        line("check", {{"name", name}, {"ok", ok ? "1" : "0"}, {"detail", detail}});
        if (! ok)
            ++failures;
        return ok;
    }

    int failureCount() const { return failures; }

private:
    static juce::String clean(const juce::String& value)
    {
        return value.replaceCharacters("\t\r\n", "   ");
    }

    int failures = 0;
};

} // namespace FeluHost
