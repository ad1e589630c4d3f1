#pragma once
// Where the engine's content and settings live on this machine.

#include <string>

namespace Vudarar {

class DataFolder {
public:
    static constexpr const char* kOverrideVariable = "FELU_VIRUZ_DATA_DIR";
    static constexpr const char* kVendorFolder = "kelvarnaudio";
    static constexpr const char* kProductFolder = "FELU Viruz";
    static constexpr const char* kDataFileName = "data.mvcz";

    // The data folder for the current environment (no trailing separator).
    static std::string path();
    // The machine's folder for application data that vendor folders go in:
    // $XDG_DATA_HOME when absolute, else ~/.local/share (the system folder on macOS).
    static std::string baseFolder();
};

} // namespace Vudarar
