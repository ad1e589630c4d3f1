#pragma once
// Records, opcodes and constants of the VST 2 plug-in interface between the shell
// (host side) and the engine (plug-in side). Plain data, used on every thread.
//
// Everything here lives at global scope: toolkits forward-declare `struct AEffect`
// there, and both sides of the interface include this one header.

#include "framework/platform/BoundedText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using VstInt16 = std::int16_t;
using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

// Four-character code, first character in the highest byte ("VstP" -> 0x56737450).
constexpr VstInt32 vstFourCharCode(const char (&text)[5])
{
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24)
                                 | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16)
                                 | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8)
                                 | static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}

// ---------------------------------------------------------------------------
// Identification and text sizes

constexpr VstInt32 kEffectMagic = vstFourCharCode("VstP"); // AEffect::magic of a valid effect
constexpr VstInt32 kVstIdentifyAnswer = vstFourCharCode("NvEf"); // answer to effIdentify
constexpr VstInt32 kVstVersion = 2400; // interface version (effGetVstVersion, audioMasterVersion)

// Vendor-specific message carrying a mouse-wheel distance in `opt` (effVendorSpecific).
constexpr VstInt32 kVstWheelVendorIndex = vstFourCharCode("stCA");
constexpr VstInt32 kVstWheelVendorValue = vstFourCharCode("Whee");

// Vendor-specific message carrying the host's content scale in `opt` (effVendorSpecific):
// the editor draws that much larger.
constexpr VstInt32 kVstContentScaleVendorIndex = vstFourCharCode("PreS");
constexpr VstInt32 kVstContentScaleVendorValue = vstFourCharCode("AeCs");

// Vendor-specific query for a parameter's default (effVendorSpecific): `value` is the
// parameter index, `ptr` a float that receives the default (0..1). An effect that knows
// it answers kVstParameterDefaultAnswer; any other answer leaves the float untouched.
constexpr VstInt32 kVstParameterDefaultVendorIndex = vstFourCharCode("VDef");
constexpr VstIntPtr kVstParameterDefaultAnswer = vstFourCharCode("VDf!");

// Vendor-specific request of a reset at the next block (effVendorSpecific, value
// kVstResetVendorValue), which a host may send from any thread, its audio thread included:
// the effect only marks it and answers kVstResetAnswer, and its next block puts the sound back
// where a suspend and a resume would. An effect that takes it answers the capability
// kVstCanDoResetAtNextBlock (effCanDo) with 1.
constexpr VstInt32 kVstResetVendorIndex = vstFourCharCode("VRst");
constexpr VstIntPtr kVstResetVendorValue = vstFourCharCode("Next");
constexpr VstIntPtr kVstResetAnswer = vstFourCharCode("VRs!");
constexpr const char* kVstCanDoResetAtNextBlock = "resetAtNextBlock";

// Capacities of the text buffers the host hands to text queries, terminator included.
constexpr std::size_t kVstParameterTextCapacity = 256; // parameter name, label and display
constexpr std::size_t kVstNameTextCapacity = 512; // effect, vendor and product names
constexpr std::size_t kVstProgramNameLength = 24; // program names, terminator included
constexpr std::size_t kVstShortParameterTextLength = 8; // historical short parameter text

// ---------------------------------------------------------------------------
// Opcodes sent by the host through AEffect::dispatcher

