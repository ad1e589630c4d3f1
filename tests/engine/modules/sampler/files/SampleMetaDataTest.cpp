/*
 * Tests sample metadata records from their stored text to the audio data they point to. The first
 * group writes and reads the state, including older key forms and out-of-range values, then checks
 * loop ranges, slice snapping, records built from WAV and FLAC files, and saving. The second group
 * builds small expansions in temporary folders and loads descriptors by path through getOrLoad,
 * which stores its records in the shared registry. As that registry outlives a single load, loops
 * that reuse a path clear it between rounds. Several tests then open the record's data with a
 * sample file to see whether the resolved path really works.
 */
#include "engine/modules/sampler/files/SampleMetaData.h"

#include "engine/content/ContentConfig.h"
#include "engine/content/PhysicalFileSystem.h"
#include "engine/modules/sampler/files/SampleFile.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "engine/modules/sampler/files/SampleScrambler.h"
#include "engine/modules/sampler/files/WavReader.h"
#include "tests/engine/modules/sampler/SamplerTestSupport.h"
#include "tests/support/SampleFixtures.h"
#include "tests/support/ScopedFileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Felu::Test;
using Vor::SampleMetaData;
using Vor::SampleMetaDataRegistry;

namespace {

picojson::value parseSampleMetaData(const std::string& text)
{
    picojson::value value;
    // picojson returns its error text, which is empty on success. A failure is recorded but the
    // value is still returned, so the calling test goes on.
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return value;
}

std::unique_ptr<SampleMetaData> fromJson(const std::string& text)
{
    auto record = std::make_unique<SampleMetaData>(nullptr);
    EXPECT_TRUE(record->setState(parseSampleMetaData(text))) << text;
    return record;
}

} // namespace

using SampleMetaDataState = SamplerRegistryTest;

TEST_F(SampleMetaDataState, WritesEveryKeyInByteOrder)
{
    SampleMetaData record(nullptr);
    record.setRootKey(64);
    record.format = SampleMetaData::kFormatFloat;
    record.sampleRate = 48000;
    record.bitsPerSample = 32;
    // This differs from the stored depth of 32, so a mix-up of the keys \"d\" and \"D\" would
    // show.
    record.sourceBitsPerSample = 24;
    record.numChannels = 2;
    record.numFrames = 96000;
    record.loops.push_back({ 100, 900 });
    record.loops.back().crossfade = 64;
    record.loops.back().mode = 2;
    record.slicedLoops.push_back({ 1, 2 });
    record.tuneCents = -12;
    record.setGainDb(-3.5f);
    record.auxValue = 3;
    record.useSlicedLoops = true;
    record.slicePoints = { 0, 48000 };
    record.name = "Pad C4";
    record.dataPath = "samples/Pad/C4.mvcr";
    record.peak = 0.75f;
    record.normalize = true;
    record.scrambleSeed = 4660;

    // Byte order puts the capitals B, D and P before the small letters, and \"d\" before \"dB\".
    // Slashes in strings are escaped, objects are indented with tabs, and an array of numbers
    // stays on one line.
    const std::string expected = "{\n"
                                 "\t\"B\":true,\n"
                                 "\t\"D\":24,\n"
                                 "\t\"P\":\"samples\\/Pad\\/C4.mvcr\",\n"
                                 "\t\"b\":3,\n"
                                 "\t\"c\":2,\n"
                                 "\t\"d\":32,\n"
                                 "\t\"dB\":-3.5,\n"
                                 "\t\"e\":96000,\n"
                                 "\t\"f\":3,\n"
                                 "\t\"h\":[0,48000],\n"
                                 "\t\"k\":64,\n"
                                 "\t\"l\":[{\n"
                                 "\t\t\"d\":0,\n"
                                 "\t\t\"l\":900,\n"
                                 "\t\t\"m\":2,\n"
                                 "\t\t\"s\":100,\n"
                                 "\t\t\"x\":64\n"
                                 "\t}],\n"
                                 "\t\"m\":0.75,\n"
                                 "\t\"n\":\"Pad C4\",\n"
                                 "\t\"r\":48000,\n"
                                 "\t\"sl\":[{\n"
                                 "\t\t\"d\":0,\n"
                                 "\t\t\"i\":1,\n"
                                 "\t\t\"m\":0,\n"
                                 "\t\t\"n\":2,\n"
                                 "\t\t\"x\":0\n"
                                 "\t}],\n"
                                 "\t\"t\":-12,\n"
                                 "\t\"x\":4660,\n"
                                 "\t\"z\":true\n"
                                 "}";
    EXPECT_EQ(record.getStateAsString(false), expected);

    SampleMetaData copy(nullptr);
    // The qualified name picks the base class's version, which takes text, where the record's own
    // setState is given a parsed value.
    ASSERT_TRUE(copy.Vudarar::Serializable::setState(record.getStateAsString(false)));
    EXPECT_EQ(copy.getStateAsString(false), expected);
    // The key itself is not among the written values; reading derives it from the seed stored
    // under \"x\".
    EXPECT_EQ(copy.scrambleKey, Vor::SampleScrambler::deriveKey(4660));
    // Reading a state does not count as a change, so a freshly loaded record has nothing to save.
    EXPECT_FALSE(copy.modified);
}

