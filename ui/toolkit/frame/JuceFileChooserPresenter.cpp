/*
 * Shows a file selector's request as a blocking JUCE dialog and returns the chosen full paths. An
 * empty optional means there is no choice to use: the dialog was cancelled, no display exists, or
 * the build does not permit modal loops.
 */
#include "ui/toolkit/frame/JuceFileChooserPresenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace VSTGUI {

std::string JuceFileChooserPresenter::wildcardFor(const CNewFileSelector& selector)
{
    std::string wildcard;
    for (const auto& extension : selector.getFileExtensions()) {
        // An empty extension would give the pattern "*.", so it is left out. The rest are joined
        // with semicolons: wav and aif give "*.wav;*.aif", and an empty list ends as "*", which
        // shows all files.
        if (extension.getExtension().empty())
            continue;
        const std::string pattern = "*." + extension.getExtension();
        if (wildcard.find(pattern) != std::string::npos)
            continue;
        wildcard += (wildcard.empty() ? "" : ";") + pattern;
    }
    return wildcard.empty() ? "*" : wildcard;
}

std::optional<std::vector<std::string>> JuceFileChooserPresenter::run(const CNewFileSelector& selector)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    // Without a display no dialog could be shown, so this has to come before the chooser is made.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return std::nullopt;
    juce::File initial = selector.getInitialDirectory().empty()
                             ? juce::File()
                             : juce::File(juce::String::fromUTF8(selector.getInitialDirectory().c_str()));
    if (selector.getStyle() == CNewFileSelector::kSelectSaveFile && ! selector.getDefaultSaveName().empty())
        initial = initial.getChildFile(juce::String::fromUTF8(selector.getDefaultSaveName().c_str()));
    juce::FileChooser chooser(juce::String::fromUTF8(selector.getTitle().c_str()), initial,
                              juce::String(wildcardFor(selector)));
    bool chosen = false;
    switch (selector.getStyle()) {
    case CNewFileSelector::kSelectSaveFile:
        // True makes the dialog ask before an existing file is chosen for overwriting.
        chosen = chooser.browseForFileToSave(true);
        break;
    case CNewFileSelector::kSelectDirectory:
        chosen = chooser.browseForDirectory();
        break;
    case CNewFileSelector::kSelectFile:
        // Multiple selection matters only when opening files; the other styles ignore it.
        chosen = selector.getAllowMultiFileSelection() ? chooser.browseForMultipleFilesToOpen()
                                                       : chooser.browseForFileToOpen();
        break;
    }
    if (! chosen)
        return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& file : chooser.getResults())
        paths.push_back(file.getFullPathName().toStdString());
    return paths;
#else
    (void) selector;
    return std::nullopt;
#endif
}

} // namespace VSTGUI
