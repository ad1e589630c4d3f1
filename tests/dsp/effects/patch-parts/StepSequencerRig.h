#pragma once
// A patch holding the step sequencer with recording parts below it: the parts log every event
// they are handed with the frame of the block it came at, and one of them can accept the
// sequencer's control stream and log what it is sent. Test thread (the concurrency suite runs
// idle on a second thread).

#include "dsp/effects/patch-parts/StepSequencerV2.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Felu::Test {

namespace SeqTestType {
constexpr const char* kRecorder = "TestSeqRecorder";
constexpr const char* kTarget = "TestSeqTarget";
constexpr const char* kMidiPart = "TestSeqMidiPart";
} // namespace SeqTestType

struct SeqEvent {
    std::uint8_t code = 0;
    int note = 0;
    int velocity = 0;
    std::int64_t frame = 0; // frames since the rig's first block
};

struct SeqSend {
    std::uint32_t id = 0;
    float value = 0.0f;
    const void* pointer = nullptr;
};

// One process call: its first frame since the rig's first block, its length, the stream's song
// position then and (for a target that has the sequencer) the sequencer's own position at that
// frame, else -1.
struct SeqPiece {
    std::int64_t frame = 0;
    std::int64_t frames = 0;
    double songPosition = 0.0;
    double sequencerPosition = -1.0;
};

// Logs its events with the frame it has reached; the target also answers "acct" and logs sends.
class SeqRecorder : public Ysk::Z5M::vqDSP {
public:
    static constexpr std::size_t kReserve = 4096;

    SeqRecorder(Ysk::Z5M::vqDSP_Parent* parentModule, Ysk::Z5M::vqStreamInfo* info, bool acceptsStream)
        : vqDSP(parentModule, info), accepts(acceptsStream)
    {
        events.reserve(kReserve);
        sends.reserve(kReserve);
        pieces.reserve(kReserve);
    }
    void process(float**, float**, std::int64_t frames, std::uint64_t*, std::int64_t offset) override
    {
        const std::int64_t start = (blockStart != nullptr ? *blockStart : 0) + offset;
        reached = start + frames;
        if (pieces.size() < kReserve) {
            SeqPiece piece { start, frames, streamInfo != nullptr ? streamInfo->songPosition : 0.0, -1.0 };
            if (sequencer != nullptr)
                piece.sequencerPosition = sequencer->getPositionAt(offset);
            pieces.push_back(piece);
        }
    }
    bool handleMidi(const std::uint8_t* message) override
    {
        if (events.size() < kReserve) {
            Ysk::Z5M::Z5MidiEvent e;
            std::memcpy(&e, message, sizeof(e));
            events.push_back({ e.code, e.data1, e.data2, reached });
        }
        return true;
    }
    void* getData(std::uint32_t id, std::int64_t* size) override
    {
        if (accepts && id == Ysk::Z5M::StepSequencerV2::kAcceptsId) {
            if (size != nullptr)
                *size = 4;
            return &acceptWord;
        }
        return vqDSP::getData(id, size);
    }
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override
    {
        // The patch's own ids ("Z5pc", "Z5ps" ...) are not the control stream.
        if ((id >> 24) == 'Z')
            return true;
        if (sends.size() < kReserve) {
            SeqSend s { id, 0.0f, nullptr };
            if (id == Ysk::Z5M::StepSequencerV2::kSequencerId) {
                s.pointer = data;
                sequencer = static_cast<const Ysk::Z5M::StepSequencerV2*>(data);
            }
            else if (size == 4 && data != nullptr)
                std::memcpy(&s.value, data, 4);
            else if (size == 1 && data != nullptr)
                s.value = *static_cast<const std::uint8_t*>(data);
            sends.push_back(s);
        }
        return true;
    }
    // Note events only (codes 0x10 and 0x20).
    std::vector<SeqEvent> notes(std::uint8_t code) const
    {
        std::vector<SeqEvent> out;
        for (const SeqEvent& e : events)
            if (e.code == code)
                out.push_back(e);
        return out;
    }
    std::vector<SeqSend> sent(std::uint32_t id) const
    {
        std::vector<SeqSend> out;
        for (const SeqSend& s : sends)
            if (s.id == id)
                out.push_back(s);
        return out;
    }

    bool accepts;
    std::int32_t acceptWord = 1;
    const std::int64_t* blockStart = nullptr;
    std::int64_t reached = 0;
    std::vector<SeqEvent> events;
    std::vector<SeqSend> sends;
    std::vector<SeqPiece> pieces;
    const Ysk::Z5M::StepSequencerV2* sequencer = nullptr; // as the target was handed it
};

