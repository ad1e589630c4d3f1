/*
 * Tests how a hosted instance exposes the effect's parameters and programs, and how it saves and
 * loads preset records. RecordWriter and programRecord build records by hand, while intAt and
 * textAt read back what the instance wrote. Saved data comes in four kinds, bank or single
 * program, each as one opaque chunk or as separate parameter values; the effect's chunk flag
 * decides which is written. Loads are judged by what reaches the fake effect, so tests clear its
 * recorded calls first. Damaged records must be refused before anything is passed on, and
 * parameter access must not wait for a load in progress.
 */
#include "tests/shell/ShellFixture.h"
#include "tests/support/RecordingAlertSink.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

namespace Felu::Test {
namespace {

using Bytes = std::vector<unsigned char>;

// Big-endian preset record writer for the tests' own fixtures.
struct RecordWriter {
    Bytes bytes;
    // Writes four characters, backwards on request: "CcnK" then becomes "KncC", the form a writer
    // of the other byte order would leave. The text must have at least four characters.
    RecordWriter& text(const char* four, bool reversed = false)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((unsigned char) four[reversed ? 3 - i : i]);
        return *this;
    }
    // The highest byte goes first, so 1 becomes 00 00 00 01. The value is made unsigned before
    // shifting, which keeps negative numbers well defined: -1 becomes four bytes of FF.
    RecordWriter& int32(std::int32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back((unsigned char) (((std::uint32_t) value >> shift) & 0xff));
        return *this;
    }
    // Stores the bit pattern of the float, not a rounded number: 0.5 is 3F000000 and is written as
    // 3F 00 00 00. The copy through memcpy avoids reading a float through an integer pointer.
    RecordWriter& real(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return int32((std::int32_t) bits);
    }
    RecordWriter& zeros(std::size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    // Fills a field of 28 bytes, padded with zeros. The text may have at most 28 characters, as
    // the unsigned subtraction below would wrap around for a longer one.
    RecordWriter& name(const char* text)
    {
        const auto length = std::strlen(text);
        bytes.insert(bytes.end(), text, text + length);
        return zeros(28 - length);
    }
};

// Reads four bytes, highest first: 00 00 03 E8 gives 1000. There is no bounds check, so tests
// assert the size of the block before calling it. The unsigned bytes keep values above 127 from
// being extended with their sign.
std::int32_t intAt(const juce::MemoryBlock& block, std::size_t offset)
{
    const auto* bytes = static_cast<const unsigned char*>(block.getData()) + offset;
    return (std::int32_t) (((std::uint32_t) bytes[0] << 24) | ((std::uint32_t) bytes[1] << 16)
                           | ((std::uint32_t) bytes[2] << 8) | bytes[3]);
}

// Takes four characters by length, because the magics in a record have no closing zero.
std::string textAt(const juce::MemoryBlock& block, std::size_t offset)
{
    return std::string(static_cast<const char*>(block.getData()) + offset, 4);
}

// Layout in bytes: magic at 0, size at 4, kind at 8, version at 12, id at 16, effect version at
// 20, parameter count at 24, name at 28 and the values from 56. A record with one value is 60
// bytes long. The size field stays 0.
Bytes programRecord(const char* name, std::vector<float> values, bool reversedMagics = false)
{
    RecordWriter w;
    w.text("CcnK", reversedMagics).int32(0).text("FxCk", reversedMagics).int32(1).int32(0).int32(0);
    w.int32((std::int32_t) values.size()).name(name);
    for (const auto value : values)
        w.real(value);
    return w.bytes;
}

} // namespace

class HostedParameters : public ShellTest {};

TEST_F(HostedParameters, PresentsEachEffectParameterAsAContinuousHostParameter)
{
    fake.setNumParams(3);
    auto instance = create(fake);
    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), 3);

    for (auto* parameter : parameters) {
        EXPECT_FALSE(parameter->isDiscrete());
        EXPECT_EQ(parameter->getNumSteps(), juce::MVCVSTPluginInstance::VSTParameter::kContinuousSteps);
    }
    EXPECT_EQ(parameters[1]->getName(100), "Param 1");
    // The effect changes the name after the instance was created, and the next query shows it. The
    // instance must ask the effect each time and not keep the first answer.
    fake.setParameterName(1, "Renamed");
    EXPECT_EQ(parameters[1]->getName(100), "Renamed");
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameters[2]);
    ASSERT_NE(hosted, nullptr);
    // The id of a parameter is its index written as text, so it stays the same when the name
    // changes.
    EXPECT_EQ(hosted->getParameterID(), "2");
}

