/*
 * Drives the product engine through its VST record the way a host does and checks its display
 * texts, inquiry answers, data folder, parameter list and orderly end. A test creates the engine,
 * which reads the content while it is built, opens it where parameter values or the project are
 * needed, and sends opcodes through dispatch. Content and environment therefore have to be in
 * place before creation, and loops that build several engines close one before they set up the
 * next. An engine ends by effClose, sent by the owning pointer's deleter or by the test itself.
 */
#include "tests/shell/product/ProductFixture.h"

#include "engine/content/ParametersDefinition.h"
#include "engine/content/VorProject.h"
#include "ui/panel/editor/EngineEditor.h"
#include "ui/panel/frontend/FrontEndEditor.h"
#include "ui/toolkit/frame/CFrame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Felu::Test::ProductFixture;
using Felu::Test::TempDir;

// Deletes an engine object the way a host ends it: effClose through the record.
struct CloseThroughEffect {
    // effClose makes the engine destroy itself, so no delete follows and nothing may use the
    // object or its record afterwards.
    void operator()(AudioEffect* effect) const
    {
        if (effect != nullptr)
            ProductFixture::dispatch(effect->getAeffect(), effClose);
    }
};
using EnginePtr = std::unique_ptr<AudioEffect, CloseThroughEffect>;

class FeLuTest : public ProductFixture {
protected:
    // The new engine is built before reset() closes the one it replaces, so two would be alive for
    // a moment; loops call engine.reset() first to avoid that. The reference is good until the
    // next create() or reset.
    Vor::FeLu& create()
    {
        engine.reset(createEffectInstance(host.callback()));
        return *product();
    }
    Vor::FeLu& createAndOpen()
    {
        create();
        openAsTheShellDoes(effect());
        return *product();
    }
    AEffect* effect() const { return engine->getAeffect(); }
    Vor::FeLu* product() const { return productOf(effect()); }
    // Takes the host's route through the dispatcher into a zeroed buffer, so an answer that writes
    // nothing reads as an empty text.
    std::string displayOf(VstInt32 index)
    {
        char text[kVstParameterTextCapacity] = {};
        dispatch(effect(), effGetParamDisplay, index, 0, text);
        return text;
    }
    std::string engineDisplayOf(VstInt32 index)
    {
        char text[kVstParameterTextCapacity] = {};
        // The qualified name switches off virtual dispatch and reaches the base engine's text even
        // where FeLu overrides the method.
        product()->EngineVst::getParameterDisplay(index, text);
        return text;
    }

    // A member of the derived fixture, so it is closed before the base's host and content folder
    // go away.
    EnginePtr engine;
};

// ---------------------------------------------------------------------------
// Display texts

TEST_F(FeLuTest, ShowsTheProductsTextsForSwitchAndThreeWayParameters)
{
    struct Case {
        VstInt32 index;
        float value;
        const char* text;
    };
    // The cases sit on both sides of the switching points. A switch is ON from 0.5 itself, while
    // the three-way limits belong to the lower text: 0.25 is still Smooth and 0.2501 is Crunch,
    // 0.75 is still Crunch and 0.7501 is Sizzle.
    const Case cases[] = {
        { 1, 0.5f, "ON" },       { 1, 0.4999f, "OFF" },   { 20, 0.5f, "ON" },      { 20, 0.4999f, "OFF" },
        { 22, 0.5f, "ON" },      { 22, 0.4999f, "OFF" },  { 24, 0.5f, "ON" },      { 24, 0.4999f, "OFF" },
        { 26, 0.5f, "ON" },      { 26, 0.4999f, "OFF" },  { 26, 1.0f, "ON" },      { 26, 0.0f, "OFF" },
        { 19, 0.25f, "Smooth" }, { 19, 0.2501f, "Crunch" }, { 19, 0.75f, "Crunch" }, { 19, 0.7501f, "Sizzle" },
        { 19, 1.0f, "Sizzle" },  { 19, 0.0f, "Smooth" },  { 28, 0.0f, "Room" },    { 28, 0.5f, "Plate" },
        { 28, 1.0f, "Hall" },
    };
    auto& felu = createAndOpen();
    ASSERT_GE(felu.getNumParameterValues(), static_cast<std::size_t>(kNumParameters));
    for (const Case& c : cases) {
        felu.setParameter(c.index, c.value);
        // Checked before the text, so that a mismatch below points to the choice of text and not
        // to a value lost on the way.
        ASSERT_EQ(felu.getParameter(c.index), c.value) << "the value reaches the engine's cache";
        EXPECT_EQ(displayOf(c.index), c.text) << c.index << " at " << c.value;
        char direct[kVstParameterTextCapacity] = {};
        felu.getParameterDisplay(c.index, direct);
        EXPECT_STREQ(direct, c.text) << c.index << " at " << c.value;
    }
}

