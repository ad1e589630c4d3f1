#include "engine/modules/effects/builtin/time/StereoDelayLines.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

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
        next = std::make_unique<Storage>(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        return false;
    }
    Storage* inUse = current.load(std::memory_order_acquire);
    // Lines no reader has used since the last growth never took over their samples: the new
    // ones take them from where they still are.
    Storage* pending = inUse->carryFrom.exchange(nullptr, std::memory_order_acq_rel);
    next->carryFrom.store(pending != nullptr ? pending : inUse, std::memory_order_relaxed);
    std::unique_ptr<Storage> previous(current.exchange(next.release(), std::memory_order_acq_rel));
    waitForReaders(readers);
    if (pending == nullptr)
        carried = std::move(previous); // what the new lines take over; the older lines are done
    return true;
}

void StereoDelayLines::takeOver(Storage& into)
{
    if (into.carryFrom.load(std::memory_order_acquire) == nullptr)
        return;
    const Storage* from = into.carryFrom.exchange(nullptr, std::memory_order_acq_rel);
    if (from == nullptr)
        return;
    // A sample k places behind the old write position lands k places behind position 0.
    const auto oldLength = static_cast<std::ptrdiff_t>(from->left.size());
    const auto newLength = static_cast<std::ptrdiff_t>(into.left.size());
    const std::ptrdiff_t position = from->writePosition;
    for (auto [source, target] : { std::pair { &from->left, &into.left }, std::pair { &from->right, &into.right } }) {
        std::copy(source->begin(), source->begin() + position, target->begin() + (newLength - position));
        std::copy(source->begin() + position, source->end(), target->begin() + (newLength - oldLength));
    }
    into.writePosition = 0;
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
    // Only the size is read: no take-over, so any thread may ask while a block renders.
    const ReaderScope scope(readers);
    return current.load(std::memory_order_acquire)->length();
}

} // namespace Vor