TEST_F(SampleMetaDataState, ReadsOlderFormsAndDefaults)
{
    // In this form \"l\" is a plain number, the loop start, and \"L\" holds the length.
    auto oldestLoop = fromJson(R"({"l":1000,"L":500})");
    ASSERT_EQ(oldestLoop->loops.size(), 1u);
    EXPECT_EQ(oldestLoop->loops[0].start, 1000);
    EXPECT_EQ(oldestLoop->loops[0].length, 500);

    // A flat array is read in pairs of start and length: 0 and 10, then 20 and 30. The 40 has no
    // partner and is dropped.
    auto pairs = fromJson(R"({"l":[0,10,20,30,40]})");
    ASSERT_EQ(pairs->loops.size(), 2u);
    EXPECT_EQ(pairs->loops[1].start, 20);
    EXPECT_EQ(pairs->loops[1].length, 30);

    auto crossfade = fromJson(R"({"l":[{"s":1,"l":2,"x":5000,"m":1}]})");
    ASSERT_EQ(crossfade->loops.size(), 1u);
    // Reading caps the crossfade, here from 5000 to 2048.
    EXPECT_EQ(crossfade->loops[0].crossfade, 2048);
    EXPECT_EQ(crossfade->loops[0].mode, 1u);
    // The setter applies no such limit and keeps even a negative value as given.
    crossfade->setLoopCrossfade(0, -5);
    EXPECT_EQ(crossfade->getLoopCrossfade(0), -5);

    // The first loop has no \"s\" and the first sliced loop no \"n\". Such entries are skipped,
    // and the complete ones after them are still read.
    auto skipped = fromJson(R"({"l":[{"l":2,"x":0},{"s":7,"l":2,"x":0}],"sl":[{"i":1,"x":0},{"i":1,"n":3,"x":9}]})");
    ASSERT_EQ(skipped->loops.size(), 1u);
    EXPECT_EQ(skipped->loops[0].start, 7);
    ASSERT_EQ(skipped->slicedLoops.size(), 1u);
    EXPECT_EQ(skipped->slicedLoops[0].numSlices, 3);

    struct PathCase {
        const char* text;
        const char* dataPath;
    };
    // The small \"p\" gets \"samples/\" put in front, unless it starts with a slash, which is
    // dropped instead, or is a single character. The capital \"P\" is taken as it stands. When
    // both are present the small one wins.
    const PathCase paths[] = {
        { R"({"p":"Piano/C4.mvcr"})", "samples/Piano/C4.mvcr" },
        { R"({"p":"/Other/C4.mvcr"})", "Other/C4.mvcr" },
        { R"({"p":"x"})", "x" },
        { R"({"P":"Piano/C4.mvcr"})", "Piano/C4.mvcr" },
        { R"({"p":"Piano/C4.mvcr","P":"other.mvcr"})", "samples/Piano/C4.mvcr" },
    };
    for (const auto& c : paths)
        EXPECT_EQ(fromJson(c.text)->dataPath, c.dataPath) << c.text;

    // Without \"D\" the source depth follows \"d\", so it becomes 24. The root key is held within
    // 0 to 127: 200 gives 127, and the -3 below gives 0.
    auto defaults = fromJson(R"({"d":24,"k":200})");
    EXPECT_EQ(defaults->sourceBitsPerSample, 24u);
    EXPECT_EQ(defaults->auxValue, 1);
    EXPECT_EQ(defaults->getRootKey(), 127);
    EXPECT_EQ(fromJson(R"({"k":-3})")->getRootKey(), 0);
    // Decibels become a linear factor: 10 to the power of -6/20 is about 0.501187.
    EXPECT_NEAR(fromJson(R"({"v":-6})")->gain, 0.501187f, 1e-5f);
    // \"dB\" wins over \"v\"; a gain of 0 dB from \"v\" would have given 1.
    EXPECT_NEAR(fromJson(R"({"dB":-6.0,"v":0})")->gain, 0.501187f, 1e-5f);

    SampleMetaData untouched(nullptr);
    untouched.name = "kept";
    // Anything but an object is refused before a field is touched, so the name set above survives.
    EXPECT_FALSE(untouched.setState(parseSampleMetaData("[1,2]")));
    EXPECT_FALSE(untouched.setState(parseSampleMetaData("\"text\"")));
    EXPECT_EQ(untouched.name, "kept");
}

