#pragma once
// Script classes of the content (project, expansion, file system) and the per-context list
// of the file systems handed to scripts, which keeps each alive while its script object can
// reach it. Registered and used on the UI thread while the engine builds or runs its context.

#include <duktape.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class EngineVst;
class FileSystem;
class VorProject;

namespace EngineScriptContent {

// The file systems pushed to one context. Lives as long as the context's heap.
class FileSystemStore {
public:
    FileSystemStore(EngineVst& engine, duk_context* ctx);
    ~FileSystemStore();
    FileSystemStore(const FileSystemStore&) = delete;
    FileSystemStore& operator=(const FileSystemStore&) = delete;

    // Keeps a shared file system (the user folder's) for the context's lifetime; answers it.
    FileSystem* keepShared(std::shared_ptr<FileSystem> fileSystem);
    // Takes a file system made for a script; answers it.
    FileSystem* adoptCreated(std::unique_ptr<FileSystem> fileSystem);
    // Detaches and destroys a file system made for a script; false (nothing done) for any other.
    bool destroyCreated(FileSystem* fileSystem);

    EngineVst& getEngine() const { return engine; }
    duk_context* getContext() const { return ctx; }
    bool isCurrent() const;

    // The store of the engine's current context, or null.
    static FileSystemStore* of(const EngineVst* engine);
    // The store of the current context of the engine that owns `project`, or null.
    static FileSystemStore* ofProject(const VorProject* project);

private:
    EngineVst& engine;
    const VorProject* project; // the engine's project when the context was built
    duk_context* ctx;
    std::vector<std::shared_ptr<FileSystem>> shared;
    std::vector<std::unique_ptr<FileSystem>> created;
};

// Makes the context's store (owned by its heap), then the expansion and project classes.
void registerProjectClasses(EngineVst& engine, duk_context* ctx);
// The "FileSystem" class: "enumerate", "load", "copyFrom", "save".
void registerFileSystemClass(duk_context* ctx);

// The folders "createFilesystem" may open: data folder, user folder, extra expansion folders.
std::vector<std::string> scriptFolderRoots(EngineVst& engine);
// Opens a file system for a script: missing paths become folders (their parent must exist);
// null when refused or unopenable.
std::unique_ptr<FileSystem> openForScript(EngineVst& engine, const std::string& path);

} // namespace EngineScriptContent
