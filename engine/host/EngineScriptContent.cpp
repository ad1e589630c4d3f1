/*
 * Gives scripts access to expansions, the project and file systems. registerProjectClasses hands a
 * FileSystemStore to the context's heap; the store keeps alive the file systems that scripts see
 * as bare pointers. loadPreset and userFilesystem find it through a static list, where only a
 * store whose context is still its engine's current one counts; without one they do nothing or
 * answer null. Paths given to load, save and copyFrom are normalized and checked first, and
 * openForScript limits what scripts may open to a list of roots.
 */
#include "engine/host/EngineScriptContent.h"

#include "engine/content/FileSystem.h"
#include "engine/content/VorExpansion.h"
#include "engine/content/VorProject.h"
#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/script/ScriptBinding.h"

#include <algorithm>
#include <system_error>

using namespace Vudarar;

namespace EngineScriptContent {

namespace {

// Every store alive, in creation order. UI thread only.
std::vector<FileSystemStore*>& liveStores()
{
    // Holds bare pointers: a store adds itself in its constructor and takes itself out in its
    // destructor.
    static std::vector<FileSystemStore*> stores;
    return stores;
}

// Owned by the heap, so the store ends with the context's heap.
struct StoreRecord final : Script::FunctionRecord {
    StoreRecord(EngineVst& engine, duk_context* ctx) : store(engine, ctx) {}
    FileSystemStore store;
};

// A path inside a file system: "\" as "/", relative, no "..". Empty when refused.
bool cleanInnerPath(std::string& path)
{
    // Changes the caller's string, so the path used afterwards is exactly the one that was
    // checked.
    FileSystem::normalizePath(path);
    return FileSystem::isContainedPath(path);
}

// ---- Expansion members.

int numMultisamples(VorExpansion* self)
{
    // The list as it is: asking the data source is what scans it.
    return self->areMultisamplesScanned() ? static_cast<int>(self->getMultisamples().size()) : 0;
}

const char* getMultisample(VorExpansion* self, int index)
{
    if (!self->areMultisamplesScanned())
        return nullptr;
    const std::vector<std::string>& list = self->getMultisamples();
    // With 3 entries, 0 to 2 are answered, while -1 and 3 give null. The pointer leads into the
    // list's own text and holds only until the list changes.
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)].c_str()
                                                                       : nullptr;
}

int numSamples(VorExpansion* self) { return self->getSamplesDataSource().getNumItems(); }

const char* getSample(VorExpansion* self, int index)
{
    VorExpansion::SamplesDataSource& source = self->getSamplesDataSource();
    if (index < 0 || index >= source.getNumItems())
        return nullptr;
    return source.getItemText(static_cast<std::size_t>(index)).c_str();
}

int numPresets(VorExpansion* self) { return static_cast<int>(self->getPresets().size()); }

const char* getPreset(VorExpansion* self, int index)
{
    const std::vector<std::string>& list = self->getPresets();
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)].c_str()
                                                                       : nullptr;
}

void loadPreset(VorExpansion* self, int index)
{
    const std::vector<std::string>& list = self->getPresets();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return;
    // The way to the event hub goes from the expansion's project over the store to the engine; a
    // missing link turns the call into a no-op.
    FileSystemStore* store = FileSystemStore::ofProject(self->getProject());
    PluginEvents* hub = store != nullptr ? store->getEngine().getPluginEvents() : nullptr;
    if (hub == nullptr)
        return;
    // A copy: the load may rescan the list.
    const std::string entry = list[static_cast<std::size_t>(index)];
    hub->loadUserPresetRequested.fire(self, entry);
}

// ---- Project members.

FileSystem* userFilesystem(VorProject* self)
{
    std::shared_ptr<FileSystem> fileSystem = self->getUserFileSystem();
    if (!fileSystem)
        return nullptr;
    // The script gets a bare pointer, so the store takes a share of the ownership. Without a store
    // the answer is null rather than a pointer that nothing here keeps alive.
    FileSystemStore* store = FileSystemStore::ofProject(self);
    return store != nullptr ? store->keepShared(std::move(fileSystem)) : nullptr;
}

int numUserInstruments(VorProject* self) { return self->getUserFileSystem() ? self->getNumUserInstruments() : 0; }

// ---- File-system members.

std::vector<std::string> enumerateFiles(FileSystem* self, std::string pattern)
{
    return self->scriptEnumerate(pattern);
}