TEST_F(HostedParameters, SendsOnlyValuesThatDifferBeyondTheRelativeThreshold)
{
    fake.setNumParams(1);
    fake.setParameterValue(0, 0.5f);
    auto instance = create(fake);
    auto* parameter = instance->getParameters()[0];

    parameter->setValue(0.5f);
    // The next float above 0.5 is about 5.9605e-8 away. The threshold is 1.1920929e-7 times the
    // larger value, which is just above that distance, so this step is not sent.
    const auto oneStep = std::nextafter(0.5f, 1.0f);
    parameter->setValue(oneStep); // within 1.1920929e-7 x max
    EXPECT_TRUE(fake.parameterSets().empty());

    // The effect still holds 0.5, because the single step was never sent. Two steps make a
    // distance of about 1.19e-7, roughly twice the threshold, and the value goes out.
    parameter->setValue(std::nextafter(oneStep, 1.0f));
    EXPECT_EQ(fake.parameterSets().size(), 1u);

    // Comparisons with NaN are false, so the check has to be written as "skip when close". Written
    // as "send when far apart" it would swallow this value.
    parameter->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(fake.parameterSets().size(), 2u);
}

TEST_F(HostedParameters, ParsesTextsForSwitchesAndTheBypass)
{
    fake.setNumParams(1);
    // Has to come before creation. The plain effect at the end, which makes no such claim, gets no
    // bypass parameter.
    fake.setCanDo("bypass", 1);
    auto instance = create(fake);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE(bypass, nullptr);

    EXPECT_EQ(bypass->getName(100), "Bypass");
    EXPECT_EQ(bypass->getNumSteps(), 2);
    EXPECT_EQ(bypass->getAllValueStrings(), (juce::StringArray{"Off", "On"}));
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(bypass);
    ASSERT_NE(hosted, nullptr);
    // The bypass is no numbered parameter of the effect: it has an empty id and is missing from
    // the parameter list, so the indices of the others do not shift.
    EXPECT_EQ(hosted->getParameterID(), "");
    EXPECT_FALSE(instance->getParameters().contains(bypass));
    EXPECT_EQ(bypass->getText(0.0f, 10), "Off");
    EXPECT_EQ(bypass->getText(1.0f, 10), "On");

    // A number switches the bypass on only from 1 upwards: "2" gives 1 while "0.7" gives 0. Words
    // are read without regard to case.
    struct Case {
        const char* text;
        float expected;
    };
    for (const auto& c : {Case{"2", 1.0f}, Case{"0.7", 0.0f}, Case{"YES", 1.0f}, Case{"off", 0.0f}})
        EXPECT_EQ(bypass->getValueForText(c.text), c.expected) << c.text;

    // The value reaches the effect as its own opcode with 1 for on, and not as a parameter change.
    bypass->setValue(1.0f);
    ASSERT_EQ(fake.callsOf(effSetBypass).size(), 1u);
    EXPECT_EQ(fake.callsOf(effSetBypass)[0].value, 1);

    FakeVstEffect plain;
    EXPECT_EQ(create(plain)->getBypassParameter(), nullptr);
}

