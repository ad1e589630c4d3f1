#include "shell/ModuleHandle.h"

#include "shell/MVCVSTPluginFormat.h"
#include "shell/MVCVSTPluginInstance.h"

namespace juce {

namespace {

constexpr const char* kContentsFolder = "Contents";
constexpr const char* kResourcesFolder = "Resources";

} // namespace

Array<ModuleHandle*>& ModuleHandle::getActiveModules()
{
    static Array<ModuleHandle*> activeModules;
    return activeModules;
}

ModuleHandle::ModuleHandle(const File& moduleFile, MainCall mainFunction) : file(moduleFile), moduleMain(mainFunction)
{
    getActiveModules().add(this);

    if (file != File())
        if (auto loader = Vudarar::PluginBundleLoader::get()) {
            const auto record = loader->folderRecord(file.getParentDirectory().getFullPathName().toStdString());
            parentDirFSSpec.replaceAll(record.data(), record.size());
        }
}

ModuleHandle::~ModuleHandle()
{
    getActiveModules().removeFirstMatchingValue(this);
    close();
}

ModuleHandle::Ptr ModuleHandle::findOrCreateModule(const File& file)
{
    for (auto* module : getActiveModules())
        if (module->file == file)
            return module;

    const MVCVSTPluginInstance::InsideVSTCallbackScope insideCall;
    MVCVSTPluginFormat::shellUIDToCreate = 0;
    Logger::writeToLog("Attempting to load VST: " + file.getFullPathName());

    Ptr module = new ModuleHandle(file, nullptr);
    if (! module->open())
        return nullptr;

    return module;
}

bool ModuleHandle::open()
{
    if (moduleMain != nullptr)
        return true;

    if (! file.hasFileExtension(kBundleExtension))
        return false;

    auto loader = Vudarar::PluginBundleLoader::get();
    if (loader == nullptr)
        return false;

    auto bundle = loader->load(file.getFullPathName().toStdString());
    if (bundle == nullptr)
        return false;

    const auto mainFunction = bundle->findMainFunction();
    if (mainFunction == nullptr)
        return false; // the bundle unloads as it goes

    const auto bundleName = String::fromUTF8(bundle->displayName().c_str());
    pluginName = bundleName.isNotEmpty() ? bundleName : file.getFileNameWithoutExtension();
    resFileId = bundle->openResourceMap();

    auto layoutFiles = file.getChildFile(kContentsFolder)
                           .getChildFile(kResourcesFolder)
                           .findChildFiles(File::findFiles, false, kLayoutFilePattern);
    layoutFiles.sort();
    if (! layoutFiles.isEmpty())
        vstXml = parseXML(layoutFiles.getFirst());

    bundleRef = std::move(bundle);
    moduleMain = mainFunction;
    return true;
}

void ModuleHandle::close()
{
    if (bundleRef == nullptr)
        return;

    if (resFileId != 0) {
        bundleRef->closeResourceMap(resFileId);
        resFileId = 0;
    }
    bundleRef.reset();
}

} // namespace juce