std::string loadFile(FileSystem* self, std::string path)
{
    if (!cleanInnerPath(path))
        return std::string();
    return self->readFile(path);
}

void saveFile(FileSystem* self, std::string path, std::string text)
{
    // A refused path is dropped silently: nothing is written, and the script gets no result either
    // way.
    if (cleanInnerPath(path))
        self->writeFile(path, text);
}

bool copyFrom(FileSystem* self, FileSystem* source, std::string sourcePath, std::string targetPath, int flags)
{
    if (source == nullptr || !cleanInnerPath(sourcePath) || !cleanInnerPath(targetPath))
        return false;
    // Opened before any folder is made, so a source that cannot be opened leaves the target
    // unchanged.
    auto handle = source->openHandle(sourcePath, FileSystem::kModeRead);
    if (handle == nullptr)
        return false;
    // "a/b/c.wav" gives "a/b"; a bare "c.wav" gives "" and needs no folder.
    const std::string parent = std::filesystem::path(targetPath).parent_path().generic_string();
    if (!parent.empty())
        self->createDirectories(parent);
    // Only the low 8 bits of the flags count: 257 (0x101) arrives as 1.
    return self->addFile(*handle, targetPath, static_cast<unsigned char>(flags & 0xFF), nullptr);
}

} // namespace

// ---- Store.

FileSystemStore::FileSystemStore(EngineVst& owner, duk_context* context)
    : engine(owner), project(owner.getProject()), ctx(context)
{
    liveStores().push_back(this);
}

FileSystemStore::~FileSystemStore()
{
    auto& stores = liveStores();
    stores.erase(std::remove(stores.begin(), stores.end(), this), stores.end());
}

// A store can still be alive after the engine has moved on to another context; the lookups use
// this to pass over it.
bool FileSystemStore::isCurrent() const { return engine.getContext() == ctx; }

FileSystem* FileSystemStore::keepShared(std::shared_ptr<FileSystem> fileSystem)
{
    FileSystem* raw = fileSystem.get();
    // Kept once only, so a script that reads userFilesystem again and again does not grow the
    // list.
    if (raw != nullptr
        && std::none_of(shared.begin(), shared.end(), [raw](const auto& kept) { return kept.get() == raw; }))
        shared.push_back(std::move(fileSystem));
    return raw;
}

FileSystem* FileSystemStore::adoptCreated(std::unique_ptr<FileSystem> fileSystem)
{
    FileSystem* raw = fileSystem.get();
    if (raw != nullptr)
        created.push_back(std::move(fileSystem));
    return raw;
}

// Ends only file systems taken in by adoptCreated; one held through keepShared is not found here
// and answers false.
bool FileSystemStore::destroyCreated(FileSystem* fileSystem)
{
    const auto found = std::find_if(created.begin(), created.end(),
                                    [fileSystem](const auto& owned) { return owned.get() == fileSystem; });
    if (found == created.end())
        return false;
    // Script objects are detached while the file system still exists; it dies on return, after its
    // entry has left the list.
    Script::invalidate(ctx, fileSystem);
    std::unique_ptr<FileSystem> doomed = std::move(*found);
    created.erase(found);
    return true;
}

FileSystemStore* FileSystemStore::of(const EngineVst* engine)
{
    for (FileSystemStore* store : liveStores())
        if (&store->engine == engine && store->isCurrent())
            return store;
    return nullptr;
}

FileSystemStore* FileSystemStore::ofProject(const VorProject* project)
{
    // Without this check, null would match a store whose engine had no project.
    if (project == nullptr)
        return nullptr;
    for (FileSystemStore* store : liveStores())
        if (store->project == project && store->isCurrent())
            return store;
    return nullptr;
}

// ---- Registration.