TEST_F(SampleMetaDataState, KeepsFramesOnlyForOneOrTwoChannelsWithinTheCap)
{
    struct Case {
        const char* text;
        std::int32_t frames;
        std::uint32_t channels;
    };
    // A stereo frame holds two values, so half the cap plus one frame is just too many.
    const auto overCap = std::to_string(ContentConfig::kMaxSampleValues / 2 + 1);
    const std::string overCapText = R"({"c":2,"e":)" + overCap + "}";
    // A frame count is kept only together with one or two stated channels. A refused combination
    // falls back to 0 frames and 1 channel, which also covers a missing \"c\". The last count does
    // not fit 32 bits and must give 0, not a wrapped number.
    const Case cases[] = {
        { R"({"c":2,"e":1000})", 1000, 2 },
        { R"({"c":1,"e":-5})", 0, 1 },
        { R"({"c":0,"e":1000})", 0, 1 },
        { R"({"c":3,"e":1000})", 0, 1 },
        { R"({"c":1000,"e":1000})", 0, 1 },
        { R"({"e":1000})", 0, 1 },
        { overCapText.c_str(), 0, 1 },
        { R"({"c":1,"e":99999999999})", 0, 1 },
    };
    for (const auto& c : cases) {
        auto record = fromJson(c.text);
        EXPECT_EQ(record->numFrames, c.frames) << c.text;
        EXPECT_EQ(record->numChannels, c.channels) << c.text;
    }
}

TEST_F(SampleMetaDataState, AnswersLoopRangesAndSnapsToSlicePoints)
{
    SampleMetaData record(nullptr);
    record.numFrames = 3000;
    record.slicePoints = { 0, 1000, 2000 };
    record.useSlicedLoops = true;
    // The first number is the slice to start at, the second how many slices to span. Five slices
    // from slice 1 run past the last point, so the range goes from 1000 to the end of the sample
    // at 3000.
    record.addSlicedLoop({ 1, 5 });
    record.addSlicedLoop({ 0, 1 });
    // Three points give slices 0 to 2, so a loop starting at slice 3 has an empty range.
    record.addSlicedLoop({ 3, 1 });
    std::int64_t start = -1, end = -1;
    record.getLoopRange(0, start, end);
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(end, 3000);
    record.getLoopRange(1, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1000);
    record.getLoopRange(2, start, end);
    EXPECT_EQ(end, 0) << "first slice beyond the points";
    // An index without a loop sets both outputs to 0, so they do not keep the values of the call
    // before.
    record.getLoopRange(9, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);

    record.useSlicedLoops = false;
    record.addLoop({ 10, 20 });
    // With the flag off, the same index now reads the plain loops: start 10 plus length 20 ends at
    // 30.
    record.getLoopRange(0, start, end);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 30);
    // An equal start and length returns the index of the existing loop; the next call differs by
    // one in length and appends a new loop.
    EXPECT_EQ(record.getOrAddLoop({ 10, 20 }), 0);
    EXPECT_EQ(record.getOrAddLoop({ 10, 21 }), 1);

    SampleMetaData slices(nullptr);
    slices.slicePoints = { 0, 100, 200 };
    slices.numFrames = 500;
    struct Case {
        std::int64_t position;
        std::int32_t frames;
        bool includeEnd;
        int index;
        std::int64_t snapped;
    };
    // With includeEnd the end of the sample competes with the points and answers with index 3, one
    // past the last point. For position 150 and end 160 the distances are 10 to the end and 50 to
    // the nearest points, so the end wins.
    const Case cases[] = {
        { 150, 500, false, 1, 100 },   // a tie goes to the lower index
        { 190, 500, false, 2, 200 },
        { 150, 160, true, 3, 160 },    // the end is nearer
        { 180, 160, true, 2, 200 },    // 20 each way: the slice point stays
        { 180, 500, true, 2, 200 },
    };
    for (const auto& c : cases) {
        slices.numFrames = c.frames;
        // The position is both input and output, so the call works on a copy and leaves the
        // table's value alone.
        std::int64_t position = c.position;
        EXPECT_EQ(slices.snapToSlicePoint(position, c.includeEnd), c.index) << c.position << " end " << c.frames;
        EXPECT_EQ(position, c.snapped) << c.position << " end " << c.frames;
    }
    SampleMetaData none(nullptr);
    none.numFrames = 77;
    std::int64_t position = 5;
    // Without slice points the position moves to the end of the sample, even though includeEnd is
    // false.
    EXPECT_EQ(none.snapToSlicePoint(position, false), 0);
    EXPECT_EQ(position, 77);
}