enum VstEffectOpcode : VstInt32 {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effEditTop = 20,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Opcodes sent by the effect through the host callback (audioMasterCallback).
enum VstHostOpcode : VstInt32 {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterTempoAt = 10,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Answers to audioMasterGetCurrentProcessLevel; the host renders offline (not in real time) at 4.
enum VstProcessLevel : VstInt32 {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelOffline = 4,
};

// Bits of AEffect::flags.
enum VstEffectFlag : VstInt32 {
    effFlagsHasEditor = 1,
    effFlagsCanReplacing = 16,
    effFlagsProgramChunks = 32,
    effFlagsIsSynth = 256,
    effFlagsNoSoundInStop = 512,
    effFlagsCanDoubleReplacing = 4096,
};

// Answers to effGetPlugCategory.
enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugCategSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

// effSetProcessPrecision values.
enum VstProcessPrecision : VstInt32 {
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

// ---------------------------------------------------------------------------
// The effect record

struct AEffect;

using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// What the host holds of an effect: entry points, counts and identity.
struct AEffect {
    VstInt32 magic; // kEffectMagic
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // accumulating processing, used without effFlagsCanReplacing
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags; // VstEffectFlag bits
    VstIntPtr resvd1; // reserved for the host
    VstIntPtr resvd2; // reserved for the host
    VstInt32 initialDelay; // latency in samples
    VstInt32 realQualities; // unused
    VstInt32 offQualities; // unused
    float ioRatio; // unused
    void* object; // the effect object behind the record
    void* user; // free for the effect's own use
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// ---------------------------------------------------------------------------
// Events (effProcessEvents, audioMasterProcessEvents)

enum VstEventType : VstInt32 {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

enum VstMidiEventFlag : VstInt32 {
    kVstMidiEventIsRealtime = 1,
};

// Common head of every event record.
struct VstEvent {
    VstInt32 type; // VstEventType
    VstInt32 byteSize; // size of the whole record
    VstInt32 deltaFrames; // sample position in the current block
    VstInt32 flags;
    char data[16];
};

struct VstMidiEvent {
    VstInt32 type; // kVstMidiType
    VstInt32 byteSize; // sizeof(VstMidiEvent)
    VstInt32 deltaFrames;
    VstInt32 flags; // VstMidiEventFlag bits
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4]; // status, data 1, data 2, fourth byte
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent {
    VstInt32 type; // kVstSysExType
    VstInt32 byteSize; // sizeof(VstMidiSysexEvent)
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes; // bytes at sysexDump
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

// List of events. The record is declared with two pointer slots; lists are
// allocated with room for as many pointers as they carry.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// ---------------------------------------------------------------------------
// Time information (audioMasterGetTime)

enum VstTimeInfoFlag : VstInt32 {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 2,
    kVstTransportCycleActive = 4,
    kVstTransportRecording = 8,
    kVstAutomationWriting = 64,
    kVstAutomationReading = 128,
    kVstNanosValid = 256,
    kVstPpqPosValid = 512,
    kVstTempoValid = 1024,
    kVstBarsValid = 2048,
    kVstCyclePosValid = 4096,
    kVstTimeSigValid = 8192,
    kVstSmpteValid = 16384,
};

enum VstSmpteFrameRate : VstInt32 {
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13,
};

struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos; // quarter notes
    double tempo; // beats per minute
    double barStartPos; // quarter notes at the last bar start
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset; // in 1/80 frames
    VstInt32 smpteFrameRate; // VstSmpteFrameRate
    VstInt32 samplesToNextClock;
    VstInt32 flags; // VstTimeInfoFlag bits
};

// ---------------------------------------------------------------------------
// Editor records

// Editor rectangle in pixels (effEditGetRect).
struct ERect {
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// Key event for effEditKeyDown / effEditKeyUp.
struct VstKeyCode {
    VstInt32 character;
    unsigned char virt; // virtual key code
    unsigned char modifier; // modifier key bits
};

// Values of VstKeyCode::virt.
enum VstVirtualKey : unsigned char {
    VKEY_BACK = 1, VKEY_TAB, VKEY_CLEAR, VKEY_RETURN, VKEY_PAUSE, VKEY_ESCAPE, VKEY_SPACE, VKEY_NEXT,
    VKEY_END, VKEY_HOME, VKEY_LEFT, VKEY_UP, VKEY_RIGHT, VKEY_DOWN, VKEY_PAGEUP, VKEY_PAGEDOWN,
    VKEY_SELECT, VKEY_PRINT, VKEY_ENTER, VKEY_SNAPSHOT, VKEY_INSERT, VKEY_DELETE, VKEY_HELP,
    VKEY_NUMPAD0, VKEY_NUMPAD1, VKEY_NUMPAD2, VKEY_NUMPAD3, VKEY_NUMPAD4, VKEY_NUMPAD5, VKEY_NUMPAD6,
    VKEY_NUMPAD7, VKEY_NUMPAD8, VKEY_NUMPAD9, VKEY_MULTIPLY, VKEY_ADD, VKEY_SEPARATOR, VKEY_SUBTRACT,
    VKEY_DECIMAL, VKEY_DIVIDE, VKEY_F1, VKEY_F2, VKEY_F3, VKEY_F4, VKEY_F5, VKEY_F6, VKEY_F7, VKEY_F8,
    VKEY_F9, VKEY_F10, VKEY_F11, VKEY_F12, VKEY_NUMLOCK, VKEY_SCROLL, VKEY_SHIFT, VKEY_CONTROL, VKEY_ALT,
    VKEY_EQUALS,
};

// Bits of VstKeyCode::modifier.
enum VstModifierKey : unsigned char {
    MODIFIER_SHIFT = 1,
    MODIFIER_ALTERNATE = 2,
    MODIFIER_COMMAND = 4, // Ctrl on Linux and Windows
    MODIFIER_CONTROL = 8,
};

static_assert(VKEY_ESCAPE == 6 && VKEY_ENTER == 19 && VKEY_F1 == 40 && VKEY_EQUALS == 57, "virtual key numbers");

// A file type offered by an editor's file selector. Filled only by fillVstFileType.
struct VstFileType {
    char name[128];
    char macType[8];
    char dosType[8];
    char unixType[8];
    char mimeType1[128];
    char mimeType2[128];
};
static_assert(sizeof(VstFileType) == 128 + 3 * 8 + 2 * 128, "VstFileType layout");

// Copies each text into its field: cut to the field's size less one at a character
// boundary, always terminated.
inline void fillVstFileType(VstFileType& type, std::string_view name, std::string_view macType,
                            std::string_view dosType, std::string_view unixType = {},
                            std::string_view mimeType1 = {}, std::string_view mimeType2 = {})
{
    Vudarar::copyBoundedText(type.name, name, sizeof(type.name));
    Vudarar::copyBoundedText(type.macType, macType, sizeof(type.macType));
    Vudarar::copyBoundedText(type.dosType, dosType, sizeof(type.dosType));
    Vudarar::copyBoundedText(type.unixType, unixType, sizeof(type.unixType));
    Vudarar::copyBoundedText(type.mimeType1, mimeType1, sizeof(type.mimeType1));
    Vudarar::copyBoundedText(type.mimeType2, mimeType2, sizeof(type.mimeType2));
}

// ---------------------------------------------------------------------------
// Speaker arrangements and pins

enum VstSpeakerArrangementType : VstInt32 {
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
    kSpeakerArrStereoSurround = 2,
    kSpeakerArrStereoCenter = 3,
    kSpeakerArrStereoSide = 4,
    kSpeakerArrStereoCLfe = 5,
    kSpeakerArr30Cine = 6,
    kSpeakerArr30Music = 7,
    kSpeakerArr31Cine = 8,
    kSpeakerArr31Music = 9,
    kSpeakerArr40Cine = 10,
    kSpeakerArr40Music = 11,
    kSpeakerArr41Cine = 12,
    kSpeakerArr41Music = 13,
    kSpeakerArr50 = 14,
    kSpeakerArr51 = 15,
    kSpeakerArr60Cine = 16,
    kSpeakerArr60Music = 17,
    kSpeakerArr61Cine = 18,
    kSpeakerArr61Music = 19,
    kSpeakerArr70Cine = 20,
    kSpeakerArr70Music = 21,
    kSpeakerArr71Cine = 22,
    kSpeakerArr71Music = 23,
    kSpeakerArr80Cine = 24,
    kSpeakerArr80Music = 25,
    kSpeakerArr81Cine = 26,
    kSpeakerArr81Music = 27,
    kSpeakerArr102 = 28,
};

// One speaker of an arrangement; `type` holds the speaker's position code.
struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    VstInt32 type;
    char future[28];
};

// The record is declared with 8 speakers; arrangements with more channels are
// allocated with room for `numChannels` speakers.
struct VstSpeakerArrangement {
    VstInt32 type; // VstSpeakerArrangementType
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};

enum VstPinPropertiesFlag : VstInt32 {
    kVstPinIsActive = 1,
    kVstPinIsStereo = 2,
    kVstPinUseSpeaker = 4,
};

// Answer to effGetInputProperties / effGetOutputProperties.
struct VstPinProperties {
    char label[64];
    VstInt32 flags; // VstPinPropertiesFlag bits
    VstInt32 arrangementType; // VstSpeakerArrangementType, with kVstPinUseSpeaker
    char shortLabel[8];
    char future[48];
};

// ---------------------------------------------------------------------------
// Parameter properties (effGetParameterProperties)

enum VstParameterFlag : VstInt32 {
    kVstParameterIsSwitch = 1,
    kVstParameterUsesIntegerMinMax = 2,
    kVstParameterUsesFloatStep = 4,
    kVstParameterUsesIntStep = 8,
    kVstParameterSupportsDisplayIndex = 16,
    kVstParameterSupportsDisplayCategory = 32,
    kVstParameterCanRamp = 64,
};

struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    VstInt32 flags; // VstParameterFlag bits
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[8];
    VstInt16 displayIndex;
    char category[24];
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[24];
    char future[16];
};

// ---------------------------------------------------------------------------
// Layout checks: both sides of the interface must agree byte for byte.

#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
static_assert(sizeof(VstIntPtr) == 8, "64-bit layout expected");
static_assert(sizeof(AEffect) == 192, "AEffect layout");
static_assert(offsetof(AEffect, resvd2) == 72, "AEffect layout");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
static_assert(sizeof(VstEvent) == 32, "VstEvent layout");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent layout");
static_assert(sizeof(VstMidiSysexEvent) == 48, "VstMidiSysexEvent layout");
static_assert(sizeof(VstEvents) == 32, "VstEvents layout");
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo layout");
static_assert(sizeof(ERect) == 8, "ERect layout");
static_assert(sizeof(VstKeyCode) == 8, "VstKeyCode layout");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties layout");
static_assert(sizeof(VstSpeakerProperties) == 112, "VstSpeakerProperties layout");
static_assert(sizeof(VstSpeakerArrangement) == 8 + 8 * 112, "VstSpeakerArrangement layout");
static_assert(sizeof(VstParameterProperties) == 176, "VstParameterProperties layout");
#endif
