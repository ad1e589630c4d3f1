// A layer rendering its notes in voice groups against the same layer rendering every voice
// on its own (the reference path): oscillators into filters of each Ruvaze kind under the
// main envelope, over a table of shapes, cutoffs, resonances, modes, saturation and rates,
// with notes that start, end and are stolen inside blocks. The output must match bit for bit
// and the blocks allocate nothing.

#include "engine/instrument/LayerVoiceManager.h"
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/threading/Executionner.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Felu::Test;

constexpr int kBlock = 300;
constexpr int kBlocks = 14;
constexpr int kNotes = 11;
constexpr int kPolyphony = 9;
constexpr int kFirstNote = 40;
constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;

struct Case {
    const char* name;
    // The oscillator's own values after its base's: four shapes then four levels.
    const char* oscillator;
    const char* filterPath;
    const char* filter;
    float rate;
};

const char* const kSaw = R"(0.8, 0.8, 0, 0, 1, 0, 0, 0)";
const char* const kMixed = R"(0.8, 0.0, 1.0, 0.4, 0.7, 0.5, 0.3, 0.2)";
const char* const kPulse = R"(1.0, 0.6, 0.2, 0.8, 1, 0, 0.5, 0)";

const Case kCases[] = {
    { "SVF LPF2 saw", kSaw, "@VLLFSVF", R"(0.6, 0.3, 0, 0)", 48000.0f },
    { "SVF saturated BPF2, mixed shapes", kMixed, "@VLLFSVF", R"(0.45, 0.9, 1, 0.5)", 44100.0f },
    { "SVF ANM_LPF2 at 96 kHz", kPulse, "@VLLFSVF", R"(0.9, 0.6, 0, 1)", 96000.0f },
    { "SVF HPF2 low cutoff", kSaw, "@VLLFSVF", R"(0.1, 1.0, 1, 0.25)", 48000.0f },
    { "VA1 LPF1", kMixed, "@VLLFVA1", R"(0.5, 0)", 48000.0f },
    { "VA1 APF1 at 96 kHz", kSaw, "@VLLFVA1", R"(0.8, 0.7)", 96000.0f },
    { "Korg35 LPF2", kSaw, "@RIVUKorg35", R"(0.55, 0.8, 0)", 44100.0f },
    { "Diziz LPF4 with bass", kPulse, "@RIVUDiziz", R"(0.5, 0.7, 0.5, 0.45)", 48000.0f },
    { "Diode ANM_LPF2", kMixed, "@RIVUDiode", R"(0.65, 0.5, 0.3, 0.72)", 96000.0f },
};

std::string patchOf(const Case& c)
{
    const std::string base = R"("-", "-", "-", "-", "-", )";
    return std::string(R"({"path": "@VorInstrument", "uid": "instrument", "layers": [{"path": "@VorLayer", "uid": "layer1", )")
           + R"("oscs": [{"path": "@OmbraKOsc", "uid": "m1", "parameters": [)" + base
           + R"("-", "-", "-", "-", "-", "-", )" + c.oscillator + R"(]}], )"
           + R"("fxs": [{"path": ")" + c.filterPath + R"(", "uid": "m2", "processingLevel": 0, "parameters": [)" + base
           + c.filter + R"(]}], )"
           + R"("mods": [{"path": "@ADSR", "uid": "m3", "parameters": ["-", "-", "-", "-", "-", "-", "-", 0, 0, 0.1, 0.7, 0.02]}], )"
           + R"("mainEnv": "m3"}]})";
}

// Left then right of every block, with notes starting and ending inside blocks and more
// notes than the polyphony, so some are stolen; `allocations` counts the blocks' allocations.
std::vector<float> render(const Case& c, bool grouped, std::size_t& allocations)
{
    InstrumentRig rig("{}", c.rate);
    VorInstrument::installLayerCreator(&VorLayer::create);
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    picojson::value patch;
    picojson::parse(patch, patchOf(c));
    EXPECT_TRUE(rig.instrument->setState(patch)) << c.name;
    auto* layer = dynamic_cast<VorLayer*>(rig.instrument->getLayers().getPlugin(0));
    EXPECT_NE(layer, nullptr);
    if (layer == nullptr)
        return {};
    layer->setPolyphony(kPolyphony);
    {
        Vudarar::VoiceManagerLease lease(layer);
        if (auto* manager = dynamic_cast<LayerVoiceManager*>(lease.get()))
            manager->setGroupedRendering(grouped);
    }
    rig.settleGains();
    StereoBlock block(kBlock);
    std::vector<float> out;
    for (int b = 0; b < kBlocks; ++b) {
        for (int n = 0; n < kNotes; ++n) {
            // Note n starts in block n / 3 and ends six blocks later, at offsets of its own.
            if (b == n / 3)
                rig.midi.add((37 * n + 11) % kBlock, kNoteOn, static_cast<unsigned char>(kFirstNote + n), 90);
            if (b == n / 3 + 6)
                rig.midi.add((53 * n + 7) % kBlock, kNoteOff, static_cast<unsigned char>(kFirstNote + n), 0);
        }
        {
            CountingAllocator::Scope scope;
            rig.process(block, false);
            allocations += scope.allocations();
        }
        out.insert(out.end(), block.outL.begin(), block.outL.end());
        out.insert(out.end(), block.outR.begin(), block.outR.end());
    }
    return out;
}

TEST(LayerVoiceGroup, RendersEveryNoteAsTheVoiceByVoicePathDoesBitForBit)
{
    for (const Case& c : kCases) {
        std::size_t referenceAllocations = 0;
        std::size_t groupedAllocations = 0;
        const std::vector<float> reference = render(c, false, referenceAllocations);
        const std::vector<float> grouped = render(c, true, groupedAllocations);
        EXPECT_EQ(groupedAllocations, 0u) << c.name << ": the grouped blocks allocated";
        ASSERT_EQ(reference.size(), grouped.size()) << c.name;
        float loudest = 0.0f;
        for (float v : reference)
            loudest = std::max(loudest, std::fabs(v));
        EXPECT_GT(loudest, 0.01f) << c.name << ": the phrase should sound";
        std::size_t firstDifference = reference.size();
        for (std::size_t i = 0; i < reference.size() && firstDifference == reference.size(); ++i)
            if (std::memcmp(&reference[i], &grouped[i], sizeof(float)) != 0)
                firstDifference = i;
        EXPECT_EQ(firstDifference, reference.size())
            << c.name << ": first difference at " << firstDifference << " ("
            << (firstDifference < reference.size() ? reference[firstDifference] : 0.0f) << " vs "
            << (firstDifference < reference.size() ? grouped[firstDifference] : 0.0f) << ")";
    }
}

} // namespace