TEST_F(HostedParameters, SwitchesFromTheLayoutParseOnOffWordsAndNumbers)
{
    fake.setNumParams(1);
    // The entry point is a plain function without an object, so this guard ties it to the fake for
    // as long as it is in scope.
    const FakeVstEffect::ScopedEntryPoint entry(fake);
    // The module is built by hand and not through create, because its layout has to be in place
    // before the instance reads it.
    juce::ModuleHandle::Ptr module = new juce::ModuleHandle(juce::File(), &FakeVstEffect::entryPoint);
    module->vstXml = juce::parseXML(juce::String(R"(<VSTParametersStructure>
        <Param id="0" name="Power" type="switch"/></VSTParametersStructure>)"));
    std::unique_ptr<juce::MVCVSTPluginInstance> instance(
        juce::MVCVSTPluginFormat::createInstance(module, 512, {}, "RUVO1", 44100.0));
    ASSERT_NE(instance, nullptr);

    // Text parsing of a switch without its value type: the words, else the number.
    auto* power = instance->getParameters()[0];
    // The number rule differs from that of the bypass: "0.7" is on here and off there. A word that
    // is neither on nor off, such as "maybe", counts as 0.
    for (const auto& [text, expected] : {std::pair<const char*, float>{"YES", 1.0f}, {"0.7", 1.0f}, {"maybe", 0.0f}})
        EXPECT_EQ(power->getValueForText(text), expected) << text;
}

class HostedPrograms : public ShellTest {};

TEST_F(HostedPrograms, CountsClampsAndNamesPrograms)
{
    // A negative count from the effect is raised to 0, so callers can use it as a loop limit.
    fake.setNumPrograms(-1);
    EXPECT_EQ(create(fake)->getNumPrograms(), 0);

    FakeVstEffect three;
    three.setNumPrograms(3);
    auto instance = create(three);
    EXPECT_EQ(instance->getNumPrograms(), 3);
    three.clearCalls();
    // With three programs the last index is 2, so a request for 10 selects 2 instead of being
    // dropped.
    instance->setCurrentProgram(10);
    ASSERT_EQ(three.callsOf(effSetProgram).size(), 1u);
    EXPECT_EQ(three.callsOf(effSetProgram)[0].value, 2);

    // An index outside the range gives an empty name rather than that of a neighbouring program.
    EXPECT_EQ(instance->getProgramName(-1), "");
    EXPECT_EQ(instance->getProgramName(0), "Program 0");
    EXPECT_EQ(instance->getProgramName(2), "Program 2");

    three.clearCalls();
    // Program 2 has been current since the clamped call above. The effect can rename only its
    // current program, so a new name for program 0 is not sent.
    instance->changeProgramName(0, "Not current");
    EXPECT_EQ(three.count(effSetProgramName), 0u);
    instance->changeProgramName(2, "A very long program name beyond the limit");
    ASSERT_EQ(three.callsOf(effSetProgramName).size(), 1u);
    // The name is cut to its first 24 characters, which end with the word "name".
    EXPECT_EQ(three.callsOf(effSetProgramName)[0].text, "A very long program name");
}

TEST_F(HostedPrograms, WalksTheProgramsForNamesOnlyWithoutIndexedNames)
{
    fake.setNumPrograms(3);
    // In this state the effect answers requests for a name by index, so the cache fills without a
    // program change.
    auto instance = create(fake);
    fake.clearCalls();
    instance->updateProgramNameCache();
    EXPECT_EQ(fake.count(effSetProgram), 0u);

    // With 0 as the answer to indexed requests, the instance must select each program in turn to
    // read its name. That changes what the effect plays, so the former program has to be selected
    // again at the end.
    fake.answer(effGetProgramNameIndexed, 0);
    fake.setCurrentProgram(1);
    instance->updateProgramNameCache();
    const auto selected = fake.callsOf(effSetProgram);
    ASSERT_EQ(selected.size(), 4u); // every program, then back to 1
    EXPECT_EQ(selected.back().value, 1);
    EXPECT_EQ(instance->getProgramName(2), "Program 2"); // from the walk
}

class HostedState : public ShellTest {};

TEST_F(HostedState, WrapsTheEngineChunkUnchangedInABankChunkRecord)
{
    // The chunk flag is what selects the chunk form. The call sets all flags at once, so the
    // replacing flag is repeated here.
    fake.setFlags(effFlagsCanReplacing | effFlagsProgramChunks);
    fake.setUniqueId(0x52555631);
    fake.setVersion(1105);
    fake.setNumPrograms(2);
    Bytes chunk(1000);
    // Neighbouring bytes differ and the values wrap at 256, for example 37 * 7 = 259 gives 3. A
    // shifted or shortened copy would not compare equal.
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = (unsigned char) (i * 7);
    fake.setChunk(chunk);
    auto instance = create(fake);

    juce::MemoryBlock state;
    instance->getStateInformation(state);
    // The bank header takes 160 bytes: 28 for the fixed fields, 128 reserved and 4 for the chunk
    // size. With the 1000 bytes of the chunk that makes 1160.
    ASSERT_EQ(state.getSize(), 1160u);
    EXPECT_EQ(textAt(state, 0), "CcnK");
    EXPECT_EQ(intAt(state, 4), 0);
    EXPECT_EQ(textAt(state, 8), "FBCh");
    EXPECT_EQ(intAt(state, 12), 1);
    EXPECT_EQ(intAt(state, 16), 0x52555631);
    EXPECT_EQ(intAt(state, 20), 1105);
    EXPECT_EQ(intAt(state, 24), 2);
    for (std::size_t i = 28; i < 156; ++i)
        ASSERT_EQ(static_cast<const char*>(state.getData())[i], 0) << i;
    EXPECT_EQ(intAt(state, 156), 1000);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(state.getData()) + 160, chunk.data(), 1000), 0);

    fake.clearCalls();
    instance->setStateInformation(state.getData(), (int) state.getSize());
    const auto setChunks = fake.callsOf(effSetChunk);
    ASSERT_EQ(setChunks.size(), 1u);
    // Index 0 tells the effect that the chunk is a whole bank. The single program further down
    // arrives with index 1.
    EXPECT_EQ(setChunks[0].index, 0);
    EXPECT_EQ(setChunks[0].data, chunk);

    juce::MemoryBlock program;
    instance->getCurrentProgramStateInformation(program);
    // A program header is shorter, with a 28-byte name in place of the reserved block: 28 + 28 + 4
    // = 60, so the chunk size sits at 56 and the total is 1060.
    ASSERT_EQ(program.getSize(), 1060u);
    EXPECT_EQ(textAt(program, 8), "FPCh");
    EXPECT_EQ(intAt(program, 56), 1000);
    fake.clearCalls();
    instance->setCurrentProgramStateInformation(program.getData(), (int) program.getSize());
    ASSERT_EQ(fake.callsOf(effSetChunk).size(), 1u);
    EXPECT_EQ(fake.callsOf(effSetChunk)[0].index, 1);
}

