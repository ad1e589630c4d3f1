/*
 * Pins the numbers and memory layouts of the VST 2 interface header, which hosts and plug-ins
 * built separately must agree on at the binary level. Constants go through VST_PIN into tables of
 * name, actual and expected value, which expectPinned compares row by row. Record sizes and field
 * offsets have a table of their own, and the packing of four-character codes is also checked at
 * compile time. The expected values are written out as literals, so a change in the header can't
 * alter both sides of a comparison.
 */
#include "framework/platform/Vst2Interface.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// One row of a table: the constant's spelling for the failure message, its value in the header and
// the value it must have.
struct Pin {
    const char* name;
    long long actual;
    long long expected;
};

// The # operator takes the argument's spelling before any macro expansion, so a failure names the
// constant even if the header defines it as a macro. Casting to long long lets constants of
// different enum and integer types share one table and keeps negative values such as
// kSpeakerArrEmpty, -1, intact.
#define VST_PIN(name, expected) Pin { #name, static_cast<long long>(name), static_cast<long long>(expected) }

// Takes a half-open range, so tables of any length can share it. EXPECT_EQ doesn't stop at a
// mismatch, and one run therefore reports each wrong constant by name.
void expectPinned(const Pin* begin, const Pin* end)
{
    for (const Pin* p = begin; p != end; ++p)
        EXPECT_EQ(p->actual, p->expected) << p->name;
}

} // namespace

TEST(Vst2Interface, EffectOpcodesHaveTheirInterfaceNumbers)
{
    // The numbers have gaps: effGetParamName is 8 and effSetSampleRate is 10, effEditClose is 15
    // and effEditIdle is 19. An enum that simply counted on would shift the entries after a gap,
    // and a host's call would then reach the wrong operation.
    const Pin pins[] = {
        VST_PIN(effOpen, 0),
        VST_PIN(effClose, 1),
        VST_PIN(effSetProgram, 2),
        VST_PIN(effGetProgram, 3),
        VST_PIN(effSetProgramName, 4),
        VST_PIN(effGetProgramName, 5),
        VST_PIN(effGetParamLabel, 6),
        VST_PIN(effGetParamDisplay, 7),
        VST_PIN(effGetParamName, 8),
        VST_PIN(effSetSampleRate, 10),
        VST_PIN(effSetBlockSize, 11),
        VST_PIN(effMainsChanged, 12),
        VST_PIN(effEditGetRect, 13),
        VST_PIN(effEditOpen, 14),
        VST_PIN(effEditClose, 15),
        VST_PIN(effEditIdle, 19),
        VST_PIN(effIdentify, 22),
        VST_PIN(effGetChunk, 23),
        VST_PIN(effSetChunk, 24),
        VST_PIN(effProcessEvents, 25),
        VST_PIN(effCanBeAutomated, 26),
        VST_PIN(effGetProgramNameIndexed, 29),
        VST_PIN(effConnectInput, 31),
        VST_PIN(effConnectOutput, 32),
        VST_PIN(effGetInputProperties, 33),
        VST_PIN(effGetOutputProperties, 34),
        VST_PIN(effGetPlugCategory, 35),
        VST_PIN(effSetSpeakerArrangement, 42),
        VST_PIN(effSetBypass, 44),
        VST_PIN(effGetEffectName, 45),
        VST_PIN(effGetVendorString, 47),
        VST_PIN(effGetProductString, 48),
        VST_PIN(effGetVendorVersion, 49),
        VST_PIN(effVendorSpecific, 50),
        VST_PIN(effCanDo, 51),
        VST_PIN(effGetTailSize, 52),
        VST_PIN(effIdle, 53),
        VST_PIN(effGetVstVersion, 58),
        VST_PIN(effEditKeyDown, 59),
        VST_PIN(effEditKeyUp, 60),
        VST_PIN(effSetEditKnobMode, 61),
        VST_PIN(effStartProcess, 71),
        VST_PIN(effStopProcess, 72),
        VST_PIN(effSetProcessPrecision, 77),
        VST_PIN(effGetNumMidiInputChannels, 78),
        VST_PIN(effGetNumMidiOutputChannels, 79),
    };
    expectPinned(std::begin(pins), std::end(pins));
}