// Suites named "Sanitized" also run under AddressSanitizer: a read past a text table shows there.
class FeLuSanitized : public FeLuTest {};

TEST_F(FeLuSanitized, HoldsThreeWayTextsToTheirTablesForValuesOutsideZeroToOne)
{
    struct Case {
        VstInt32 index;
        float value;
        const char* text;
    };
    // Values below the range take the first text, those above it the last, and NaN counts as the
    // first. The value is not read back here, because NaN is unequal to itself and the comparison
    // would fail even for a stored one.
    const Case cases[] = {
        { 19, 1.5f, "Sizzle" },  { 19, -1.0f, "Smooth" }, { 28, 1.5f, "Hall" },
        { 28, -1.0f, "Room" },   { 28, 1000.0f, "Hall" }, { 28, -1000.0f, "Room" },
        { 19, std::numeric_limits<float>::quiet_NaN(), "Smooth" },
    };
    auto& felu = createAndOpen();
    for (const Case& c : cases) {
        felu.setParameter(c.index, c.value);
        EXPECT_EQ(displayOf(c.index), c.text) << c.index << " at " << c.value;
    }
}

TEST_F(FeLuTest, LookupFunctionsAnswerTheSameThreeWayTexts)
{
    auto& felu = createAndOpen();
    const float values[] = { -1.0f, 0.0f, 0.25f, 0.2501f, 0.75f, 0.7501f, 1.0f, 1.5f };
    const std::array<const char*, 3> drive = { "Smooth", "Crunch", "Sizzle" };
    const std::array<const char*, 3> reverb = { "Room", "Plate", "Hall" };
    for (float value : values) {
        // Parameter 5 is neither 19 nor 28, so the answer depends on the value stored at the given
        // index and on the function called, not on which index it is.
        felu.setParameter(5, value);
        const int k = Vor::FeLu::threeWayPosition(value);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 2);
        EXPECT_STREQ(felu.getDriveText(5), drive[static_cast<std::size_t>(k)]) << value;
        EXPECT_STREQ(felu.getReverbText(5), reverb[static_cast<std::size_t>(k)]) << value;
    }
    // Converting NaN or an infinity to int is undefined in C++, so these answers have to be
    // settled before any cast.
    EXPECT_EQ(Vor::FeLu::threeWayPosition(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(Vor::FeLu::threeWayPosition(std::numeric_limits<float>::infinity()), 2);
    EXPECT_EQ(Vor::FeLu::threeWayPosition(-std::numeric_limits<float>::infinity()), 0);
}

TEST_F(FeLuTest, LeavesOtherParametersToTheEngine)
{
    auto& felu = createAndOpen();
    // Neighbours of the product's own indices 1, 19, 20, 22, 24, 26 and 28, and -1, which is no
    // parameter. A switch turns ON at 0.5, so an index wrongly taken for one would show it.
    for (VstInt32 index : { 0, 2, 18, 21, 27, 29, 30, -1 }) {
        felu.setParameter(index, 0.5f);
        EXPECT_EQ(displayOf(index), engineDisplayOf(index)) << index;
        EXPECT_NE(displayOf(index), "ON") << index;
    }
}

// ---------------------------------------------------------------------------
// Inquiry answers

TEST_F(FeLuTest, AnswersTheHostsInquiriesFromTheDescriptionAndTheParameterList)
{
    struct Case {
        const char* description;
        VstInt32 programs;
        VstIntPtr midiOutputs;
        float sampleRate;
        VstIntPtr tail;
        const char* name;
        const char* vendor;
        const char* product;
        VstIntPtr version;
        char chunkStart;
    };
    // The tail is given in samples at 44100 Hz and scaled to the host's rate: 44100 becomes 48000
    // at 48 kHz and 22050 at 22.05 kHz, and 1000 becomes 1000 * 48000 / 44100 = 1088.4, answered
    // as 1088. A chunk starts with `x`, a zlib header byte, when compression is on and with `{`
    // when it is plain.
    const Case cases[] = {
        { R"({"numPrograms":4,"hasMidiOut":true,"tailSize":44100,"useCompression":true})", 4, 16, 48000.0f, 48000,
          "FELU Viruz", "kelvarnaudio", "FELU Viruz Product", 1207, 'x' },
        { R"({"numPrograms":1,"hasMidiOut":false,"tailSize":44100})", 1, 0, 22050.0f, 22050, "FELU Viruz",
          "kelvarnaudio", "FELU Viruz Product", 1207, '{' },
        { R"({"tailSize":1000,"name":"Other","vendorName":"V","productName":"P","vendorVersion":3,)"
          R"("useCompression":false,"hasMidiOut":true})",
          1, 16, 48000.0f, 1088, "Other", "V", "P", 3, '{' },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        writeContent("pluginDescription.json", kBaseDescription);
        // Laid over the base description: members given here win, as the name, vendor and version
        // do in the third case.
        writeContent("pluginDescription.json.mac", c.description);
        createAndOpen();
        EXPECT_EQ(effect()->numParams, kNumParameters);
        EXPECT_EQ(effect()->numPrograms, c.programs);
        for (VstInt32 index : { 0, 7, kNumParameters - 1 }) {
            // Filled beforehand, so an empty label proves that the engine wrote a terminator.
            char label[kVstParameterTextCapacity] = "junk";
            dispatch(effect(), effGetParamLabel, index, 0, label);
            EXPECT_STREQ(label, "");
            char name[kVstParameterTextCapacity] = {};
            dispatch(effect(), effGetParamName, index, 0, name);
            EXPECT_EQ(std::string(name), parameterName(index));
        }
        EXPECT_EQ(dispatch(effect(), effGetNumMidiInputChannels), 16);
        EXPECT_EQ(dispatch(effect(), effGetNumMidiOutputChannels), c.midiOutputs);
        dispatch(effect(), effSetSampleRate, 0, 0, nullptr, c.sampleRate);
        EXPECT_EQ(dispatch(effect(), effGetTailSize), c.tail);
        char text[kVstNameTextCapacity] = {};
        EXPECT_EQ(dispatch(effect(), effGetEffectName, 0, 0, text), 1);
        EXPECT_STREQ(text, c.name);
        EXPECT_EQ(dispatch(effect(), effGetVendorString, 0, 0, text), 1);
        EXPECT_STREQ(text, c.vendor);
        EXPECT_EQ(dispatch(effect(), effGetProductString, 0, 0, text), 1);
        EXPECT_STREQ(text, c.product);
        EXPECT_EQ(dispatch(effect(), effGetVendorVersion), c.version);
        // The engine points `chunk` at memory of its own, so nothing is freed here and the first
        // byte is read before the engine is closed.
        void* chunk = nullptr;
        const VstIntPtr size = dispatch(effect(), effGetChunk, 0, 0, &chunk);
        ASSERT_GT(size, 0);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(static_cast<const char*>(chunk)[0], c.chunkStart);
        engine.reset();
    }
}

// ---------------------------------------------------------------------------
// Bounded text answers

// A buffer with guard bytes after the part the caller hands out.
template <std::size_t Capacity>
struct GuardedBuffer {
    static constexpr std::size_t kGuard = 64;
    // Not zero, so a terminator written just past the capacity shows up as a changed guard byte.
    static constexpr char kFill = '\x5A';
    GuardedBuffer() { bytes.fill(kFill); }
    char* data() { return bytes.data(); }
    bool guardIntact() const
    {
        return std::all_of(bytes.begin() + Capacity, bytes.end(), [](char b) { return b == kFill; });
    }
    std::array<char, Capacity + kGuard> bytes;
};

// "ab" followed by two-byte characters, `size` bytes in all.
std::string longUtf8Text(std::size_t size)
{
    // The two single bytes put the later characters on even offsets. The loop adds two bytes at a
    // time, so an even size is met exactly and an odd one exceeded by one.
    std::string text = "ab";
    while (text.size() < size)
        text += "\xC3\xA9";
    return text;
}

void expectBoundaryCut(const char* written, const std::string& full, std::size_t capacity)
{
    const std::size_t length = std::strlen(written);
    EXPECT_LE(length, capacity - 1);
    // With a capacity of 64 there is room for 63 bytes of text, but the character at offset 62
    // needs two, so the cut falls back to 62, which is capacity - 2.
    EXPECT_GE(length, capacity - 2) << "cut no further back than the character boundary";
    EXPECT_EQ(std::string(written), full.substr(0, length));
    // UTF-8 continuation bytes have the top bits 10: 0xA9 & 0xC0 is 0x80, while the lead byte 0xC3
    // gives 0xC0. `full` must be longer than the written text, or this would look at its end
    // instead of a character.
    EXPECT_NE(static_cast<unsigned char>(full[length]) & 0xC0u, 0x80u) << "the next byte starts a character";
}

TEST_F(FeLuSanitized, CutsLongTextsToTheHostsBuffersAtCharacterBoundaries)
{
    const std::string longName = longUtf8Text(600);
    ASSERT_EQ(longName.size(), 600u);
    writeContent("parameters.json", R"({"p":[{"id":"a","n":")" + longName + R"("},{"id":"b","n":"B"}]})");
    writeContent("pluginDescription.json",
                 R"({"name":")" + longName + R"(","vendorName":")" + longName + R"(","productName":")" + longName
                     + R"(","numOutputs":2,"isSynth":true})");
    create();

    GuardedBuffer<kVstParameterTextCapacity> name;
    dispatch(effect(), effGetParamName, 0, 0, name.data());
    EXPECT_TRUE(name.guardIntact());
    expectBoundaryCut(name.data(), longName, kVstParameterTextCapacity);

    for (VstInt32 opcode : { effGetEffectName, effGetVendorString, effGetProductString }) {
        GuardedBuffer<kVstNameTextCapacity> text;
        EXPECT_EQ(dispatch(effect(), opcode, 0, 0, text.data()), 1);
        EXPECT_TRUE(text.guardIntact()) << opcode;
        expectBoundaryCut(text.data(), longName, kVstNameTextCapacity);
    }
}

