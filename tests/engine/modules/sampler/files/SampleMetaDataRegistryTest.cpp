/*
 * Checks who owns the records handed to the metadata registry and what lookups see while it is
 * being emptied. Records that count their own destruction show that a refused or removed record
 * still belongs to the registry and is freed by clear or by the registry's destructor. Other tests
 * cover key comparison, one record under two keys, and records that query the registry from their
 * own destructor. The last part lets reader threads look keys up while the main thread fills and
 * clears, and runs that routine under two suite names.
 */
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"

#include "engine/modules/sampler/files/SampleMetaData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

using Vor::SampleMetaData;
using Vor::SampleMetaDataRegistry;

namespace {

// A record that counts its destructions.
class CountedRecord : public SampleMetaData {
public:
    explicit CountedRecord(std::atomic<int>& destroyed) : SampleMetaData(nullptr), destroyed(destroyed) {}
    ~CountedRecord() override { destroyed.fetch_add(1); }

private:
    // The counter is held by reference and must outlive the registry, because the registry's
    // destructor may be what deletes the record.
    std::atomic<int>& destroyed;
};

} // namespace

TEST(SampleMetaDataRegistry, KeepsTheFirstRecordOfAKeyAndOwnsTheSecond)
{
    std::atomic<int> destroyed { 0 };
    {
        // The inner block ends the registry before the counter is read, so its destructor is what
        // is measured.
        SampleMetaDataRegistry registry;
        auto* first = new CountedRecord(destroyed);
        auto* second = new CountedRecord(destroyed);
        EXPECT_TRUE(registry.add("samples/a.mvcs", first));
        // A refused add still takes ownership: the record moves to the unlisted ones under the
        // same key, and the caller must not delete it.
        EXPECT_FALSE(registry.add("samples/a.mvcs", second));
        EXPECT_EQ(registry.find("samples/a.mvcs"), first);
        EXPECT_EQ(registry.findUnlisted("samples/a.mvcs"), second);
        // The size counts listed records only, so two owned records give 1.
        EXPECT_EQ(registry.size(), 1u);
    }
    EXPECT_EQ(destroyed.load(), 2) << "the registry deletes listed and unlisted records alike";
}

TEST(SampleMetaDataRegistry, RemovesOnlyListedRecordsAndKeepsThemOwned)
{
    std::atomic<int> destroyed { 0 };
    SampleMetaDataRegistry registry;
    auto* listed = new CountedRecord(destroyed);
    auto* unlisted = new CountedRecord(destroyed);
    ASSERT_TRUE(registry.add("b", listed));
    registry.keepUnlisted("c", unlisted);
    EXPECT_FALSE(registry.removeRecord(unlisted));
    EXPECT_EQ(registry.find("b"), listed);
    EXPECT_TRUE(registry.removeRecord(listed));
    EXPECT_EQ(registry.find("b"), nullptr);
    // The record is still owned but no longer listed, so a second removal reports false.
    EXPECT_FALSE(registry.removeRecord(listed));
    EXPECT_EQ(destroyed.load(), 0) << "removing does not delete";
    EXPECT_TRUE(registry.add("d", listed)) << "a removed record can be listed again";
    registry.clear();
    // One record is listed under \"d\" and the other kept unlisted under \"c\"; clear deletes
    // both.
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(registry.find("d"), nullptr);
    EXPECT_EQ(registry.findUnlisted("c"), nullptr);
}

TEST(SampleMetaDataRegistry, ComparesKeysUnchanged)
{
    SampleMetaDataRegistry registry;
    auto* single = new SampleMetaData(nullptr);
    auto* doubled = new SampleMetaData(nullptr);
    EXPECT_TRUE(registry.add("samples/a.mvcs", single));
    // The doubled slash makes a key of its own, since paths are not normalised; the lookup with a
    // capital S below shows that case counts too.
    EXPECT_TRUE(registry.add("samples//a.mvcs", doubled));
    EXPECT_EQ(registry.find("samples/a.mvcs"), single);
    EXPECT_EQ(registry.find("samples//a.mvcs"), doubled);
    EXPECT_EQ(registry.find("Samples/a.mvcs"), nullptr);
}

