#include "dsp/content/Z5ContentItem.h"

#include "dsp/content/Content.h"

#include <cstring>

namespace Ysk::Z5M {
namespace Z5ContentItemHelpers {

char* copyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(text) + 1;
    char* copy = new char[length];
    std::memcpy(copy, text, length);
    return copy;
}

} // namespace Z5ContentItemHelpers

void freeContentData(void* data) { delete[] static_cast<std::uint8_t*>(data); }

Z5ContentItem::Z5ContentItem(const char* itemName, void* itemData, std::uint32_t itemSize, content* itemOwner)
    : name(Z5ContentItemHelpers::copyText(itemName))
    , data(itemData)
    , size(itemSize)
    , owner(itemOwner)
{
}

Z5ContentItem::~Z5ContentItem()
{
    delete[] name;
    freeContentData(data);
}

void Z5ContentItem::retain() { refCount.fetch_add(1, std::memory_order_relaxed); }

void Z5ContentItem::release()
{
    // Read while this reference still keeps the item listed: once the count drops, the
    // cache's thread may unload and delete it.
    content* const listedBy = owner;
    const std::int32_t previous = refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (previous > 1)
        return;
    if (listedBy != nullptr)
        listedBy->countRelease();
    else if (previous == 1) // an extra release of an unlisted item must not delete it twice
        delete this;
}

void Z5ContentItem::setName(const char* newName)
{
    char* copy = Z5ContentItemHelpers::copyText(newName);
    delete[] name;
    name = copy;
}

} // namespace Ysk::Z5M
