#pragma once
// Shows file selectors as JUCE file choosers (open, save or folder; several files
// when allowed), synchronously; cancelled when there is no display. UI thread.

#include "ui/toolkit/views/CNewFileSelector.h"

namespace VSTGUI {

class JuceFileChooserPresenter : public IFileSelectorPresenter {
public:
    std::optional<std::vector<std::string>> run(const CNewFileSelector& selector) override;

    // JUCE's wildcard for the selector's extensions ("*.wav;*.flac"; "*" when none).
    static std::string wildcardFor(const CNewFileSelector& selector);
};

} // namespace VSTGUI