void registerProjectClasses(EngineVst& engine, duk_context* ctx)
{
    Script::detail::requireHeap(ctx).keep(std::make_unique<StoreRecord>(engine, ctx));

    Script::registerClass<VorExpansion>(ctx);
    Script::registerProperty<VorExpansion>(ctx, "name", &VorExpansion::getName);
    Script::registerProperty<VorExpansion>(ctx, "id", &VorExpansion::getExpansionId);
    Script::registerProperty<VorExpansion>(ctx, "numMultisamples", &numMultisamples);
    Script::registerMethod<VorExpansion>(ctx, "getMultisample", &getMultisample);
    Script::registerProperty<VorExpansion>(ctx, "numSamples", &numSamples);
    Script::registerMethod<VorExpansion>(ctx, "getSample", &getSample);
    Script::registerProperty<VorExpansion>(ctx, "numPresets", &numPresets);
    Script::registerProperty<VorExpansion>(ctx, "isPlayable", &VorExpansion::isPlayable);
    Script::registerProperty<VorExpansion>(ctx, "isHidden", &VorExpansion::isHidden);
    Script::registerMethod<VorExpansion>(ctx, "getPreset", &getPreset);
    Script::registerMethod<VorExpansion>(ctx, "loadPreset", &loadPreset);
    // The plus turns the lambda into a plain function pointer, like the free functions bound
    // above.
    Script::registerMethod<VorExpansion>(ctx, "readFile", +[](VorExpansion* self, std::string path) {
        return self->readFile(path);
    });
    Script::registerMethod<VorExpansion>(ctx, "importFile",
                                         +[](VorExpansion* self, std::string path) { self->importFile(path); });

    Script::registerClass<VorProject>(ctx);
    Script::registerProperty<VorProject>(ctx, "numExpansions", &VorProject::getNumExpansions);
    Script::registerMethod<VorProject>(ctx, "getExpansion", &VorProject::getExpansion);
    Script::registerMethod<VorProject>(ctx, "getExpansionById", &VorProject::getExpansionById);
    Script::registerProperty<VorProject>(ctx, "numUserInstruments", &numUserInstruments);
    Script::registerMethod<VorProject>(ctx, "reloadUserInstruments", &VorProject::reloadUserInstruments);
    Script::registerMethod<VorProject>(ctx, "getUserInstrument", &VorProject::getUserInstrument);
    Script::registerProperty<VorProject>(ctx, "userFilesystem", &userFilesystem);
    Script::registerProperty<VorProject>(ctx, "userExpansion", &VorProject::getUserExpansion);
}

void registerFileSystemClass(duk_context* ctx)
{
    // Free functions stand between scripts and the class so that load, save and copyFrom can clean
    // their paths first.
    Script::registerClass<FileSystem>(ctx);
    Script::registerMethod<FileSystem>(ctx, "enumerate", &enumerateFiles);
    Script::registerMethod<FileSystem>(ctx, "load", &loadFile);
    Script::registerMethod<FileSystem>(ctx, "copyFrom", &copyFrom);
    Script::registerMethod<FileSystem>(ctx, "save", &saveFile);
}

// ---- Confinement.

std::vector<std::string> scriptFolderRoots(EngineVst& engine)
{
    // The data folder is a root even without a project. The user path joins when it is set, and
    // extra folders are taken relative to the content path: "/content" and "packs" give
    // "/content/packs".
    std::vector<std::string> roots { engine.getDataFolder() };
    const VorProject* project = engine.getProject();
    if (project == nullptr)
        return roots;
    if (!project->getUserPath().empty())
        roots.push_back(project->getUserPath());
    const PluginDescription* description = engine.getDescription();
    if (description != nullptr) {
        // A value that is not an array adds no root, and array entries that are not text are
        // skipped.
        const picojson::value& folders = description->getValue(VorProject::kExtraExpansionFoldersKey);
        if (folders.is<picojson::array>())
            for (const picojson::value& folder : folders.get<picojson::array>())
                if (folder.is<std::string>())
                    roots.push_back(project->getContentPath() + "/" + folder.get<std::string>());
    }
    return roots;
}

std::unique_ptr<FileSystem> openForScript(EngineVst& engine, const std::string& requested)
{
    // Scripts write "\" and "/" alike; the check and the open see the same path.
    std::string path = requested;
    FileSystem::normalizePath(path);
    // System file functions stop at a NUL that std::string carries along, so such a path would be
    // checked in one form and opened in another.
    if (path.empty() || path.find('\0') != std::string::npos || !isPathUnderRoots(path, scriptFolderRoots(engine)))
        return nullptr;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        // Makes one level only: a missing parent sets the error. A folder that already exists is
        // no error, and the call replaces whatever the check above left in it.
        std::filesystem::create_directory(path, error);
        if (error)
            return nullptr;
    }
    return FileSystem::open(path);
}

} // namespace EngineScriptContent