TEST_F(SampleMetaDataState, BuildsARecordFromAWavFile)
{
    std::vector<std::int16_t> samples(600);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>((i * 37) % 2000 - 1000);
    // The other samples lie between -1000 and 999, so this one alone decides the peak. It is
    // negative, so the peak has to come from the absolute value.
    samples[555] = -30000;
    struct Case {
        std::uint32_t fraction;
        std::int32_t cents;
    };
    // Cents are the fraction of a semitone times 100 over 2 to the 32nd, rounded down: half gives
    // 50, and the largest fraction, 99.99, gives 99 and not 100.
    for (const Case c : { Case { 0x80000000u, 50 }, Case { 0xFFFFFFFFu, 99 }, Case { 0, 0 } }) {
        const std::string bytes = Riff::wave({ Riff::fmt(1, 2, 32000, 16), Riff::chunk("data", Riff::pcm16(samples)),
                                               Riff::smpl(62, c.fraction, { { 1, 1, 2 }, { 0, 40, 100 } }),
                                               Riff::cue({ 0, 120, 250 }) });
        Vor::WavReader reader(std::make_unique<MemoryHandle>(bytes));
        // The reader starts away from frame 0, so a missing restore of the position would be seen
        // below.
        ASSERT_TRUE(reader.seekToFrame(17));
        SampleMetaData* record = SampleMetaData::getMetadataFromWavReader(reader, nullptr, false);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(reader.tellFrame(), 17u) << "the position is restored";
        EXPECT_EQ(record->tuneCents, c.cents) << c.fraction;
        EXPECT_EQ(record->getRootKey(), 62);
        EXPECT_EQ(record->numChannels, 2u);
        // 600 interleaved values over 2 channels make 300 frames.
        EXPECT_EQ(record->numFrames, 300);
        EXPECT_EQ(record->sampleRate, 32000u);
        EXPECT_EQ(record->format, SampleMetaData::kFormatPcm);
        // Of the two loops in the file only the one from 40 to 100 is taken, stored as start 40
        // and length 60.
        ASSERT_EQ(record->loops.size(), 1u);
        EXPECT_EQ(record->loops[0].start, 40);
        EXPECT_EQ(record->loops[0].length, 60);
        EXPECT_EQ(record->slicePoints, (std::vector<std::int32_t> { 0, 120, 250 }));
        EXPECT_FLOAT_EQ(record->peak, 30000.0f / 32767.0f) << "the peak of the whole file, not from the position";
        EXPECT_TRUE(record->modified);
        EXPECT_EQ(SampleMetaDataRegistry::instance().find(std::string()), nullptr) << "not listed yet";
    }
    // A loop from 0 to 1 is not taken over, so the record ends up with none.
    Vor::WavReader noLoops(std::make_unique<MemoryHandle>(
        Riff::wave({ Riff::fmt(1, 1, 32000, 16), Riff::chunk("data", Riff::pcm16({ 1, 2 })), Riff::smpl(60, 0, { { 0, 0, 1 } }) })));
    EXPECT_TRUE(SampleMetaData::getMetadataFromWavReader(noLoops, nullptr, true)->loops.empty());
    // Four bytes are no complete header. A refused reader gives null, not a record with defaults.
    Vor::WavReader refused(std::make_unique<MemoryHandle>("RIFF"));
    EXPECT_EQ(SampleMetaData::getMetadataFromWavReader(refused, nullptr, false), nullptr);
}

