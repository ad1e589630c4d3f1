/*
 * Builds an engine over a temporary copy of the factory content and drives it through host-style
 * dispatcher calls. The constructor does all the preparation, up to switching the mains on, so a
 * benchmark only sends notes and then renders blocks. Rendering reuses one pair of output buffers,
 * so they hold just the latest block. Member declaration order matters, because later members are
 * initialised from earlier ones.
 */
#pragma once
// An engine opened over a copy of the factory content whose initial preset is the one named,
// prepared as a host prepares it, with the host's two calls a benchmark makes of it (events and
// blocks). The benchmark's thread stands for the host's audio thread once it is opened.

#include "bench/BenchEngine.h"
#include "engine/content/MervicPluginDescription.h"
#include "framework/platform/DataFolder.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/state/JsonParametersDescription.h"
#include "framework/threading/Executionner.h"
#include "tests/support/FactoryContentCopy.h"
#include "tests/support/HostEventList.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

struct FactoryPresetEngine {
    static constexpr unsigned char kNoteOn = 0x90;
    static constexpr unsigned char kNoteOff = 0x80;
    static constexpr unsigned char kVelocity = 100;

    // `preset` is given without its extension: "Lead" becomes "Lead.mvcp" in the description.
    FactoryPresetEngine(const std::string& preset, float rate, int blockFrames)
        : block(blockFrames), dataFolderOverride("FELU_VIRUZ_DATA_DIR", data.str()),
          userFolderOverride(Vudarar::DataFolder::kOverrideVariable, userFolder.str())
    {
        Felu::Test::copyFactoryContent(data.path());
        const auto content = data.path() / "data.mvcz";
        picojson::value description;
        picojson::parse(description, Felu::Test::readFileBytes(content / "pluginDescription.json"));
        description.get<picojson::object>()["initialPreset"] = picojson::value(preset + ".mvcp");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the description is built from the same folder.
        std::ofstream(content / "pluginDescription.json") << description.serialize();
        pluginDescription = std::make_unique<MervicPluginDescription>(content.string());
        parameters.setState(Felu::Test::readFileBytes(content / "parameters.json"));
        Vudarar::recordUiThread();
        engine = std::make_unique<BenchEngine>(pluginDescription.get(), &parameters, content.string());
        engine->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
        // The rate travels in the float argument and the block size in the value argument. Both
        // are set before the mains go on, as a VST host does while the plugin is suspended.
        engine->dispatcher(effSetSampleRate, 0, 0, nullptr, rate);
        engine->dispatcher(effSetBlockSize, 0, block, nullptr, 0.0f);
        engine->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        // The same thread renders from here on, so it must give up the UI role first.
        Vudarar::forgetUiThread();
    }
    // Takes the UI role back for the teardown, then destroys the engine explicitly so that the
    // process-wide cleanup below runs after it is gone.
    ~FactoryPresetEngine()
    {
        Vudarar::recordUiThread();
        engine->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
        engine.reset();
        Vudarar::setOpenPathRoots({});
        Vudarar::destroyExecutionners(nullptr);
    }
    FactoryPresetEngine(const FactoryPresetEngine&) = delete;
    FactoryPresetEngine& operator=(const FactoryPresetEngine&) = delete;

    // One note event for each of `keys`, at the block's start.
    template <std::size_t N>
    void send(unsigned char status, const unsigned char (&keys)[N])
    {
        // N is deduced from the array, so three keys make one call carrying three events.
        // Note-offs carry kVelocity too.
        Felu::Test::HostEventList<N> events;
        for (const unsigned char key : keys)
            events.add(0, status, key, kVelocity);
        engine->dispatcher(effProcessEvents, 0, 0, events.get(), 0.0f);
    }

    void renderBlocks(int blocks)
    {
        // Nothing here writes the input buffers after their zero fill, so the engine is fed
        // silence.
        float* ins[2] = { inLeft.data(), inRight.data() };
        float* outs[2] = { left.data(), right.data() };
        for (int b = 0; b < blocks; ++b)
            engine->processReplacing(ins, outs, block);
        benchmark::DoNotOptimize(left.data());
    }

    // Renders `blocks` blocks; answers the peak of both channels.
    float render(int blocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            // One block at a time, because the next would overwrite the samples before they were
            // scanned. Zero blocks give a peak of 0.
            renderBlocks(1);
            for (int i = 0; i < block; ++i)
                peak = std::max({ peak, std::fabs(left[static_cast<std::size_t>(i)]),
                                  std::fabs(right[static_cast<std::size_t>(i)]) });
        }
        return peak;
    }

    // Declared first because the buffers below take their size from it.
    const int block;
    Felu::Test::TempDir data;
    Felu::Test::TempDir userFolder;
    // Declared after both folders: the overrides need their paths, and are destroyed before them.
    Felu::Test::ScopedEnv dataFolderOverride;
    Felu::Test::ScopedEnv userFolderOverride;
    std::unique_ptr<MervicPluginDescription> pluginDescription;
    Vudarar::JsonParametersDescription parameters;
    // Declared after the description and parameters, whose addresses it is given.
    std::unique_ptr<BenchEngine> engine;
    std::vector<float> inLeft = std::vector<float>(static_cast<std::size_t>(block));
    std::vector<float> inRight = std::vector<float>(static_cast<std::size_t>(block));
    std::vector<float> left = std::vector<float>(static_cast<std::size_t>(block));
    std::vector<float> right = std::vector<float>(static_cast<std::size_t>(block));
};
