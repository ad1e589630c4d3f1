#pragma once
// How the file-based sample maps find their samples: the folder of the map's name, and
// a sample path below it that must stay inside that folder. Loading thread of the cache.

#include <string>
#include <string_view>

namespace Ysk::Z5M {

class Sample;
class content;

// The name up to and including its last '/' or '\\'; empty when it has none.
std::string mapFolder(const char* mapName);
// True when `relative` may be joined to a map's folder: not absolute (no leading
// separator, no drive letter), no ".." component, no control character.
bool isMapSamplePath(std::string_view relative);
// Loads folder + relative through the cache; null (and nothing opened) for a path that
// leaves the folder, and null when the file is no sample (that item is released).
Sample* loadMapSample(content& loader, const std::string& folder, std::string_view relative);

} // namespace Ysk::Z5M
