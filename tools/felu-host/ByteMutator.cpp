#include "tools/felu-host/ByteMutator.h"

namespace FeluHost {

const char* mutationName(Mutation kind)
{
    switch (kind) {
    case Mutation::Truncate: return "truncated";
    case Mutation::FlipBits: return "bit-flipped";
    case Mutation::RandomBytes: return "random";
    }
    return "?";
}

std::string ByteMutator::mutate(const std::string& bytes, Mutation kind)
{
    switch (kind) {
    case Mutation::Truncate: {
        if (bytes.empty())
            return bytes;
        std::uniform_int_distribution<std::size_t> length(0, bytes.size() - 1);
        return bytes.substr(0, length(random));
    }
    case Mutation::FlipBits: {
        std::string flipped = bytes;
        if (flipped.empty())
            return flipped;
        std::uniform_int_distribution<int> count(1, kMaxFlippedBits);
        std::uniform_int_distribution<std::size_t> position(0, flipped.size() * 8 - 1);
        for (int n = count(random); n > 0; --n) {
            const auto bit = position(random);
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        }
        return flipped;
    }
    case Mutation::RandomBytes: {
        std::uniform_int_distribution<std::size_t> length(0, kMaxRandomBytes);
        std::uniform_int_distribution<int> byte(0, 255);
        std::string noise(length(random), '\0');
        for (auto& c : noise)
            c = static_cast<char>(byte(random));
        return noise;
    }
    }
    return bytes;
}

} // namespace FeluHost