TEST(Vst2Interface, HostOpcodesHaveTheirInterfaceNumbers)
{
    // Host opcodes are numbered separately from the effect opcodes, so the same number can mean
    // different things in each direction: 3 is effGetProgram there and audioMasterIdle here.
    // kVstProcessLevelOffline is a value and not an opcode, so its 4 does not clash with
    // audioMasterPinConnected.
    const Pin pins[] = {
        VST_PIN(audioMasterAutomate, 0),
        VST_PIN(audioMasterVersion, 1),
        VST_PIN(audioMasterCurrentId, 2),
        VST_PIN(audioMasterIdle, 3),
        VST_PIN(audioMasterPinConnected, 4),
        VST_PIN(audioMasterWantMidi, 6),
        VST_PIN(audioMasterGetTime, 7),
        VST_PIN(audioMasterProcessEvents, 8),
        VST_PIN(audioMasterTempoAt, 10),
        VST_PIN(audioMasterIOChanged, 13),
        VST_PIN(audioMasterNeedIdle, 14),
        VST_PIN(audioMasterSizeWindow, 15),
        VST_PIN(audioMasterGetSampleRate, 16),
        VST_PIN(audioMasterGetBlockSize, 17),
        VST_PIN(audioMasterGetCurrentProcessLevel, 23),
        VST_PIN(kVstProcessLevelOffline, 4),
        VST_PIN(audioMasterGetAutomationState, 24),
        VST_PIN(audioMasterGetVendorString, 32),
        VST_PIN(audioMasterGetProductString, 33),
        VST_PIN(audioMasterGetVendorVersion, 34),
        VST_PIN(audioMasterVendorSpecific, 35),
        VST_PIN(audioMasterCanDo, 37),
        VST_PIN(audioMasterGetDirectory, 41),
        VST_PIN(audioMasterUpdateDisplay, 42),
        VST_PIN(audioMasterBeginEdit, 43),
        VST_PIN(audioMasterEndEdit, 44),
    };
    expectPinned(std::begin(pins), std::end(pins));
}

TEST(Vst2Interface, FlagsCategoriesAndEventTypesHaveTheirInterfaceValues)
{
    // Two kinds of numbers are mixed here. Flags are single bits meant to be combined, for example
    // kVstTransportPlaying with kVstTempoValid as 2 + 1024 = 1026, so each needs its own power of
    // two within its group. Frame rates, categories, event types and speaker arrangements are
    // plain values, compared whole; the frame rates jump from 5 to 10.
    const Pin pins[] = {
        VST_PIN(effFlagsHasEditor, 1),
        VST_PIN(effFlagsCanReplacing, 16),
        VST_PIN(effFlagsProgramChunks, 32),
        VST_PIN(effFlagsIsSynth, 256),
        VST_PIN(effFlagsNoSoundInStop, 512),
        VST_PIN(effFlagsCanDoubleReplacing, 4096),

        VST_PIN(kVstTransportChanged, 1),
        VST_PIN(kVstTransportPlaying, 2),
        VST_PIN(kVstTransportCycleActive, 4),
        VST_PIN(kVstTransportRecording, 8),
        VST_PIN(kVstAutomationWriting, 64),
        VST_PIN(kVstAutomationReading, 128),
        VST_PIN(kVstNanosValid, 256),
        VST_PIN(kVstPpqPosValid, 512),
        VST_PIN(kVstTempoValid, 1024),
        VST_PIN(kVstBarsValid, 2048),
        VST_PIN(kVstCyclePosValid, 4096),
        VST_PIN(kVstTimeSigValid, 8192),
        VST_PIN(kVstSmpteValid, 16384),

        VST_PIN(kVstSmpte24fps, 0),
        VST_PIN(kVstSmpte25fps, 1),
        VST_PIN(kVstSmpte2997fps, 2),
        VST_PIN(kVstSmpte30fps, 3),
        VST_PIN(kVstSmpte2997dfps, 4),
        VST_PIN(kVstSmpte30dfps, 5),
        VST_PIN(kVstSmpte239fps, 10),
        VST_PIN(kVstSmpte249fps, 11),
        VST_PIN(kVstSmpte599fps, 12),
        VST_PIN(kVstSmpte60fps, 13),

        VST_PIN(kVstPinIsActive, 1),
        VST_PIN(kVstPinIsStereo, 2),
        VST_PIN(kVstPinUseSpeaker, 4),

        VST_PIN(kVstMidiType, 1),
        VST_PIN(kVstSysExType, 6),
        VST_PIN(kVstMidiEventIsRealtime, 1),

        VST_PIN(kPlugCategUnknown, 0),
        VST_PIN(kPlugCategEffect, 1),
        VST_PIN(kPlugCategSynth, 2),
        VST_PIN(kPlugCategAnalysis, 3),
        VST_PIN(kPlugCategMastering, 4),
        VST_PIN(kPlugCategSpacializer, 5),
        VST_PIN(kPlugCategRoomFx, 6),
        VST_PIN(kPlugCategSurroundFx, 7),
        VST_PIN(kPlugCategRestoration, 8),
        VST_PIN(kPlugCategOfflineProcess, 9),
        VST_PIN(kPlugCategShell, 10),
        VST_PIN(kPlugCategGenerator, 11),

        VST_PIN(kSpeakerArrEmpty, -1),
        VST_PIN(kSpeakerArrMono, 0),
        VST_PIN(kSpeakerArrStereo, 1),
    };
    expectPinned(std::begin(pins), std::end(pins));
}

