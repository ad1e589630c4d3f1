/*
 * Turns a sample path stored in a map into a loaded sample below the map's own folder, refusing an
 * unfit path before the cache is asked for it.
 */
#include "dsp/content/SampleMapFolder.h"

#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "framework/platform/ContainedPath.h"

#include <algorithm>

namespace Ysk::Z5M {

std::string mapFolder(const char* mapName)
{
    if (mapName == nullptr)
        return {};
    const std::string name(mapName);
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

bool isMapSamplePath(std::string_view relative)
{
    if (relative.empty() || !Vudarar::isContainedPath(relative) || Vudarar::hasDrivePrefix(relative))
        return false;
    // The cast keeps UTF-8 bytes above 127 from counting as negative, and so being refused, where
    // char is signed.
    return std::none_of(relative.begin(), relative.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

Sample* loadMapSample(content& loader, const std::string& folder, std::string_view relative)
{
    if (!isMapSamplePath(relative))
        return nullptr;
    const std::string path = folder + std::string(relative);
    Z5ContentItem* item = loader.load(path.c_str(), true, false);
    if (item == nullptr)
        return nullptr;
    // Only this check makes the downcast below valid; a sample goes out unreleased, for the caller
    // to release.
    if (item->isSample == 0) {
        item->release();
        return nullptr;
    }
    return static_cast<Sample*>(item);
}

} // namespace Ysk::Z5M