TEST_F(SampleMetaDataState, BuildsARecordFromAFlacFileAndFromAWavFileOnce)
{
    TempDir dir;
    const auto flacPath = dir.write("Bell.flac", encodeFlac(testPcm(3000, 2, 24), 2, 24, 96000));
    SampleMetaData* flac = SampleMetaData::getMetadataFromFlacFile(nullptr, flacPath.string());
    ASSERT_NE(flac, nullptr);
    EXPECT_EQ(flac->format, 1718378851u);
    EXPECT_EQ(flac->peak, 1.0f);
    EXPECT_EQ(flac->numFrames, 3000);
    EXPECT_EQ(flac->numChannels, 2u);
    EXPECT_EQ(flac->bitsPerSample, 24u);
    EXPECT_EQ(flac->sampleRate, 96000u);
    // The name is the file name without folder and extension.
    EXPECT_EQ(flac->name, "Bell");
    EXPECT_TRUE(flac->isLocalFile());
    EXPECT_EQ(SampleMetaDataRegistry::instance().find(flacPath.string()), flac);
    // The record was listed under its full path, so a second request returns the same pointer. A
    // missing file gives null.
    EXPECT_EQ(SampleMetaData::getMetadataFromFlacFile(nullptr, flacPath.string()), flac);
    EXPECT_EQ(SampleMetaData::getMetadataFromFlacFile(nullptr, (dir / "none.flac").string()), nullptr);

    const auto wavPath = dir.write("Kick.wav", Riff::wave({ Riff::fmt(1, 1, 44100, 16), Riff::chunk("data", Riff::pcm16({ 5, -9 })) }));
    SampleMetaData* wav = SampleMetaData::getMetadataFromWavFile(nullptr, wavPath.string(), false);
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->name, "Kick");
    EXPECT_EQ(wav->dataPath, wavPath.string());
    EXPECT_TRUE(wav->isLocalFile());
    EXPECT_FALSE(wav->hasRawData());
    EXPECT_TRUE(wav->hasAbsoluteDataPath());
    // With the file gone, only the registry can supply the record, which shows that the second
    // request does not read the file again.
    std::filesystem::remove(wavPath);
    EXPECT_EQ(SampleMetaData::getMetadataFromWavFile(nullptr, wavPath.string(), false), wav) << "found by its path";

    Vor::SampleFile file(wav);
    // The file was removed above and must exist again before the stream can open.
    dir.write("Kick.wav", Riff::wave({ Riff::fmt(1, 1, 44100, 16), Riff::chunk("data", Riff::pcm16({ 5, -9 })) }));
    EXPECT_TRUE(file.openStream(nullptr)) << "a file the user chose opens from the local disk";
}