TEST(Vst2Interface, MagicCodesVersionAndTextCapacitiesHaveTheirValues)
{
    // The hexadecimal rows are 32-bit codes compared as whole numbers, so a swapped byte order
    // fails here. The remaining rows are ordinary decimal values, among them the text capacities,
    // where a changed number would alter how much text a buffer is taken to hold.
    const Pin pins[] = {
        VST_PIN(kEffectMagic, 0x56737450),
        VST_PIN(kVstIdentifyAnswer, 0x4E764566),
        VST_PIN(kVstWheelVendorIndex, 0x73744341),
        VST_PIN(kVstWheelVendorValue, 0x57686565),
        VST_PIN(kVstParameterDefaultVendorIndex, 0x56446566),
        VST_PIN(kVstParameterDefaultAnswer, 0x56446621),
        VST_PIN(kVstVersion, 2400),
        VST_PIN(kVstParameterTextCapacity, 256),
        VST_PIN(kVstNameTextCapacity, 512),
        VST_PIN(kVstProgramNameLength, 24),
    };
    expectPinned(std::begin(pins), std::end(pins));
    // The bytes are V = 0x56, s = 0x73, t = 0x74 and P = 0x50, packed from left to right. A
    // static_assert needs a constant expression, so vstFourCharCode has to stay constexpr.
    static_assert(vstFourCharCode("VstP") == 0x56737450, "first character in the highest byte");
    // 0xFF010203 is too large for a signed 32-bit integer, so the expected value is cast to
    // VstInt32, where it becomes -16711165. The casts put both sides in the same signed form.
    static_assert(vstFourCharCode("\xff\x01\x02\x03") == static_cast<VstInt32>(0xFF010203u),
                  "high characters do not sign-extend");
}