TEST_F(HostedState, SavesAndRestoresParameterRecordsWithoutChunks)
{
    fake.setNumParams(3);
    fake.setNumPrograms(2);
    auto instance = create(fake);
    // Set after creation, so the save must read the current values from the effect.
    fake.setParameterValue(0, 0.25f);
    fake.setParameterValue(2, 0.75f);

    juce::MemoryBlock program;
    instance->getCurrentProgramStateInformation(program);
    // The header with the name is 56 bytes and each value takes 4, which gives 68 for three
    // parameters.
    ASSERT_EQ(program.getSize(), 56u + 4u * 3u);
    EXPECT_EQ(textAt(program, 8), "FxCk");
    EXPECT_EQ(intAt(program, 24), 3);

    juce::MemoryBlock bank;
    instance->getStateInformation(bank);
    // The bank header is 156 bytes here, as it has no chunk size, and two program records of 68
    // follow: 292 in all. The second record starts at 224, so its kind is at 232.
    ASSERT_EQ(bank.getSize(), 156u + 2u * 68u);
    EXPECT_EQ(textAt(bank, 8), "FxBk");
    EXPECT_EQ(intAt(bank, 24), 2);
    EXPECT_EQ(textAt(bank, 156 + 68 + 8), "FxCk");

    // Both values are cleared first, so the checks below can succeed only if the load brings them
    // back.
    fake.setParameterValue(0, 0.0f);
    fake.setParameterValue(2, 0.0f);
    fake.clearCalls();
    EXPECT_TRUE(instance->loadFxData(bank.getData(), bank.getSize()));
    EXPECT_EQ(fake.parameterValue(0), 0.25f);
    EXPECT_EQ(fake.parameterValue(2), 0.75f);
    EXPECT_EQ(fake.callsOf(effSetProgram).back().value, 0); // the remembered program last

    // Repeats the check for the single program record, which must restore the value without a bank
    // around it.
    fake.setParameterValue(2, 0.0f);
    EXPECT_TRUE(instance->loadFxData(program.getData(), program.getSize()));
    EXPECT_EQ(fake.parameterValue(2), 0.75f);
}

