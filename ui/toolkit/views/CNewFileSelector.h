#pragma once
// Asks the user for files or a folder through the installed file selector
// presenter (JUCE's file chooser in the product, a scripted one in tests) and keeps
// the chosen paths. Reference counted; UI thread only.

#include "framework/platform/Vst2Interface.h"
#include "ui/toolkit/views/CBaseObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VSTGUI {

class CFrame;

// One file type offered by a selector, kept as the editor's VstFileType record.
class CFileExtension {
public:
    CFileExtension(const std::string& description, const std::string& extension, const std::string& mimeType = {},
                   std::int32_t macType = 0, const std::string& uti = {});

    const std::string& getDescription() const { return description; }
    const std::string& getExtension() const { return extension; }
    const std::string& getMimeType() const { return mimeType; }
    std::int32_t getMacType() const { return macType; }
    const std::string& getUTI() const { return uti; }
    const VstFileType& getFileType() const { return fileType; }

private:
    std::string description;
    std::string extension;
    std::string mimeType;
    std::int32_t macType;
    std::string uti;
    VstFileType fileType;
};

class CNewFileSelector;

// Shows the selector's request and answers the chosen paths, or none when cancelled.
// May throw; the exception reaches runModal's caller. Installed with setPresenter,
// not owned.
class IFileSelectorPresenter {
public:
    virtual ~IFileSelectorPresenter() = default;
    virtual std::optional<std::vector<std::string>> run(const CNewFileSelector& selector) = 0;
};

class CNewFileSelector : public CBaseObject {
public:
    enum Style : std::int32_t { kSelectFile = 0, kSelectSaveFile = 1, kSelectDirectory = 2 };

    // A new selector (one reference); null for an unknown style.
    static CNewFileSelector* create(CFrame* frame = nullptr, Style style = kSelectFile);

    void setTitle(const std::string& text) { title = text; }
    const std::string& getTitle() const { return title; }
    void setInitialDirectory(const std::string& path) { initialDirectory = path; }
    const std::string& getInitialDirectory() const { return initialDirectory; }
    void setDefaultSaveName(const std::string& name) { defaultSaveName = name; }
    const std::string& getDefaultSaveName() const { return defaultSaveName; }
    void setDefaultExtension(const CFileExtension& extension);
    const CFileExtension* getDefaultExtension() const;
    void addFileExtension(const CFileExtension& extension) { extensions.push_back(extension); }
    const std::vector<CFileExtension>& getFileExtensions() const { return extensions; }
    void setAllowMultiFileSelection(bool state) { allowMultiple = state; }
    bool getAllowMultiFileSelection() const { return allowMultiple; }
    Style getStyle() const { return style; }
    CFrame* getFrame() const { return frame; }

    // Shows the request; true when paths were chosen. Refused (false) while another
    // selector or menu is showing, or without a presenter.
    bool runModal();
    std::uint32_t getNumSelectedFiles() const { return static_cast<std::uint32_t>(selected.size()); }
    // Null outside the chosen files.
    const char* getSelectedFile(std::uint32_t index) const;

    static void setPresenter(IFileSelectorPresenter* presenter);
    static IFileSelectorPresenter* getPresenter();
    static bool isRunning();

private:
    CNewFileSelector(CFrame* frame, Style style) : frame(frame), style(style) {}

    CFrame* frame;
    Style style;
    std::string title;
    std::string initialDirectory;
    std::string defaultSaveName;
    std::vector<CFileExtension> extensions;
    std::optional<std::size_t> defaultExtension;
    bool allowMultiple = false;
    std::vector<std::string> selected;
};

} // namespace VSTGUI
