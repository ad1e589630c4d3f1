// Cost of the library's vocal processors (see LibraryEffectSpans.h for what is measured): the
// doubler with one copy and with eight, and the talk box moving through its vowels.

#include "bench/LibraryEffectSpans.h"
#include "dsp/effects/vocal/TalkBox.h"
#include "dsp/effects/vocal/VocalDoubler.h"

namespace {

using namespace LibraryEffectBench;

vqDSP* createOneCopyDoubler(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* doubler = new VocalDoubler(parent, info);
    doubler->setParameter(VocalDoubler::kVoiceNum, 0.0f);
    return doubler;
}

vqDSP* createEightCopyDoubler(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* doubler = new VocalDoubler(parent, info);
    doubler->setParameter(VocalDoubler::kVoiceNum, 1.0f);
    return doubler;
}

// The LFO at full depth, so that every control tick moves to another frame.
vqDSP* createSweepingTalkBox(vqDSP_Parent* parent, vqStreamInfo* info)
{
    auto* box = new TalkBox(parent, info);
    box->setParameter(TalkBox::kLfoDepth, 1.0f);
    return box;
}

const LibraryEffectKind kVocalProcessorKinds[] = {
    { "VocalDoubler1", createOneCopyDoubler },
    { "VocalDoubler8", createEightCopyDoubler },
    { "TalkBox", createSweepingTalkBox },
};

// Registers every measurement at start (the benchmark library's main runs them).
struct VocalProcessorBenchmarks {
    VocalProcessorBenchmarks() { registerFamily("VocalProcessors", kVocalProcessorKinds); }
};

const VocalProcessorBenchmarks registration;

} // namespace
