#include "ui/toolkit/views/CNewFileSelector.h"

#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/views/COptionMenu.h"

#include <cstring>

namespace VSTGUI {
namespace {
namespace CNewFileSelectorHelpers {
IFileSelectorPresenter* installedPresenter = nullptr;
} // namespace CNewFileSelectorHelpers
bool selectorOpen = false;

} // namespace

CFileExtension::CFileExtension(const std::string& description, const std::string& extension,
                               const std::string& mimeType, std::int32_t macType, const std::string& uti)
    : description(description), extension(extension), mimeType(mimeType), macType(macType), uti(uti)
{
    std::memset(&fileType, 0, sizeof(fileType));
    // Empty texts as "" (not a null view): the copy never sees a null source.
    fillVstFileType(fileType, description, "", extension, extension, mimeType, "");
}

CNewFileSelector* CNewFileSelector::create(CFrame* frame, Style style)
{
    if (style != kSelectFile && style != kSelectSaveFile && style != kSelectDirectory)
        return nullptr;
    return new CNewFileSelector(frame, style);
}

void CNewFileSelector::setDefaultExtension(const CFileExtension& extension)
{
    for (std::size_t i = 0; i < extensions.size(); ++i)
        if (extensions[i].getExtension() == extension.getExtension()) {
            defaultExtension = i;
            return;
        }
    extensions.push_back(extension);
    defaultExtension = extensions.size() - 1;
}

const CFileExtension* CNewFileSelector::getDefaultExtension() const
{
    return defaultExtension ? &extensions[*defaultExtension] : nullptr;
}

bool CNewFileSelector::runModal()
{
    selected.clear();
    if (CNewFileSelectorHelpers::installedPresenter == nullptr || selectorOpen || COptionMenu::isPopupOpen())
        return false;
    CBaseObjectHold self(this);
    selectorOpen = true;
    std::optional<std::vector<std::string>> chosen;
    try {
        chosen = CNewFileSelectorHelpers::installedPresenter->run(*this);
    } catch (...) {
        selectorOpen = false;
        throw;
    }
    selectorOpen = false;
    if (! chosen)
        return false;
    for (auto& path : *chosen)
        if (! path.empty())
            selected.push_back(std::move(path));
    if (! allowMultiple && selected.size() > 1)
        selected.resize(1);
    return ! selected.empty();
}

const char* CNewFileSelector::getSelectedFile(std::uint32_t index) const
{
    return index < selected.size() ? selected[index].c_str() : nullptr;
}

void CNewFileSelector::setPresenter(IFileSelectorPresenter* presenter) { CNewFileSelectorHelpers::installedPresenter = presenter; }

IFileSelectorPresenter* CNewFileSelector::getPresenter() { return CNewFileSelectorHelpers::installedPresenter; }

bool CNewFileSelector::isRunning() { return selectorOpen; }

} // namespace VSTGUI
