#pragma once
// Asks the user for files or a folder through the toolkit's file selector: offers
// VST 2 file-type records, starts at an initial path, offers a bounded retry when
// the dialog cannot open, and keeps only paths with a known extension (a save
// path gets the first type's extension). One short-lived object per request, UI thread.

#include "framework/platform/Vst2Interface.h"
#include "ui/toolkit/views/CNewFileSelector.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace VSTGUI { class CFrame; }

namespace Vudarar {

class FileSelector {
public:
    // A dialog that cannot open is tried this many times in all.
    static constexpr int kMaxAttempts = 3;
    // The alert offering a retry.
    static constexpr const char* kErrorTitle = "Error opening file selector";
    static constexpr const char* kErrorMessage = "An error occured while opening a file selector. Retry ?";
    static constexpr int kErrorAlertLevel = 1; // caution

    // Offers the caller's records (kept alive by the caller), in order.
    FileSelector(VSTGUI::CFrame* frame, std::int32_t style, const std::vector<VstFileType*>& types,
                 bool allowMultipleFiles);
    // Offers one type made from an extension given with its dot (".wav") and a description.
    FileSelector(VSTGUI::CFrame* frame, std::int32_t style, const std::string& extension,
                 const std::string& description, bool allowMultipleFiles);
    virtual ~FileSelector();
    FileSelector(const FileSelector&) = delete;
    FileSelector& operator=(const FileSelector&) = delete;

    void addFileType(const std::string& extension, const std::string& description);
    void addFileType(const VstFileType& type);

    // Ends a press still held on the frame (the click that asked for the dialog).
    void releaseMouse();

    // Shows the dialog; true when it returned paths (selectedFiles keeps the accepted
    // ones, maybe none). False when it cannot be created, returned nothing, or failed
    // and the user gave up retrying or the attempts ran out.
    bool run(const char* title, const char* initialPath);
    bool run(const char* title, const std::string& initialPath);

    // True when the text after the path's last '.' is some type's dosType, ignoring case.
    bool hasKnownExtension(const std::string& path) const;

    // The record for a description and an extension with its dot: every field cut to
    // its size and terminated; the derived fields hold the extension without its dot.
    static VstFileType makeFileType(const std::string& extension, const std::string& description);

    std::vector<VstFileType*> fileTypes;
    std::deque<VstFileType> ownFileTypes; // stable addresses for fileTypes
    bool allowMultipleFiles;
    VSTGUI::CFrame* frame;
    std::int32_t style;
    VSTGUI::CNewFileSelector* selector = nullptr;
    std::vector<std::string> selectedFiles;

private:
    // One showing of the dialog; throws what the dialog throws.
    bool attempt(const char* title, const char* initialPath);
    void acceptPaths();
};

} // namespace Vudarar
