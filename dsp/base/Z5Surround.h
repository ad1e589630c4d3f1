#pragma once
// Second base of the library's effects and of its stream manager: lets an owner hold
// either through one pointer and delete it. No state; any thread that owns the object.

namespace Ysk::Z5M {

class Z5Surround {
public:
    virtual ~Z5Surround() = default;
};

} // namespace Ysk::Z5M
