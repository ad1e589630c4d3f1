/*
 * Plays a note from a preloaded head followed by frames streamed through a ring. `start` fixes the
 * play range, looks for a matching head and gives both to the streamer. Each `render` asks for
 * enough ring data, interpolates between frames and consumes the whole frames it passed, keeping
 * the fraction in `position`. `stop` silences the voice at once, but without force it is refused
 * until the streamer's queued entries are done.
 */
#include "engine/modules/sampler/voice/SamplerVoiceStreamingMode.h"

#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/streaming/SampleStreamer.h"
#include "engine/modules/sampler/voice/SamplerVoiceHost.h"
#include "framework/threading/Executionner.h"

#include <algorithm>
#include <utility>

namespace Vor {

namespace {

// The live head under the key; never creates the preloader (audio thread).
SamplePreloader::Ptr findHead(const SampleMetaData* metaData, std::uint64_t key)
{
    SamplePreloader* preloader = Vudarar::Executionner<SamplePreloader>::getInstance(true);
    // A null answer is no error: the note then begins with streamed data alone.
    if (preloader == nullptr || metaData == nullptr)
        return nullptr;
    return preloader->find(metaData, key);
}

} // namespace

SamplerVoiceStreamingMode::SamplerVoiceStreamingMode(SamplerVoiceHost* host, SampleStreamerThread* worker)
    : SamplerVoiceStreamingMode(host, std::make_unique<RawDataSource>(), worker)
{
}

SamplerVoiceStreamingMode::SamplerVoiceStreamingMode(SamplerVoiceHost* host, std::unique_ptr<SampleDataSource> source,
                                                     SampleStreamerThread* worker)
    : SamplerVoice(host)
{
    // Taken before the move below, after which the streamer owns the source; the pointer is usable
    // only as long as the streamer lives.
    dataSource = source.get();
    streamer = std::make_unique<SampleStreamer>(host->getStreamingBufferBits(), std::move(source), worker);
}

SamplerVoiceStreamingMode::~SamplerVoiceStreamingMode() = default;

bool SamplerVoiceStreamingMode::isBusy() const
{
    return streamer->getQueuedEntries() != 0;
}

void SamplerVoiceStreamingMode::start(SamplerVoiceOwner* newOwner, float note)
{
    SamplerVoice::start(newOwner, note);
    stopped = false;
    headUsed = false;
    SampleDataSource& source = *dataSource;
    const SampleMetaData* metaData = source.getMetaData();
    const std::uint32_t channels = std::max<std::uint32_t>(source.getNumChannels(), 1);
    const auto frames = static_cast<std::uint64_t>(std::max<std::int64_t>(source.getNumFrames(), 0));
    // The end may not pass the source's real length; a negative length counts as 0.
    source.endFrame = std::min(source.endFrame, frames);
    const std::uint64_t endFrame = source.endFrame;
    const std::uint64_t offset = startOffsetFrames();
    const std::uint64_t regionStart = std::min(source.startFrame, endFrame > 0 ? endFrame - 1 : 0);
    // With region start 1000, end 5000 and offset 300 the note's start frame is 1300; offset 4500
    // would give 5500, so the last frame, 4999, is used. The checks for end frame 0 keep the
    // unsigned subtraction from wrapping.
    const std::uint64_t startFrame = regionStart + offset < endFrame ? regionStart + offset : (endFrame > 0 ? endFrame - 1 : 0);
    source.startFrame = startFrame;

    // The previous note's head is parked rather than dropped, since dropping the last reference
    // would free memory on the audio thread.
    if (head != nullptr)
        park(std::exchange(head, nullptr));

    const float* headSamples = nullptr;
    std::uint64_t count = 0;
    std::uint64_t streamStart = startFrame;
    if (source.reverse) {
        // The offset raises the lowest frame only; the note starts at the end frame.
        streamStart = endFrame;
        // The head for reverse play ends at the end frame. For end 20000 the key is 11808; with
        // start frame 15000 and a full head, `count` is 5000 and `from` is 3192, which is frame
        // 15000 of the sample.
        const std::uint64_t key = endFrame > kHeadFrames ? endFrame - kHeadFrames : 0;
        const std::uint64_t n = endFrame - key;
        head = findHead(metaData, key);
        if (head != nullptr && head->getNumChannels() == channels) {
            count = std::min(n, endFrame - startFrame);
            count = std::min<std::uint64_t>(count, head->getNumFrames());
            const std::uint64_t from = endFrame - count - key;
            headSamples = head->data.data() + from * channels;
        }
    } else {
        // The region's own head serves an offset start from its frame `offset` on.
        std::uint64_t n = frames > regionStart ? frames - regionStart : 0;
        // The head must not run past the loop start. For region start 1000 and loop start 4000,
        // `n` is 3000, and an offset of 500 leaves 2500 head frames. A loop start at or before the
        // region start sets no limit.
        if (source.loopStart != source.loopEnd && frames > static_cast<std::uint64_t>(source.loopStart)
            && static_cast<std::uint64_t>(source.loopStart) > regionStart)
            n = static_cast<std::uint64_t>(source.loopStart) - regionStart;
        n = std::min(n, kHeadFrames);
        const std::uint64_t skip = startFrame - regionStart;
        // An offset beyond the head's frames leaves nothing to take from it, so the lookup is
        // skipped.
        if (skip < n && metaData != nullptr) {
            head = findHead(metaData, regionStart);
            // A head that does not fit is not played, but stays in `head` until the next start or
            // stop parks it.
            if (head != nullptr && head->getNumChannels() == channels && head->getNumFrames() >= n) {
                headSamples = head->data.data() + skip * channels;
                count = n - skip;
            }
        }
    }
    headUsed = headSamples != nullptr && count != 0;
    // The streamer gets a bare pointer into the head, which is why `head` keeps its reference
    // during the note.
    streamer->start(streamStart, headUsed ? headSamples : nullptr, headUsed ? count : 0, source.reverse);
}

template <bool Stereo>
bool SamplerVoiceStreamingMode::renderRing(float* left, float* right, int frames, float leftGain, float rightGain)
{
    const std::uint64_t channels = Stereo ? 2 : 1;
    // Counted in samples, not frames: 64 stereo frames at increment 1.5 need 192, plus the margin
    // of 16 makes 208.
    const auto need = static_cast<std::uint64_t>(static_cast<double>(frames) * increment * static_cast<double>(channels) + 0.5)
        + kReadMargin;
    const std::uint64_t have = streamer->waitForData(need, host->isOfflineRender());
    // Too little data alone is only an underrun; the stream counts as ended when the streamer also
    // has nothing more to come.
    const bool exhausted = have < need && streamer->isExhausted();
    const float* ring = streamer->getBuffer();
    const std::uint64_t mask = streamer->getMask();
    const std::uint64_t r = streamer->getReadPos();
    if (r + kReadMargin < streamer->getBufferSize())
        __builtin_prefetch(ring + r);
    // Frames in the ring; at the end of a stream the missing next frame reads as 0.
    const std::uint64_t haveFrames = have / channels;
    double p = position;
    float g = 1.0f;
    int k = 0;
    for (; k < frames; ++k) {
        const auto i = static_cast<std::uint64_t>(p);
        // Interpolation needs the following frame too. With 10 frames in the ring, frame 9 is
        // played only at the end of the stream; otherwise the loop stops there and the rest of the
        // block gets nothing from this voice.
        if (i + 1 >= haveFrames && !(exhausted && i < haveFrames))
            break;
        if (fadeStep != 0.0f)
            g = stepFade();
        const auto frac = static_cast<float>(p - static_cast<double>(i));
        const bool lastFrame = i + 1 >= haveFrames;
        // `p` counts frames from the read position, and the mask wraps each sample index around
        // the ring.
        const std::uint64_t at = r + i * channels;
        if constexpr (Stereo) {
            const float aL = ring[at & mask];
            const float aR = ring[(at + 1) & mask];
            const float bL = lastFrame ? 0.0f : ring[(at + 2) & mask];
            const float bR = lastFrame ? 0.0f : ring[(at + 3) & mask];
            left[k] += leftGain * g * (aL + frac * (bL - aL));
            right[k] += rightGain * g * (aR + frac * (bR - aR));
        } else {
            const float a = ring[at & mask];
            const float b = lastFrame ? 0.0f : ring[(at + 1) & mask];
            const float v = a + frac * (b - a);
            left[k] += leftGain * g * v;
            right[k] += rightGain * g * v;
        }
        p += increment;
    }
    // If `p` ends at 96.25, 96 frames are consumed (192 samples in stereo) and 0.25 carries over,
    // so the next block continues without a jump.
    const auto f = static_cast<std::uint64_t>(p);
    position = p - static_cast<double>(f);
    const bool alive = streamer->consume(channels * f);
    // An underrun keeps the note alive, while running out at the end of the stream finishes it. A
    // fade that reached 0 also ends it; without a fade `g` stays 1.
    if (k < frames && exhausted)
        return false;
    return alive && g != 0.0f;
}

bool SamplerVoiceStreamingMode::render(float* const outputs[2], int offset, int frames)
{
    // After a refused stop the voice can still be asked to render; it then leaves the ring and the
    // outputs alone.
    if (stopped)
        return false;
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    // A reverse read also reverses the channels within each frame.
    if (dataSource->reverse)
        std::swap(left, right);
    if (frames <= 0)
        return true;
    if (streamer->getNumChannels() == 1)
        return renderRing<false>(left, right, frames, gainLeft, gainRight);
    return renderRing<true>(left, right, frames, gainLeft, gainRight);
}

bool SamplerVoiceStreamingMode::stop(bool force)
{
    // Set before the busy check, so a refused stop silences the voice as well.
    stopped = true;
    if (isBusy() && !force)
        return false;
    if (head != nullptr)
        park(std::exchange(head, nullptr));
    leave();
    return true;
}

} // namespace Vor
