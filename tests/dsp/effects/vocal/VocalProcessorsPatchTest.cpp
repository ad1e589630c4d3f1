/*
 * Builds a new patch for each vocal processor name, inserts a one-part text at slot 0, and checks
 * that the slot then holds a module reporting that same type name.
 */
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace Ysk::Z5M;

TEST(VocalProcessorsPatch, ThePatchHostCreatesEachVocalProcessorByItsName)
{
    for (const char* name : { "VocalDoubler", "TalkBox", "Vocoder" }) {
        vqStreamInfo info;
        info.setSampleRate(44100.0f);
        info.blockSize = 128;
        Z5VoiceManager voices(256, 16);
        Z5StreamManager streams;
        streams.prepare(128, 2);
        Z5Patch patch(nullptr, &info, nullptr, &voices, &streams);
        const std::string text = std::string("<Z5Part Type=\"") + name + "\"/>";
        // The asserts come first because the name check below needs an occupied slot.
        ASSERT_TRUE(patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true)) << name;
        ASSERT_NE(patch.getPartModule(0), nullptr) << name;
        EXPECT_STREQ(patch.getPartTypeName(0), name);
    }
}