inline void registerSeqTestModules()
{
    static const bool registered = [] {
        auto& factory = Ysk::Z5M::Z5ModuleFactory::shared();
        factory.registerType(SeqTestType::kRecorder,
                             [](Ysk::Z5M::vqDSP_Parent* p, Ysk::Z5M::vqStreamInfo* i) -> Ysk::Z5M::vqDSP* {
                                 return new SeqRecorder(p, i, false);
                             },
                             Ysk::Z5M::ModuleKind::kInstrument);
        factory.registerType(SeqTestType::kTarget,
                             [](Ysk::Z5M::vqDSP_Parent* p, Ysk::Z5M::vqStreamInfo* i) -> Ysk::Z5M::vqDSP* {
                                 return new SeqRecorder(p, i, true);
                             },
                             Ysk::Z5M::ModuleKind::kInstrument);
        return true;
    }();
    (void)registered;
}

// The sequencer at part 0 with `children` (type names) below it, at 48 kHz and 120 BPM.
struct SeqHost {
    static constexpr float kRate = 48000.0f;
    static constexpr double kSamplesPerBeat = 24000.0;

    explicit SeqHost(std::vector<const char*> children = { SeqTestType::kTarget }, int block = 128)
        : host(kRate, block)
    {
        registerSeqTestModules();
        Conformance::SongPosition::start(host.info, 120.0, 0.0, 4.0);
        seq = static_cast<Ysk::Z5M::StepSequencerV2*>(host.insert("StepSequencerV2"));
        for (const char* type : children)
            host.insert(type);
        host.patch.setPartDescendants(0, static_cast<int>(children.size()));
        for (std::size_t i = 0; i < children.size(); ++i)
            if (auto* r = dynamic_cast<SeqRecorder*>(host.patch.getPartModule(static_cast<int>(i) + 1)))
                r->blockStart = &frame;
        setParameter(Ysk::Z5M::StepSequencerV2::kOn, 1.0f);
        host.patch.prepare(&host.info);
        buffers.assign(8, std::vector<float>(static_cast<std::size_t>(block)));
        out.assign(8, std::vector<float>(static_cast<std::size_t>(block)));
        for (int c = 0; c < 8; ++c) {
            channels[c] = buffers[static_cast<std::size_t>(c)].data();
            hostChannels[c] = out[static_cast<std::size_t>(c)].data();
        }
    }
    SeqRecorder* child(int i) { return dynamic_cast<SeqRecorder*>(host.patch.getPartModule(i + 1)); }
    void setParameter(int index, float value) { host.patch.setPartParameter(0, index, value); }
    // A list value by its index among `names` names.
    void setListParameter(int index, int item, int names) { setParameter(index, static_cast<float>(item) / static_cast<float>(names - 1)); }
    void key(int note, int velocity)
    {
        const std::uint8_t m[3] = { static_cast<std::uint8_t>(velocity > 0 ? 0x90 : 0x80), static_cast<std::uint8_t>(note),
                                    static_cast<std::uint8_t>(velocity > 0 ? velocity : 0) };
        host.patch.handleMidi(m);
    }
    void controller(int number, int value)
    {
        const std::uint8_t m[3] = { 0xB0, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value) };
        host.patch.handleMidi(m);
    }
    void block()
    {
        std::uint64_t flags = 0;
        host.streams.beginBlock(nullptr, hostChannels, host.block, 0);
        host.patch.process(nullptr, channels, host.block, &flags, 0);
        host.streams.foldOutputs(host.block, 0);
        frame += host.block;
        Conformance::SongPosition::advance(host.info, host.block);
    }
    void render(std::int64_t frames)
    {
        const std::int64_t end = frame + frames;
        while (frame < end)
            block();
    }
    void idle() { host.patch.idle(); }
    std::int32_t displayedStep()
    {
        std::int64_t size = 0;
        return *static_cast<std::int32_t*>(seq->getData(Ysk::Z5M::StepSequencerV2::kDisplayStepId, &size));
    }

    PartPatch host;
    Ysk::Z5M::StepSequencerV2* seq = nullptr;
    std::int64_t frame = 0;
    std::vector<std::vector<float>> buffers;
    std::vector<std::vector<float>> out;
    float* channels[8] = {};
    float* hostChannels[8] = {};
};

// The sequencer alone at 48 kHz and 120 BPM, prepared.
struct LoneSeq {
    LoneSeq()
        : seq(nullptr, &info)
    {
        info.setSampleRate(48000.0f);
        Conformance::SongPosition::start(info, 120.0);
        seq.prepare(&info);
    }
    void block(int frames = 128)
    {
        std::uint64_t flags = 0;
        seq.process(nullptr, nullptr, frames, &flags, 0);
    }
    Ysk::Z5M::vqStreamInfo info;
    Ysk::Z5M::StepSequencerV2 seq;
};

// A lone sequencer whose pattern folder is folderText.
struct FileSeq : LoneSeq {
    explicit FileSeq(const std::string& folderText)
    {
        seq.setData(Ysk::Z5M::StepSequencerV2::kFolderId, folderText.c_str(), static_cast<std::int64_t>(folderText.size() + 1));
    }
};

inline float valueOf(Ysk::Z5M::vqDSP& m, int i) { return m.getParameter(i); }

} // namespace Felu::Test