TEST_F(SampleMetaDataState, NamesItsMetadataFileAndSavesOnlyWhenTheWriteSucceeds)
{
    SampleMetaData record(nullptr);
    record.dataPath = "samples/x.mvcr";
    // The metadata path is the data path with its extension replaced; as the second case shows, a
    // leading slash is dropped.
    EXPECT_EQ(record.getMetaDataFilePath(), "samples/x.mvcs");
    EXPECT_TRUE(record.hasRawData());
    record.dataPath = "/other/x.mvcr";
    EXPECT_EQ(record.getMetaDataFilePath(), "other/x.mvcs");

    TempDir dir;
    // The folder is made first, so that the size limit is what makes the first save fail.
    std::filesystem::create_directories(dir / "samples");
    PhysicalFileSystem fileSystem(dir.path());
    record.dataPath = "samples/x.mvcr";
    record.modified = true;
    {
        // The limit holds only within this block, since the save further down has to succeed.
        ScopedFileSizeLimit full(4);
        EXPECT_FALSE(record.save(&fileSystem));
    }
    EXPECT_TRUE(record.modified) << "a failed save keeps the changes marked";
    // Without a file system the save fails like a failed write and keeps the change mark.
    EXPECT_FALSE(record.save(nullptr));
    EXPECT_TRUE(record.modified);
    ASSERT_TRUE(record.save(&fileSystem));
    EXPECT_FALSE(record.modified);
    // The file holds exactly the text of the state, with nothing added around it.
    EXPECT_EQ(dir.read("samples/x.mvcs"), record.getStateAsString(false));

    dir.write("x.wav", "RIFF");
    SampleMetaData wav(nullptr);
    wav.dataPath = "x.wav";
    wav.modified = true;
    EXPECT_FALSE(wav.save(&fileSystem)) << "never written over a data file";
    EXPECT_EQ(dir.read("x.wav"), "RIFF");
    EXPECT_TRUE(wav.modified);
}

// ---- Records from expansions

using SampleMetaDataContent = SamplerRegistryTest;

TEST_F(SampleMetaDataContent, LoadsADescriptorWithItsLoopOverride)
{
    TempDir dir;
    // The .mvcs2 file beside the descriptor replaces its loops as a whole: the plain loop at 1
    // disappears although the override does not mention plain loops. The data name has no folder
    // and is resolved beside the descriptor.
    TestExpansion expansion(dir, "EXP1", 77,
                            { { "samples/Piano/C4.mvcs", R"({"P":"C4.mvcr","c":1,"e":100,"l":[{"s":1,"l":2,"x":0}]})" },
                              { "samples/Piano/C4.mvcs2", R"({"sl":[{"i":0,"n":1,"x":0}]})" },
                              { "samples/Piano/C4.mvcr", std::string(200, '\0') } });
    // The path is given relative to the samples folder, while the registry key and the data path
    // carry \"samples/\" in front.
    SampleMetaData* record = SampleMetaData::getOrLoad(expansion.get(), "Piano/C4.mvcs", true);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dataPath, "samples/Piano/C4.mvcr");
    EXPECT_TRUE(record->loops.empty()) << "the override holds only sliced loops";
    ASSERT_EQ(record->slicedLoops.size(), 1u);
    // The expansion's key and id are copied into the record when it is loaded through that
    // expansion.
    EXPECT_EQ(record->masterKey, 77u);
    EXPECT_EQ(record->expansionId, "EXP1");
    EXPECT_FALSE(record->isLocalFile());
    EXPECT_EQ(SampleMetaDataRegistry::instance().find("samples/Piano/C4.mvcs"), record);
    EXPECT_EQ(SampleMetaData::getOrLoad(expansion.get(), "Piano/C4.mvcs", true), record);

    Vor::SampleFile file(record);
    auto fileSystem = expansion->getFileSystem();
    // Opening the stream shows that the resolved path leads to the data file within the expansion.
    EXPECT_TRUE(file.openStream(fileSystem.get()));
}

TEST_F(SampleMetaDataContent, FindsTheDataBesideTheDescriptorWithOrWithoutAddPath)
{
    for (const bool addPath : { false, true }) {
        // Both rounds use the same key; without this the second would get the record of the first
        // and not test its own setting.
        SampleMetaDataRegistry::clearAll();
        TempDir dir;
        TestProject project(std::string("\"addPathToMvcr\":") + (addPath ? "true" : "false"));
        TestExpansion expansion(dir, "EXP1", 0,
                                { { "samples/Piano/C4.mvcs", R"({"P":"C4.mvcr","c":1,"e":10})" },
                                  { "samples/Piano/C4.mvcr", std::string(20, '\0') } },
                                &project.project);
        SampleMetaData* record = SampleMetaData::getOrLoad(expansion.get(), "Piano/C4.mvcs", true);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->dataPath, "samples/Piano/C4.mvcr") << "addPathToMvcr " << addPath;
    }
}

