#pragma once
// A panel root that takes files and folders dropped from the operating system:
// each file-path entry of the drop goes to one of four operations by its kind
// (folder, WAV, FLAC, other file). UI thread only.

#include "ui/toolkit/drawing/CRect.h"
#include "ui/toolkit/frame/IDataPackage.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace Vudarar {

template <class Root>
class SampleDropTarget : public Root {
public:
    using Root::Root;

    // Every file-path entry in package order goes to dropPath; an empty package is not taken.
    bool dropPackage(VSTGUI::IDataPackage* drag, const VSTGUI::CPoint& where)
    {
        if (drag == nullptr || drag->getCount() == 0)
            return false;
        for (std::uint32_t index = 0; index < drag->getCount(); ++index) {
            if (!beforeEntry())
                break;
            const void* buffer = nullptr;
            VSTGUI::IDataPackage::Type type = VSTGUI::IDataPackage::kError;
            const std::uint32_t size = drag->getData(index, buffer, type);
            if (type != VSTGUI::IDataPackage::kFilePath || buffer == nullptr)
                continue;
            std::string path(static_cast<const char*>(buffer), size);
            if (const auto end = path.find('\0'); end != std::string::npos)
                path.resize(end);
            dropPath(path, where);
        }
        return true;
    }

    // Folder (links followed), then the extension from the last dot, case-sensitive.
    void dropPath(const std::string& path, const VSTGUI::CPoint& where)
    {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            onDropFolder(path, where);
            return;
        }
        const std::string extension = extensionOf(path);
        if (extension == ".wav" || extension == ".WAV")
            onDropWavFile(path, where);
        else if (extension == ".flac" || extension == ".FLAC")
            onDropFlacFile(path, where);
        else
            onDropFile(path, where);
    }

    // The file name's part from its last dot on; "" without one.
    static std::string extensionOf(const std::string& path)
    {
        const std::size_t slash = path.find_last_of('/');
        const std::size_t dot = path.find_last_of('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return {};
        return path.substr(dot);
    }

    virtual void onDropFolder(const std::string& path, const VSTGUI::CPoint& where) = 0;
    virtual void onDropFile(const std::string& path, const VSTGUI::CPoint& where) = 0;
    virtual void onDropWavFile(const std::string& path, const VSTGUI::CPoint& where) = 0;
    virtual void onDropFlacFile(const std::string& path, const VSTGUI::CPoint& where) = 0;

protected:
    // Asked before each entry: false ends the drop (the receiver is gone).
    virtual bool beforeEntry() { return true; }
};

} // namespace Vudarar