TEST_F(HostedState, AcceptsEitherByteOrderOfTheMagics)
{
    fake.setNumParams(1);
    auto instance = create(fake);
    for (const bool reversed : {false, true}) {
        // Cleared in each pass. Otherwise the value left by the first byte order would hide a
        // failed load of the second.
        fake.setParameterValue(0, 0.0f);
        // Only the two magics are turned round. The numbers stay in big-endian order in both
        // passes.
        const auto record = programRecord("Named", {0.5f}, reversed);
        EXPECT_TRUE(instance->loadFxData(record.data(), record.size())) << reversed;
        EXPECT_EQ(fake.parameterValue(0), 0.5f) << reversed;
    }
}

TEST_F(HostedState, RejectsRecordsItCannotRead)
{
    fake.setFlags(effFlagsCanReplacing | effFlagsProgramChunks);
    fake.setNumParams(1);
    auto instance = create(fake);

    auto newer = programRecord("x", {0.5f});
    // Byte 15 is the lowest byte of the version field at 12 to 15, so the version turns from 1
    // into 2.
    newer[15] = 2;
    const auto full = programRecord("x", {0.5f});
    // One byte short of the 28 bytes of fixed fields. The loader must check the length before it
    // reads the count at offset 24.
    const auto shortRecord = Bytes(full.begin(), full.begin() + 27);
    auto unknown = programRecord("x", {0.5f});
    // Offset 8 holds the kind of the record. The leading magic stays valid, so the refusal comes
    // from the unknown kind.
    std::memcpy(unknown.data() + 8, "Blah", 4);
    RecordWriter oversized;
    // Claims 11 bytes of chunk while 10 follow the 160-byte header: the smallest possible excess.
    oversized.text("CcnK").int32(0).text("FBCh").int32(1).int32(0).int32(0).int32(1).zeros(128).int32(11).zeros(10);

    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {{"version 2", newer}, {"27 bytes", shortRecord}, {"unknown magic", unknown},
                          {"chunk larger than the data", oversized.bytes}};

    fake.clearCalls();
    for (const auto& c : cases)
        EXPECT_FALSE(instance->loadFxData(c.data.data(), c.data.size())) << c.what;
    EXPECT_EQ(fake.count(effSetChunk), 0u);
    EXPECT_TRUE(fake.parameterSets().empty());

    RecordWriter noPrograms;
    // A program count of -1 is read as a bank with nothing in it. The load reports success, and
    // the effect receives no call at all.
    noPrograms.text("CcnK").int32(0).text("FxBk").int32(1).int32(0).int32(0).int32(-1);
    EXPECT_TRUE(instance->loadFxData(noPrograms.bytes.data(), noPrograms.bytes.size()));
    EXPECT_TRUE(fake.calls().empty());
}