TEST_F(SampleMetaDataContent, KeepsDescriptorPathsInsideTheExpansion)
{
    TempDir dir;
    // A real file is placed outside the expansion, so a path that got out would show as a
    // successful open and not just as a missing file.
    const auto outside = dir.write("outside/secret.mvcr", std::string(64, '\x11'));
    const std::string outsideAbsolute = outside.string();
    struct Case {
        const char* name;
        std::string path;
        std::string dataPath;
    };
    // Paths that climb out with parent steps leave the data path empty, and backslashes count as
    // separators. A leading slash is dropped and the rest looked up within the expansion. The
    // absolute path of the planted file keeps only its file name, placed beside the descriptor.
    const Case cases[] = {
        { "parent steps", "../../x.mvcr", "" },
        { "parent steps after a folder", "a/../../x.mvcr", "" },
        { "parent step to the planted file", "../outside/secret.mvcr", "" },
        { "backslashes", "..\\\\outside\\\\secret.mvcr", "" },
        { "an absolute path inside", "/etc/x.wav", "etc/x.wav" },
        { "the root", "/other/x.mvcr", "other/x.mvcr" },
        { "the planted file's absolute path", outsideAbsolute, "samples/secret.mvcr" },
    };
    for (const auto& c : cases) {
        SampleMetaDataRegistry::clearAll();
        TempDir content;
        TestExpansion expansion(content, "EXP1", 0,
                                { { "samples/s.mvcs", R"({"c":1,"e":16,"P":")" + c.path + R"("})" },
                                  { "etc/x.wav", std::string(32, '\0') },
                                  { "other/x.mvcr", std::string(32, '\0') } });
        SampleMetaData* record = SampleMetaData::getOrLoad(expansion.get(), "s.mvcs", true);
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(record->dataPath, c.dataPath) << c.name;
        EXPECT_FALSE(record->isLocalFile()) << c.name;
        Vor::SampleFile file(record);
        auto fileSystem = expansion->getFileSystem();
        // The open succeeds only for the two paths whose files the expansion holds. An empty path
        // fails, and samples/secret.mvcr does not exist there.
        EXPECT_EQ(file.openStream(fileSystem.get()), !c.dataPath.empty() && c.dataPath != "samples/secret.mvcr") << c.name;
    }
}

TEST_F(SampleMetaDataContent, KeepsAMissedRecordAsideAndReusesItOnTheNextMiss)
{
    TempDir dir;
    TestExpansion expansion(dir, "EXP1", 0);
    // The last argument asks for a record even when the descriptor is missing. That record holds
    // defaults and is kept aside, so a normal lookup does not find it; with false the same miss
    // gives null.
    SampleMetaData* missed = SampleMetaData::getOrLoad(expansion.get(), "none.mvcs", true);
    ASSERT_NE(missed, nullptr);
    EXPECT_EQ(missed->numFrames, 0);
    EXPECT_TRUE(missed->dataPath.empty());
    EXPECT_EQ(SampleMetaDataRegistry::instance().find("samples/none.mvcs"), nullptr);
    EXPECT_EQ(SampleMetaData::getOrLoad(expansion.get(), "none.mvcs", false), nullptr);
    // This change is there to be lost: the next miss hands out the same record but resets its
    // fields.
    missed->name = "changed meanwhile";
    EXPECT_EQ(SampleMetaData::getOrLoad(expansion.get(), "none.mvcs", true), missed);
    EXPECT_TRUE(missed->name.empty()) << "reloaded";

    // Once the descriptor exists the same record is loaded and listed.
    dir.write("content/samples/none.mvcs", R"({"c":2,"e":5,"n":"found"})");
    // The pointer stays the same, so code that kept it from the miss now sees the loaded values.
    EXPECT_EQ(SampleMetaData::getOrLoad(expansion.get(), "none.mvcs", true), missed);
    EXPECT_EQ(missed->name, "found");
    EXPECT_EQ(SampleMetaDataRegistry::instance().find("samples/none.mvcs"), missed);

    EXPECT_NE(SampleMetaData::getOrLoad(nullptr, "x.mvcs", true), nullptr) << "no expansion: a default record";
}