TEST(SampleMetaDataRegistry, DeletesARecordListedUnderTwoKeysOnce)
{
    std::atomic<int> destroyed { 0 };
    {
        SampleMetaDataRegistry registry;
        auto* record = new CountedRecord(destroyed);
        ASSERT_TRUE(registry.add("one", record));
        ASSERT_TRUE(registry.add("two", record));
        // One call takes out a single listing, not all listings of the record.
        EXPECT_TRUE(registry.removeRecord(record));
        EXPECT_EQ(registry.find("two"), record) << "still listed under its other key";
    }
    // Ownership goes by record and not by key; a delete for each of the two keys would have freed
    // it twice.
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(SampleMetaDataRegistry, HasTakenEveryEntryOutBeforeTheFirstRecordIsDeleted)
{
    // Each record looks its key up while it is being deleted.
    class SelfFindingRecord : public SampleMetaData {
    public:
        SelfFindingRecord(SampleMetaDataRegistry& registry, std::string key, std::vector<bool>& foundWhileDeleted)
            : SampleMetaData(nullptr), registry(registry), key(std::move(key)), foundWhileDeleted(foundWhileDeleted) {}
        ~SelfFindingRecord() override
        {
            // Besides its own key each record looks up the last listed one. If entries were erased
            // one at a time, the record for a would still find z here.
            foundWhileDeleted.push_back(registry.find(key) != nullptr || registry.find("samples/z.mvcs") != nullptr);
        }

    private:
        SampleMetaDataRegistry& registry;
        std::string key;
        std::vector<bool>& foundWhileDeleted;
    };

    SampleMetaDataRegistry registry;
    std::vector<bool> foundWhileDeleted;
    for (const char* key : { "samples/a.mvcs", "samples/m.mvcs", "samples/z.mvcs" })
        ASSERT_TRUE(registry.add(key, new SelfFindingRecord(registry, key, foundWhileDeleted)));
    registry.keepUnlisted("samples/q.mvcs", new SelfFindingRecord(registry, "samples/q.mvcs", foundWhileDeleted));
    // The records write to a vector that is declared after the registry and so destroyed before
    // it; they have to be deleted here and not by the registry's destructor.
    registry.clear();
    // Three listed records and one unlisted make four answers.
    EXPECT_EQ(foundWhileDeleted, std::vector<bool>(4, false));
}

namespace {

// Lookups on other threads while the main thread fills and clears the registry,
// for a fixed number of rounds.
void runLookupsDuringClear()
{
    constexpr int kRounds = 200;
    constexpr int kKeys = 64;
    constexpr int kReaders = 3;
    constexpr unsigned kSeed = 20261217u;
    std::printf("seed %u\n", kSeed);

    SampleMetaDataRegistry registry;
    std::atomic<bool> done { false };
    std::atomic<long> hits { 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            // Each reader gets its own fixed seed, so its sequence of keys is the same in every
            // run, though the interleaving is not.
            std::mt19937 random(kSeed + static_cast<unsigned>(r));
            while (!done.load()) {
                const auto key = "samples/" + std::to_string(random() % kKeys) + ".mvcs";
                // The result is only compared with null. The main thread may delete the record as
                // soon as the lookup returns, so a reader must not dereference it.
                if (registry.find(key) != nullptr)
                    hits.fetch_add(1);
                registry.findUnlisted(key);
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < kKeys; ++k) {
            const auto key = "samples/" + std::to_string(k) + ".mvcs";
            registry.add(key, new SampleMetaData(nullptr));
            // Keys 0, 8 and so on up to 56 also get an unlisted record, which makes 64 + 8 = 72
            // records a round.
            if (k % 8 == 0)
                registry.keepUnlisted(key, new SampleMetaData(nullptr));
        }
        registry.clear();
        // Only this thread adds records, so the key must be absent here whatever the readers are
        // doing.
        EXPECT_EQ(registry.find("samples/0.mvcs"), nullptr);
    }
    // The readers loop until they see this, so it has to come before the joins.
    done.store(true);
    for (auto& reader : readers)
        reader.join();
    // The number of hits depends on scheduling, so it is printed and not checked.
    std::printf("lookups that found a record: %ld\n", hits.load());
}

} // namespace

TEST(SampleMetaDataRegistrySanitized, LookupsDuringClearTouchNoDeletedRecord)
{
    runLookupsDuringClear();
}

TEST(SampleMetaDataRegistryConcurrency, LookupsDuringClearRaceWithNothing)
{
    runLookupsDuringClear();
}
