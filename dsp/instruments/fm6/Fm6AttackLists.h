#pragma once
// The attack-sample name lists of FM6 instances, one per content folder: read from the
// folder's "/Attacks/list.txt" ("|"-separated names) through the content cache, built whole as
// a value type and shared by every instance with that folder. A published list never changes.
// Owner threads only (loading touches files); the lists themselves any thread may read.

#include "dsp/base/parameters/vqSteppedTypes.h"

#include <memory>
#include <string>

namespace Ysk::Z5M {
class content;
}

namespace Ysk::Z5M::FM6 {

class Fm6AttackLists {
public:
    using List = std::shared_ptr<const vqParameterTypeString>;

    static constexpr const char* kListFile = "/Attacks/list.txt";
    static constexpr const char* kSampleFolder = "/Attacks/";
    static constexpr const char* kSampleExtension = ".wav";

    // The folder's list, loaded the first time it is asked for; null while the file is missing
    // or unreadable (asked again next time).
    static List forFolder(content* cache, const std::string& folder);
    // Whitespace and line breaks trimmed; empty for a name that is not one plain file name
    // ("/", "\\", "..", ':' or a control character).
    static std::string fileName(const char* entry);
};

} // namespace Ysk::Z5M::FM6
