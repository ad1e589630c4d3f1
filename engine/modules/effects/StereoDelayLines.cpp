/*
 * Swaps both lines and their write position as one Storage behind an atomic pointer, so a Reader
 * sees one complete set.
 */
#include "engine/modules/effects/StereoDelayLines.h"

#include <algorithm>
#include <new>

namespace Vor {

StereoDelayLines::StereoDelayLines() : current(new Storage(1)) {}

StereoDelayLines::~StereoDelayLines()
{
    waitForReaders(readers);
    delete current.load(std::memory_order_acquire);
}

bool StereoDelayLines::grow(std::int64_t length)
{
    const std::int64_t wanted = std::clamp<std::int64_t>(length, 1, kMaxLength);
    if (wanted <= this->length())
        return false;
    std::unique_ptr<Storage> next;
    try {
        // Allocated before the exchange, so a refusal leaves the present lines untouched.
        next = std::make_unique<Storage>(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A Reader begun after the exchange loads the new storage, so the wait concerns those that may
    // hold the old one.
    std::unique_ptr<Storage> previous(current.exchange(next.release(), std::memory_order_acq_rel));
    waitForReaders(readers);
    return true;
}

void StereoDelayLines::clear()
{
    const Reader reader(*this);
    std::fill(reader->left.begin(), reader->left.end(), 0.0f);
    std::fill(reader->right.begin(), reader->right.end(), 0.0f);
    reader->writePosition = 0;
}

std::int32_t StereoDelayLines::length()
{
    const Reader reader(*this);
    return reader->length();
}

} // namespace Vor
