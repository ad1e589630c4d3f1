#pragma once
// Named output values of a module (its Zmod outputs), each in 0..1. Outputs are added only
// in the owner's constructor, so indexes never change and the lists never grow while the
// module runs; values are single floats written and read as relaxed atomics from any thread.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class VorZmodSource {
public:
    VorZmodSource() = default;
    virtual ~VorZmodSource() = default;
    VorZmodSource(const VorZmodSource&) = delete;
    VorZmodSource& operator=(const VorZmodSource&) = delete;

    std::size_t getNumZmodOutputs() const { return zmodNames.size(); }
    const std::string& getZmodName(std::size_t index) const { return zmodNames[index]; }
    // 0 for an index outside the outputs (negative included).
    float getZmodValue(int index) const;
    // Limited to 0..1; nothing for an index outside the outputs.
    void setZmodValue(int index, float value);

protected:
    // Constructor only: appends an output and answers its index.
    std::size_t addZmodOutput(const std::string& name, float initial);

private:
    std::vector<std::string> zmodNames;
    std::vector<std::unique_ptr<std::atomic<float>>> zmodValues;
};

} // namespace Vor