// Crafted records, each in a buffer of exactly its size, so reads past it show under AddressSanitizer.
TEST_F(HostedState, CraftedRecordsAreRejectedWithoutReadingPastTheDataSanitized)
{
    fake.setFlags(effFlagsCanReplacing | effFlagsProgramChunks);
    fake.setNumParams(2);
    fake.setNumPrograms(2);
    auto instance = create(fake);

    // Builds the 28 bytes of fixed fields. Each case then appends just as much as it needs, so its
    // length is 28 plus the zeros.
    const auto head = [](const char* magic, std::int32_t count) {
        RecordWriter w;
        w.text("CcnK").int32(0).text(magic).int32(1).int32(0).int32(0).int32(count);
        return w;
    };

    // 28 + 72 = 100 bytes, which ends inside the reserved block. The chunk size at offset 156 lies
    // beyond the data and must not be read.
    auto bankChunk100 = head("FBCh", 1).zeros(72);
    // 28 + 22 = 50 bytes, so the record ends inside the name, before the chunk size at offset 56.
    auto programChunk50 = head("FPCh", 1).zeros(22);
    // 28 + 122 = 150 bytes, six short of the bank header, so not even the first program record has
    // a start.
    auto bank150 = head("FxBk", 2).zeros(122);
    // Adding the 160-byte header to this size exceeds the largest signed 32-bit number. A length
    // check that adds in that type would overflow, so this case guards the way the comparison is
    // made.
    auto hugeChunk = head("FBCh", 1).zeros(128).int32(0x7FFFFFF0).zeros(4);
    // The name is complete but the count is -5, which would turn into a huge number if it were
    // converted to unsigned unchecked.
    auto negativeParams = head("FxCk", -5).zeros(28);
    auto negativeBankParams = head("FxBk", 2).zeros(128);
    negativeBankParams.bytes.insert(negativeBankParams.bytes.end(), 28, 0);
    {
        const auto record = programRecord("p", {0.1f});
        std::memcpy(negativeBankParams.bytes.data() + 156, record.data(), 24);
        negativeBankParams.int32(-1).zeros(28);
    }
    // A second program record claiming more parameters than its slot holds.
    auto liar = head("FxBk", 2).zeros(128);
    const auto first = programRecord("a", {0.1f});
    auto second = programRecord("b", {0.2f});
    // Byte 27 is the lowest byte of the parameter count. The record now claims 100 values, or 456
    // bytes, but has one value and 60 bytes. It is the last record in the bank, so believing it
    // would mean reading past the end.
    second[27] = 100;
    liar.bytes.insert(liar.bytes.end(), first.begin(), first.end());
    liar.bytes.insert(liar.bytes.end(), second.begin(), second.end());

    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {{"FBCh of 100 bytes", bankChunk100.bytes},
                          {"FPCh of 50 bytes", programChunk50.bytes},
                          {"FxBk of 150 bytes", bank150.bytes},
                          {"chunkSize 0x7FFFFFF0", hugeChunk.bytes},
                          {"negative numParams", negativeParams.bytes},
                          {"negative numParams in a bank", negativeBankParams.bytes},
                          {"program record larger than its slot", liar.bytes}};

    fake.setCurrentProgram(0);
    for (const auto& c : cases) {
        // A vector may own more memory than its size, which could hide a read just past the end.
        // This array has no such spare room.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.data.size()]);
        std::memcpy(exact.get(), c.data.data(), c.data.size());
        EXPECT_FALSE(instance->loadFxData(exact.get(), c.data.size())) << c.what;
    }
    EXPECT_EQ(fake.count(effSetChunk), 0u);
}