TEST_F(SampleMetaDataContent, RefusesContentDataThatIsAnAudioContainerInsteadOfPlayingItsBytes)
{
    const std::string wav = Riff::wave({ Riff::fmt(1, 1, 44100, 16), Riff::chunk("data", Riff::pcm16({ 1000, -1000, 2000, -2000 })) });
    struct Case {
        const char* name;
        std::string data;
        bool refused;
    };
    // The first four bytes alone do not decide: the last case starts with RIFF but has no
    // container behind it, so it is accepted as raw data.
    const Case cases[] = {
        { "WAV", wav, true },
        { "FLAC", encodeFlac(testPcm(100, 1, 16), 1, 16, 44100), true },
        { "AIFF", "FORM" + le32(100) + "AIFF" + std::string(100, '\0'), true },
        { "CAF", "caff" + std::string(100, '\0'), true },
        { "raw data that starts like a header", "RIFF" + std::string(100, '\x01'), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TestExpansion expansion(dir, "EXP1", 0,
                                { { "samples/s.mvcs", R"({"P":"s.mvcr","c":1,"e":8,"d":16,"f":1,"r":44100})" },
                                  { "samples/s.mvcr", c.data } });
        // Only the load runs between capture and release, so the log holds nothing from the
        // fixtures or the later open.
        testing::internal::CaptureStderr();
        SampleMetaData* record = SampleMetaData::getOrLoad(expansion.get(), "s.mvcs", true);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->isDataRefused(), c.refused);
        EXPECT_EQ(log.find("samples/s.mvcr is a ") != std::string::npos, c.refused) << log;
        // A refusal sets a flag and blocks the open, but does not reset the stored values.
        EXPECT_EQ(record->numFrames, 8) << "the record itself is kept as stored";
        Vor::SampleFile file(record);
        auto fileSystem = expansion->getFileSystem();
        EXPECT_EQ(file.openStream(fileSystem.get()), !c.refused);
        file.close();
        // The cases share one path, so the next must not find this record.
        Vor::SampleMetaDataRegistry::clearAll();
    }
}

TEST_F(SampleMetaDataContent, ReportsADescriptorWithoutAKnownFormatOnce)
{
    TempDir dir;
    TestExpansion expansion(dir, "EXP1", 0,
                            { { "samples/noformat.mvcs", R"({"P":"a.mvcr","c":1,"e":10,"d":16,"r":44100})" },
                              { "samples/oddformat.mvcs", R"({"P":"a.mvcr","c":1,"e":10,"d":16,"r":44100,"f":7})" },
                              { "samples/pcm.mvcs", R"({"P":"a.mvcr","c":1,"e":10,"d":16,"r":44100,"f":1})" },
                              { "samples/a.mvcr", std::string(20, '\x01') } });
    struct Case {
        const char* path;
        bool reported;
    };
    // A missing format and the unknown 7 are both reported; 1 is known and stays silent.
    for (const Case c : { Case { "noformat.mvcs", true }, Case { "oddformat.mvcs", true }, Case { "pcm.mvcs", false } }) {
        testing::internal::CaptureStderr();
        SampleMetaData* record = SampleMetaData::getOrLoad(expansion.get(), c.path, true);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(record, nullptr) << c.path;
        // Each report ends in one line break, so counting them counts the reports.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.reported ? 1 : 0) << c.path << ": " << log;
        if (c.reported) {
            EXPECT_NE(log.find(std::string("samples/") + c.path), std::string::npos) << log;
        }
    }
}

TEST_F(SampleMetaDataContent, ReportsUnreadableDescriptorsAndKeepsDefaults)
{
    TempDir dir;
    // The first text breaks off in the middle of an object, and the second is not JSON at all.
    TestExpansion expansion(dir, "EXP1", 0,
                            { { "samples/bad.mvcs", "{\"c\":2,\"e\":" },
                              { "samples/packed.mvcs", "x" + std::string(30, '\x01') } });
    for (const char* path : { "bad.mvcs", "packed.mvcs" }) {
        testing::internal::CaptureStderr();
        SampleMetaData* record = SampleMetaData::getOrLoad(expansion.get(), path, true);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(record, nullptr) << path;
        EXPECT_EQ(record->numFrames, 0) << path;
        // The broken text had already given 2 channels before it ended, yet the record keeps 1, so
        // a failed parse applies nothing.
        EXPECT_EQ(record->numChannels, 1u) << path;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << path << ": " << log;
    }
}