// ---------------------------------------------------------------------------
// Data folder and content

TEST_F(FeLuTest, TakesItsDataFolderFromTheOverrideAndReadsTheContentInIt)
{
    auto& felu = create();
    EXPECT_EQ(felu.getDataFolder(), dataFolder.string() + "/");
    EXPECT_EQ(felu.getDataFilePath(), dataFolder.string() + "/data.mvcz");
    EXPECT_EQ(felu.getDescription()->dataFolder, dataFolder.string());
    EXPECT_EQ(felu.getDescription()->getName(), "FELU Viruz");
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(FeLuTest, FollowsXdgDataHomeAndTheHomeFolderWithoutTheOverride)
{
    TempDir xdg;
    TempDir home;
    struct Case {
        std::optional<std::string> xdgValue;
        std::string expectedFolder;
    };
    const Case cases[] = {
        { xdg.str(), xdg.str() + "/kelvarnaudio/FELU Viruz" },
        { std::nullopt, home.str() + "/.local/share/kelvarnaudio/FELU Viruz" },
    };
    // The fixture's override would win over both variables, so it is unset for this test. HOME
    // stays set in the first case too, which shows that XDG_DATA_HOME goes before it.
    Felu::Test::ScopedEnv noOverride(Vudarar::DataFolder::kOverrideVariable, std::nullopt);
    Felu::Test::ScopedEnv homeFolder("HOME", home.str());
    for (const Case& c : cases) {
        Felu::Test::ScopedEnv xdgFolder("XDG_DATA_HOME", c.xdgValue);
        auto& felu = create();
        EXPECT_EQ(felu.getDataFolder(), c.expectedFolder + "/");
        EXPECT_EQ(felu.getDataFilePath(), c.expectedFolder + "/data.mvcz");
        engine.reset();
    }
}

TEST_F(FeLuTest, WrapperAddsOneSeparatorToItsFolder)
{
    for (const std::string& folder : { dataFolder.string(), dataFolder.string() + "/" }) {
        Vor::EngineVstWrapper wrapper(host.callback(), folder, "data.mvcz");
        EXPECT_EQ(wrapper.getDataFolder(), dataFolder.string() + "/") << folder;
        EXPECT_EQ(wrapper.getDataFilePath(), dataFolder.string() + "/data.mvcz") << folder;
        EXPECT_EQ(wrapper.getAeffect()->numParams, kNumParameters) << folder;
    }
}

TEST_F(FeLuTest, IsBuiltWithOneAlertFromTheParameterListWhenItCannotBeRead)
{
    const std::string path = contentPath();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string message;
        int numParams;
    };
    const Case cases[] = {
        { "nothing at the data path", [&] { std::filesystem::remove_all(path); }, "File " + path + " is missing", 0 },
        { "no file system opens",
          [&] {
              std::filesystem::remove_all(path);
              ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
          },
          path + ": empty or missing", 0 },
        { "no parameters.json", [&] { std::filesystem::remove(path + "/parameters.json"); },
          "parameters.json in " + path + ": empty or missing", 0 },
        { "an empty parameters.json", [&] { writeContent("parameters.json", ""); },
          "parameters.json in " + path + ": empty or missing", 0 },
        { "a syntax error", [&] { writeContent("parameters.json", "{\"p\":[{\"n\":\"A\"},"); }, "", 0 },
        { "a root of the wrong type", [&] { writeContent("parameters.json", "17"); }, "", 0 },
        { "a list member of the wrong type", [&] { writeContent("parameters.json", "{\"p\":{}}"); }, "", 0 },
        { "members of the wrong type",
          [&] { writeContent("parameters.json", R"({"p":[{"n":5},{"fl":"x"},{"n":"C"}]})"); }, "", 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from whole content again, since the case before may have left a FIFO or a broken
        // file; prepare() then spoils one thing.
        std::filesystem::remove_all(path);
        writeContent("pluginDescription.json", kBaseDescription);
        writeContent("parameters.json", parametersJson(kNumParameters));
        c.prepare();
        // The description holder reads the same path and alerts on its own; what it
        // shows is taken out, the rest comes from the parameter list.
        alerts->clear();
        { MervicPluginDescription probe(path); }
        std::vector<std::string> fromDescription;
        for (const auto& request : alerts->requests())
            fromDescription.push_back(request.message);
        alerts->clear();
        create();
        EXPECT_EQ(effect()->numParams, c.numParams);
        EXPECT_EQ(effect()->magic, kEffectMagic);
        std::vector<std::string> fromParameters;
        for (const auto& request : alerts->requests()) {
            EXPECT_EQ(request.title, "Mervic Engine");
            // One message from the probe cancels one equal alert, not all of them. If the probe
            // gave one "is missing" message and creation gives two, one is left over and belongs
            // to the parameter list.
            const auto same = std::find(fromDescription.begin(), fromDescription.end(), request.message);
            if (same != fromDescription.end())
                fromDescription.erase(same);
            else
                fromParameters.push_back(request.message);
        }
        // Members of the wrong type are no reading failure: the three elements keep their places,
        // the first with an empty name, and the parameter list raises no alert.
        if (c.numParams != 0) {
            EXPECT_TRUE(fromParameters.empty());
            EXPECT_EQ(product()->getParametersDescription()->getParameterName(2), "C");
            EXPECT_EQ(product()->getParametersDescription()->getParameterName(0), "");
        } else if (!c.message.empty()) {
            EXPECT_EQ(fromParameters, std::vector<std::string>({ c.message }));
        } else {
            ASSERT_EQ(fromParameters.size(), 1u);
            EXPECT_EQ(fromParameters[0].rfind("parameters.json in " + path + ": ", 0), 0u) << fromParameters[0];
            EXPECT_GT(fromParameters[0].size(), ("parameters.json in " + path + ": ").size());
        }
        engine.reset();
    }
}

// Compares two readings of one list, the engine's own table and the project's definitions, by
// count, order and name. Callers pass an opened engine, as the project has to be there.
void expectSameParametersAsTheDefinitions(Vor::FeLu& felu)
{
    ASSERT_NE(felu.getProject(), nullptr);
    const auto& definitions = felu.getProject()->getParametersDefinition();
    const auto* parameters = felu.getParametersDescription();
    ASSERT_EQ(parameters->getNumParameters(), definitions.getNumParameters());
    EXPECT_EQ(felu.getAeffect()->numParams, definitions.getNumParameters());
    for (int i = 0; i < definitions.getNumParameters(); ++i)
        EXPECT_EQ(parameters->getParameterName(i), definitions.getParameterName(i)) << i;
}

TEST_F(FeLuTest, ReportsTheSameParametersAsTheProjectsDefinitions)
{
    // The last list is a bare root array whose third element has no `n`, so both readers must also
    // agree on the name of an unnamed parameter.
    const std::vector<std::string> lists = {
        parametersJson(kNumParameters),
        parametersJson(1),
        R"([{"id":"a","n":"Alpha","cba":false},{"id":"b","n":"Beta","fl":31},{"id":"c"}])",
    };
    for (const std::string& list : lists) {
        SCOPED_TRACE(list);
        writeContent("parameters.json", list);
        expectSameParametersAsTheDefinitions(createAndOpen());
        engine.reset();
    }
}

TEST_F(FeLuTest, ReportsTheFactoryContentsParametersLikeTheProjectsDefinitions)
{
    std::filesystem::remove_all(dataFolder);
    std::filesystem::copy(FELU_FACTORY_CONTENT_DIR, dataFolder, std::filesystem::copy_options::recursive);
    auto& felu = createAndOpen();
    // Two empty tables would agree as well, so the comparison needs at least one parameter.
    EXPECT_GT(effect()->numParams, 0);
    expectSameParametersAsTheDefinitions(felu);
    // The holders read the factory content without a word.
    for (const auto& request : alerts->requests())
        EXPECT_NE(request.title, "Mervic Engine") << request.message;
}

// ---------------------------------------------------------------------------
// Construction and destruction

TEST_F(FeLuTest, CarriesTheEditorAndEndsWholeOnEffClose)
{
    ASSERT_EQ(Vor::ProductLifecycle::liveEngines(), 0);
    // A raw pointer, not the fixture's `engine`: this test sends effClose itself, and the deleter
    // would send it a second time.
    AudioEffect* created = createEffectInstance(host.callback());
    AEffect* record = created->getAeffect();
    EXPECT_EQ(record->magic, kEffectMagic);
    EXPECT_EQ(record->object, static_cast<void*>(created));
    EXPECT_NE(record->flags & effFlagsHasEditor, 0);
    EXPECT_NE(dynamic_cast<Vor::EngineEditor*>(created->getEditor()), nullptr);
    EXPECT_EQ(Vor::ProductLifecycle::liveEngines(), 1);

    openAsTheShellDoes(record);
    // Drops what was recorded up to here, so the list holds only the stages of the close: the
    // editor first, then the parameter list's holder, then the description's.
    stages.clear();
    EXPECT_EQ(dispatch(record, effClose), 1);
    EXPECT_EQ(Vor::ProductLifecycle::liveEngines(), 0);
    EXPECT_EQ(stages, std::vector<std::string>({ Vor::ProductLifecycle::kEditor, Vor::ProductLifecycle::kParametersHolder,
                                                 Vor::ProductLifecycle::kDescriptionHolder }));
}

TEST_F(FeLuTest, OpensItsEditorWithTheScriptedFrontEndAndNoSettingsButtonOutsideItsOwnHost)
{
    AudioEffect* created = createEffectInstance(host.callback());
    AEffect* record = created->getAeffect();
    openAsTheShellDoes(record);
    auto* editor = dynamic_cast<Vor::EngineEditor*>(created->getEditor());
    ASSERT_NE(editor, nullptr);

    EXPECT_EQ(dispatch(record, effEditOpen), 1);
    VSTGUI::CFrame* frame = editor->getFrame();
    ASSERT_NE(frame, nullptr);
    Vudarar::FrontEndEditor* frontEnd = nullptr;
    for (std::size_t i = 0; i < frame->getNbViews() && frontEnd == nullptr; ++i)
        frontEnd = dynamic_cast<Vudarar::FrontEndEditor*>(frame->getView(i));
    ASSERT_NE(frontEnd, nullptr);
    EXPECT_NE(frontEnd->getPluginUI(), nullptr);
    EXPECT_EQ(frontEnd->getSettingsButton(), nullptr) << "only the product's own host shows it";

    // Closes the editor before the engine; `frame` and `frontEnd` must not be used from here on.
    dispatch(record, effEditClose);
    EXPECT_EQ(dispatch(record, effClose), 1);
}

} // namespace