// What a plug-in wrapper hands over when the trailer it appends behind a record is
// damaged: the record's bytes with a size that is not the record's length (larger than
// the record too). Each buffer holds exactly the record, so a read past it shows under
// AddressSanitizer. Every such size is refused with one alert and nothing reaches the effect.
TEST_F(HostedState, SizesThatDisagreeWithTheRecordAreRefusedUnreadWithOneAlertSanitized)
{
    fake.setFlags(effFlagsCanReplacing | effFlagsProgramChunks);
    fake.setNumParams(2);
    fake.setNumPrograms(1);
    // A real chunk is needed, because the two chunk records below are saved by the instance
    // itself.
    fake.setChunk(Bytes(100, 7));
    auto instance = create(fake);
    const auto bytesOf = [](const juce::MemoryBlock& block) {
        const auto* data = static_cast<const unsigned char*>(block.getData());
        return Bytes(data, data + block.getSize());
    };
    juce::MemoryBlock bankChunk, programChunk;
    instance->getStateInformation(bankChunk);
    instance->getCurrentProgramStateInformation(programChunk);
    // Built by hand, since an instance whose effect has the chunk flag does not write this form.
    // It must still be able to read it.
    RecordWriter bank;
    bank.text("CcnK").int32(0).text("FxBk").int32(1).int32(0).int32(0).int32(1).zeros(128);
    // Two values, to match the parameter count of the effect, so that nothing but the size is
    // wrong when this record is refused.
    const auto program = programRecord("p", {0.25f, 0.5f});
    bank.bytes.insert(bank.bytes.end(), program.begin(), program.end());

    struct Case {
        const char* what;
        Bytes record;
    };
    const Case cases[] = {{"FBCh", bytesOf(bankChunk)}, {"FPCh", bytesOf(programChunk)}, {"FxBk", bank.bytes},
                          {"FxCk", program}};
    ScopedAlertSink alerts;
    for (const auto& c : cases) {
        const auto length = (int) c.record.size();
        // For the bank chunk record of 260 bytes these are 259, 261, 4356 and the largest int. The
        // last three are larger than the buffer, so the size given cannot be used as a limit for
        // reading.
        for (const int size : {length - 1, length + 1, length + 4096, std::numeric_limits<int>::max()}) {
            std::unique_ptr<unsigned char[]> exact(new unsigned char[c.record.size()]);
            std::memcpy(exact.get(), c.record.data(), c.record.size());
            fake.clearCalls();
            // Cleared for each size, so the count of one below means one alert per refused load
            // and not one for the whole loop.
            alerts->clear();
            instance->setStateInformation(exact.get(), size);
            EXPECT_EQ(fake.count(effSetChunk), 0u) << c.what << " handed " << size;
            EXPECT_TRUE(fake.parameterSets().empty()) << c.what << " handed " << size;
            ASSERT_EQ(alerts->count(), 1u) << c.what << " handed " << size;
            EXPECT_EQ(alerts->requests()[0].title, juce::MVCVSTPluginInstance::kStateRefusedTitle);
        }
        alerts->clear();
        // The counter-check: the same bytes with their true length raise no alert, so the refusals
        // above come from the size alone.
        instance->setStateInformation(c.record.data(), length);
        EXPECT_EQ(alerts->count(), 0u) << c.what << " at its own length";
    }
}

