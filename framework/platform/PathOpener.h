#pragma once
// Opens a file or folder with the desktop's default application. The process
// holds one installed opener; the default spawns xdg-open without a shell.

#include <memory>
#include <string>

namespace Vudarar {

class PathOpener {
public:
    virtual ~PathOpener() = default;
    // Starts the opener and returns without waiting; false when it cannot start.
    virtual bool open(const std::string& path) = 0;

    static std::shared_ptr<PathOpener> get();
    static void install(std::shared_ptr<PathOpener> opener); // null restores the default
};

// Spawns `program path` directly (argv, no shell); a reaper thread collects the child.
class SpawningPathOpener : public PathOpener {
public:
    static constexpr const char* kDefaultProgram = "xdg-open";

    explicit SpawningPathOpener(std::string program = kDefaultProgram);
    bool open(const std::string& path) override;

private:
    std::string program;
};

} // namespace Vudarar
