// The drum's two threads: kit loads and new noise folders on an idle thread while the audio
// thread plays notes and moves the kit and the macros; the pitch text and the macro names read
// on the owner's thread while the audio thread rewrites them.

#include "tests/dsp/instruments/drum/DrumRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {
namespace {

TEST(DrumSynthConcurrency, KitLoadsAndNoiseFoldersWhileNotesPlay)
{
    constexpr int kBlocks = 600;
    DrumPatch p(256);
    p.folder.writeAllNoises();
    const std::string macros = "ParamOffset\t16\nMacro\t0\tParam\t10\t0\t1\t0\tDef\t0.5\tPunch\nPitch\t5\n";
    for (const char* model : {"Eighty", "Ninety", "Driven 8"})
        p.folder.writeKit("Kick", model,
                          drumKickKit({{DrumRow::kMK9On, 1.0f}, {DrumRow::kKDecay, 0.3f}, {DrumRow::kMK9Decay, 0.2f}}),
                          macros);
    Drum* d = p.add();
    p.loadKit(0, 0);
    ASSERT_TRUE(d->isKitReady());
    const std::string folder = p.folder.kits();

    std::atomic<bool> done{false};
    std::thread idleThread([&] {
        for (int round = 0; !done.load(); ++round) {
            d->idle();
            if (round % 5 == 0)
                d->setData(Drum::kFolderId, folder.c_str(), static_cast<std::int64_t>(folder.size() + 1));
            std::this_thread::yield();
        }
    });
    for (int k = 0; k < kBlocks; ++k) {
        if (k % 3 == 0)
            p.hit(36 + k % 12, 60 + k % 60);
        if (k % 7 == 0)
            p.set(DrumRow::kMacro1, static_cast<float>(k % 10) / 10.0f);
        if (k % 20 == 0)
            p.set(DrumRow::kModel, Ysk::Z5M::DrumParameters::modelType(0)->fromStep((k / 20) % 3));
        if (k % 50 == 0)
            p.driver.midi(0xB0, 120, 0);
        p.driver.block(256);
        if (p.driver.out.left.size() > (1u << 16))
            p.driver.out.clear();
    }
    done.store(true);
    idleThread.join();
    d->idle();
    p.driver.render(4096);
    for (const float v : p.driver.out.left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(DrumSynthConcurrency, ThePitchTextReadWhileBlocksRewriteItIsAlwaysWhole)
{
    constexpr int kBlocks = 2000;
    DrumPatch p(64);
    p.folder.writeAllNoises();
    Drum* d = p.add();
    // Macro 1 moves the kick's frequency, the pitch row.
    p.useKit(drumKickKit(), "ParamOffset\t16\nMacro\t0\tParam\t5\t0\t1\t0\tDef\t0.3\tTune\nPitch\t5\n");
    ASSERT_EQ(d->getPitchIndex(), DrumRow::kKFreq);
    // The texts of the macro values the blocks step through, of different lengths.
    const float macroValues[] = {0.0f, 0.45f, 1.0f};
    std::set<std::string> texts;
    for (const float v : macroValues) {
        p.set(DrumRow::kMacro1, v);
        texts.insert(d->getPitchText());
    }
    ASSERT_EQ(texts.size(), 3u);
    for (const std::string& t : texts)
        ASSERT_NE(t.find("Hz"), std::string::npos) << t;

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    // The owner's thread reads at least once, and the blocks start only when it has.
    std::thread owner([&] {
        do {
            d->idle();
            std::int64_t size = 0;
            const auto* answered = static_cast<const char*>(d->getData(Drum::kPitchTextId, &size));
            const std::string viaData = answered != nullptr ? std::string(answered) : std::string();
            const std::string viaGetter = d->getPitchText();
            torn.fetch_add(texts.count(viaData) == 0 || texts.count(viaGetter) == 0 ? 1 : 0);
            reads.fetch_add(1);
        } while (!done.load());
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int k = 0; k < kBlocks; ++k) {
        p.set(DrumRow::kMacro1, macroValues[k % 3]);
        p.driver.block(64);
        if (p.driver.out.left.size() > (1u << 16))
            p.driver.out.clear();
    }
    done.store(true);
    owner.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(texts.count(d->getPitchText()), 1u);
}

TEST(DrumSynthConcurrency, MacroNamesReadWhileKitsInstallAreAlwaysWhole)
{
    constexpr int kBlocks = 1500;
    constexpr int kBlocksPerKit = 4;
    constexpr int kKits = 3;
    const char* const models[kKits] = {"Eighty", "Ninety", "Driven 8"};
    DrumPatch p(64);
    // Each kit names every macro with its own letter, and no two kits name a macro at the same
    // length, so a name read while another is copied over it is never one of the kits' names.
    std::vector<std::string> kitNames[kKits];
    std::set<std::string> names[DrumRow::kMacroCount];
    for (int k = 0; k < kKits; ++k) {
        std::string adsm = "ParamOffset\t16\n";
        for (int m = 0; m < DrumRow::kMacroCount; ++m) {
            const auto length = static_cast<std::size_t>(1 + (7 * k + 4 * m) % (Ysk::Z5M::DrumMacro::kNameCapacity - 1));
            const std::string name(length, static_cast<char>('A' + k));
            kitNames[k].push_back(name);
            names[m].insert(name);
            adsm += "Macro\t" + std::to_string(m) + "\tParam\t10\t0\t1\t0\tDef\t0.5\t" + name + "\n";
        }
        p.folder.writeKit("Kick", models[k], drumKickKit(), adsm);
    }
    Drum* d = p.add();
    p.loadKit(0, 0);
    ASSERT_TRUE(d->isKitReady());

    // Every name as the owner's thread sees it: one kit's whole name, its size counting the end.
    const auto readNames = [d](std::vector<std::string>& out) {
        out.clear();
        for (int m = 0; m < DrumRow::kMacroCount; ++m) {
            std::int64_t size = -1;
            const auto* answered = static_cast<const char*>(d->getData(Drum::kMacroNameId + m, &size));
            const std::string name = answered != nullptr ? std::string(answered) : std::string("<null>");
            out.push_back(static_cast<std::int64_t>(name.size()) + 1 == size ? name : std::string("<size>"));
        }
    };
    std::vector<std::string> seen;
    readNames(seen);
    ASSERT_EQ(seen, kitNames[0]);

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    // The owner's thread reads at least once, and the blocks start only when it has.
    std::thread owner([&] {
        std::vector<std::string> read;
        do {
            d->idle();
            readNames(read);
            for (int m = 0; m < DrumRow::kMacroCount; ++m)
                torn.fetch_add(names[m].count(read[static_cast<std::size_t>(m)]) == 0 ? 1 : 0);
            reads.fetch_add(1);
        } while (!done.load());
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int k = 0; k < kBlocks; ++k) {
        if (k % kBlocksPerKit == 0)
            p.set(DrumRow::kModel, Ysk::Z5M::DrumParameters::modelType(0)->fromStep((k / kBlocksPerKit) % kKits));
        p.driver.block(64);
        if (p.driver.out.left.size() > (1u << 16))
            p.driver.out.clear();
    }
    done.store(true);
    owner.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    // Once the last kit is in, every name is that kit's.
    d->idle();
    p.driver.block(64);
    readNames(seen);
    EXPECT_EQ(seen, kitNames[((kBlocks - 1) / kBlocksPerKit) % kKits]);
}

} // namespace
} // namespace Felu::Test