TEST(Vst2Interface, RecordsHaveTheSharedLayout)
{
    // Sizes and offsets are std::size_t, the type sizeof and offsetof yield, so this table needs
    // no casts and does not use Pin.
    struct Layout {
        const char* what;
        std::size_t actual;
        std::size_t expected;
    };
    // The figures hold for 8-byte pointers: processReplacing at 120 and processDoubleReplacing at
    // 128 lie one pointer apart. Offsets catch a moved, added or resized field, while sizeof also
    // catches padding at the end, as in VstKeyCode, where modifier is at 5 but the record takes 8
    // bytes. The speaker arrangement works out as 8 + 8 * 112 = 904 bytes. offsetof is only
    // guaranteed for standard-layout types, so these records must not gain virtual functions.
    const Layout layouts[] = {
        { "sizeof VstMidiEvent", sizeof(VstMidiEvent), 32 },
        { "VstMidiEvent::deltaFrames", offsetof(VstMidiEvent, deltaFrames), 8 },
        { "VstMidiEvent::noteOffset", offsetof(VstMidiEvent, noteOffset), 20 },
        { "VstMidiEvent::midiData", offsetof(VstMidiEvent, midiData), 24 },
        { "VstMidiEvent::detune", offsetof(VstMidiEvent, detune), 28 },
        { "VstMidiEvent::noteOffVelocity", offsetof(VstMidiEvent, noteOffVelocity), 29 },
        { "sizeof VstMidiSysexEvent", sizeof(VstMidiSysexEvent), 48 },
        { "VstMidiSysexEvent::dumpBytes", offsetof(VstMidiSysexEvent, dumpBytes), 16 },
        { "VstMidiSysexEvent::sysexDump", offsetof(VstMidiSysexEvent, sysexDump), 32 },
        { "sizeof VstEvent", sizeof(VstEvent), 32 },
        { "sizeof VstEvents", sizeof(VstEvents), 32 },
        { "VstEvents::events", offsetof(VstEvents, events), 16 },
        { "sizeof ERect", sizeof(ERect), 8 },
        { "ERect::left", offsetof(ERect, left), 2 },
        { "ERect::bottom", offsetof(ERect, bottom), 4 },
        { "ERect::right", offsetof(ERect, right), 6 },
        { "sizeof VstPinProperties", sizeof(VstPinProperties), 128 },
        { "VstPinProperties::flags", offsetof(VstPinProperties, flags), 64 },
        { "VstPinProperties::arrangementType", offsetof(VstPinProperties, arrangementType), 68 },
        { "VstPinProperties::shortLabel", offsetof(VstPinProperties, shortLabel), 72 },
        { "sizeof VstTimeInfo", sizeof(VstTimeInfo), 88 },
        { "VstTimeInfo::tempo", offsetof(VstTimeInfo, tempo), 32 },
        { "VstTimeInfo::timeSigNumerator", offsetof(VstTimeInfo, timeSigNumerator), 64 },
        { "VstTimeInfo::smpteFrameRate", offsetof(VstTimeInfo, smpteFrameRate), 76 },
        { "VstTimeInfo::flags", offsetof(VstTimeInfo, flags), 84 },
        { "sizeof VstKeyCode", sizeof(VstKeyCode), 8 },
        { "VstKeyCode::virt", offsetof(VstKeyCode, virt), 4 },
        { "VstKeyCode::modifier", offsetof(VstKeyCode, modifier), 5 },
        { "sizeof VstParameterProperties", sizeof(VstParameterProperties), 176 },
        { "VstParameterProperties::flags", offsetof(VstParameterProperties, flags), 76 },
        { "sizeof VstSpeakerProperties", sizeof(VstSpeakerProperties), 112 },
        { "sizeof VstSpeakerArrangement", sizeof(VstSpeakerArrangement), 8 + 8 * sizeof(VstSpeakerProperties) },
        { "VstSpeakerArrangement::speakers", offsetof(VstSpeakerArrangement, speakers), 8 },
        { "sizeof AEffect", sizeof(AEffect), 192 },
        { "AEffect::dispatcher", offsetof(AEffect, dispatcher), 8 },
        { "AEffect::numPrograms", offsetof(AEffect, numPrograms), 40 },
        { "AEffect::flags", offsetof(AEffect, flags), 56 },
        { "AEffect::resvd2", offsetof(AEffect, resvd2), 72 },
        { "AEffect::initialDelay", offsetof(AEffect, initialDelay), 80 },
        { "AEffect::object", offsetof(AEffect, object), 96 },
        { "AEffect::uniqueID", offsetof(AEffect, uniqueID), 112 },
        { "AEffect::processReplacing", offsetof(AEffect, processReplacing), 120 },
        { "AEffect::processDoubleReplacing", offsetof(AEffect, processDoubleReplacing), 128 },
    };
    // Each row is checked even after a mismatch, so one shifted field shows up together with the
    // later fields it displaced.
    for (const auto& l : layouts)
        EXPECT_EQ(l.actual, l.expected) << l.what;
}