TEST_F(HostedState, AnAdoptedBypassIsTheHostsBypassRendersSilenceAndTravelsInTheBankRecord)
{
    fake.setFlags(effFlagsCanReplacing | effFlagsProgramChunks);
    fake.setChunk(Bytes(16, 1));
    auto instance = create(fake);
    ASSERT_EQ(instance->getBypassParameter(), nullptr); // the effect cannot bypass itself
    auto adopted = std::make_unique<juce::AudioParameterBool>(juce::ParameterID{"bypass"}, "Bypass", false);
    // The plain pointer is taken before the ownership moves to the instance, which keeps the
    // parameter alive for the rest of the test.
    auto* bypass = adopted.get();
    instance->adoptHostBypass(std::move(adopted));
    EXPECT_EQ(instance->getBypassParameter(), bypass);

    constexpr int kFrames = 64;
    instance->prepareToPlay(44100.0, kFrames);
    juce::AudioBuffer<float> buffer(2, kFrames);
    juce::MidiBuffer midi;
    // Counted after the prepare, so the checks below see only the blocks this test sends.
    const auto processesBefore = fake.processCalls().size();
    instance->processBlock(buffer, midi);
    EXPECT_EQ(fake.processCalls().size(), processesBefore + 1);

    bypass->setValueNotifyingHost(1.0f);
    // The input is filled with sound first. Silence afterwards then shows that the instance
    // cleared the buffer, and did not just leave it alone.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.5f, kFrames);
    instance->processBlock(buffer, midi);
    EXPECT_EQ(fake.processCalls().size(), processesBefore + 1); // the effect is not run
    EXPECT_EQ(buffer.getMagnitude(0, kFrames), 0.0f);

    juce::MemoryBlock state;
    instance->getStateInformation(state);
    const auto* bytes = static_cast<const char*>(state.getData());
    // The first of the 128 reserved bytes carries the bypass, and the others stay 0. The record
    // keeps its length and its chunk keeps its place.
    EXPECT_EQ(bytes[28], 1);
    for (std::size_t i = 29; i < 156; ++i)
        ASSERT_EQ(bytes[i], 0) << i;

    // Switched off before the load, so the record has to be what switches it on again.
    bypass->setValueNotifyingHost(0.0f);
    instance->setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_TRUE(bypass->get());
    // A record saved without the bypass (as every record before it) restores it off.
    static_cast<char*>(state.getData())[28] = 0;
    instance->setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_FALSE(bypass->get());
}

// A state load holds the effect's dispatcher; parameter reads and writes from
// another thread must not wait for it.
TEST_F(HostedState, ParametersWorkWhileTheDispatcherIsBusyConcurrency)
{
    fake.setFlags(effFlagsCanReplacing | effFlagsProgramChunks);
    fake.setNumParams(1);
    fake.setChunk(Bytes(16, 1));
    auto instance = create(fake);
    juce::MemoryBlock state;
    instance->getStateInformation(state);

    // Two signals fix the order: the effect reports that the load is under way, and the other
    // thread reports that its parameter work is done. Each may be set only once, so the load must
    // send a single chunk.
    std::promise<void> entered, parametersDone;
    auto enteredFuture = entered.get_future();
    auto doneFuture = parametersDone.get_future();
    // If parameter access did wait for the dispatcher, both threads would block each other. The
    // deadline turns that into a failed check instead of a test that hangs.
    constexpr auto kSafetyDeadline = std::chrono::seconds(30);
    std::atomic<bool> releasedByDeadline{false};

    fake.handle(effSetChunk, [&](const FakeVstEffect::Call&) -> VstIntPtr {
        entered.set_value();
        // Runs on the test thread inside the load and keeps the dispatcher busy until the other
        // thread has finished or the deadline passes.
        if (doneFuture.wait_for(kSafetyDeadline) != std::future_status::ready)
            releasedByDeadline = true;
        return 1;
    });

    auto* parameter = instance->getParameters()[0];
    std::thread host([&] {
        // Waiting here makes sure that the value is set and read while the load is in progress,
        // and not before it.
        enteredFuture.wait();
        parameter->setValue(0.75f);
        const auto read = parameter->getValue();
        EXPECT_EQ(read, 0.75f);
        parametersDone.set_value();
    });

    instance->setStateInformation(state.getData(), (int) state.getSize());
    host.join();
    // False means that the wait ended because the parameters got through, and not because the time
    // ran out.
    EXPECT_FALSE(releasedByDeadline.load());
}

} // namespace Felu::Test
