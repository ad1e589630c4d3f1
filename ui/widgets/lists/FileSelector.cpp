/*
 * Runs a modal file dialog and filters what it returns. Construction gathers the file types and
 * ends any held mouse press; each run then creates a fresh toolkit selector, configures and shows
 * it through attempt(), and lets acceptPaths() fill selectedFiles. The selector outlives the run,
 * since the paths are read from it afterwards, and is released by the next run or the destructor.
 */
#include "ui/widgets/lists/FileSelector.h"

#include "framework/platform/PlatformUtilities.h"
#include "ui/toolkit/frame/CFrame.h"

#include <cctype>
#include <cstring>
#include <filesystem>

namespace Vudarar {
namespace {

// A record field as text, never reading past the field even when it lacks its terminator.
template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

FileSelector::FileSelector(VSTGUI::CFrame* frame, std::int32_t style, const std::vector<VstFileType*>& types,
                           bool allowMultipleFiles)
    : fileTypes(types), allowMultipleFiles(allowMultipleFiles), frame(frame), style(style)
{
    releaseMouse();
}

FileSelector::FileSelector(VSTGUI::CFrame* frame, std::int32_t style, const std::string& extension,
                           const std::string& description, bool allowMultipleFiles)
    : allowMultipleFiles(allowMultipleFiles), frame(frame), style(style)
{
    addFileType(extension, description);
    releaseMouse();
}

FileSelector::~FileSelector()
{
    if (selector != nullptr)
        selector->forget();
}

VstFileType FileSelector::makeFileType(const std::string& extension, const std::string& description)
{
    VstFileType type;
    std::memset(&type, 0, sizeof(type));
    // Drops the first character whatever it is, so the dot is required: ".wav" gives "wav", but
    // "wav" would give "av".
    const std::string bare = extension.empty() ? std::string() : extension.substr(1);
    fillVstFileType(type, description, extension, bare, bare, bare, bare);
    return type;
}

void FileSelector::addFileType(const std::string& extension, const std::string& description)
{
    addFileType(makeFileType(extension, description));
}

void FileSelector::addFileType(const VstFileType& type)
{
    // The record is copied, so the caller's may go away; the pointer offered to the dialog refers
    // to the copy.
    ownFileTypes.push_back(type);
    fileTypes.push_back(&ownFileTypes.back());
}

void FileSelector::releaseMouse()
{
    if (frame == nullptr)
        return;
    VSTGUI::CPoint where;
    frame->getCurrentMouseLocation(where);
    const VSTGUI::CButtonState buttons = frame->getCurrentMouseButtons();
    // With no button down the frame gets no stray release.
    if (buttons.getButtonState() != 0)
        frame->onMouseUp(where, buttons);
}

bool FileSelector::run(const char* title, const std::string& initialPath)
{
    return run(title, initialPath.c_str());
}

bool FileSelector::run(const char* title, const char* initialPath)
{
    // Cleared before anything can fail, so an unsuccessful run leaves an empty list rather than
    // the previous paths.
    selectedFiles.clear();
    if (selector != nullptr) {
        selector->forget();
        selector = nullptr;
    }
    selector = VSTGUI::CNewFileSelector::create(frame, static_cast<VSTGUI::CNewFileSelector::Style>(style));
    if (selector == nullptr)
        return false;
    selector->setAllowMultiFileSelection(allowMultipleFiles);

    bool chosen = false;
    // With three attempts, the first two failures ask the user and the third ends the loop
    // silently. A throwing attempt leaves `chosen` false, so giving up is reported like a
    // dismissed dialog.
    for (int attemptNumber = 1;; ++attemptNumber) {
        try {
            chosen = attempt(title, initialPath);
            break;
        } catch (...) {
            // The last failure ends the request without asking again.
            if (attemptNumber >= kMaxAttempts)
                break;
            if (displayAlertCString(kErrorTitle, kErrorMessage, kErrorAlertLevel, true))
                break; // "Cancel"
        }
    }
    if (! chosen || selector->getNumSelectedFiles() == 0)
        return false;
    acceptPaths();
    return true;
}

bool FileSelector::attempt(const char* title, const char* initialPath)
{
    // The first non-null type becomes the default extension and the rest are added as
    // alternatives; null entries don't use up the default.
    bool first = true;
    for (const VstFileType* type : fileTypes) {
        if (type == nullptr)
            continue;
        const VSTGUI::CFileExtension extension(fieldText(type->name), fieldText(type->dosType),
                                               fieldText(type->mimeType1), 0, fieldText(type->unixType));
        if (first)
            selector->setDefaultExtension(extension);
        else
            selector->addFileExtension(extension);
        first = false;
    }
    // "/music/take.wav" opens in "/music" with "take.wav" as the suggested name. A null or empty
    // path sets neither.
    if (initialPath != nullptr && *initialPath != '\0') {
        const std::filesystem::path path(initialPath);
        // "dir/" names the folder itself and no file.
        selector->setInitialDirectory(path.parent_path().string());
        selector->setDefaultSaveName(path.filename().string());
    }
    selector->setTitle(title != nullptr ? title : "");
    return selector->runModal();
}

void FileSelector::acceptPaths()
{
    // Taken from the very first record only, and expected without its dot, as makeFileType()
    // stores it.
    const std::string saveExtension =
        ! fileTypes.empty() && fileTypes.front() != nullptr ? fieldText(fileTypes.front()->unixType) : std::string();
    for (std::uint32_t i = 0; i < selector->getNumSelectedFiles(); ++i) {
        const char* chosen = selector->getSelectedFile(i);
        if (chosen == nullptr)
            continue;
        const std::string path = chosen;
        // Folders skip the extension check. With the single type "wav", "take.WAV" is kept as it
        // is; "take.txt" is dropped when opening but becomes "take.txt.wav" when saving, and
        // "take" becomes "take.wav".
        if (style == VSTGUI::CNewFileSelector::kSelectDirectory || hasKnownExtension(path))
            selectedFiles.push_back(path);
        else if (style == VSTGUI::CNewFileSelector::kSelectSaveFile && ! saveExtension.empty())
            selectedFiles.push_back(path + "." + saveExtension);
    }
}

bool FileSelector::hasKnownExtension(const std::string& path) const
{
    // The search covers the whole path, so for "/a.b/c" the compared text is "b/c", which an
    // ordinary extension doesn't match.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = path.substr(dot + 1);
    for (const VstFileType* type : fileTypes) {
        if (type == nullptr)
            continue;
        const std::string known = fieldText(type->dosType);
        // A type with an empty dosType is passed over; otherwise a path ending in a dot would
        // match it.
        if (! known.empty() && equalIgnoringCase(extension, known))
            return true;
    }
    return false;
}

} // namespace Vudarar
