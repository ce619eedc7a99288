// The binary hand-over block as a program receives it. Property: a block that
// decodes encodes back to exactly the same bytes (the form is canonical), and
// damage never decodes. Half of the inputs are wrapped in a valid header
// (magic, version, length, checksum) so that the members' reading is reached
// past the checksum.
#include <cstdint>
#include <vector>

#include "common/handover.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

std::uint32_t Fnv1a(const std::vector<std::uint8_t>& p, std::size_t from) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = from; i < p.size(); ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    if (size > 0 && (data[0] & 1)) {
        // A valid header around the rest as payload.
        bytes = {'V', 'X', 'H', 'B', 1, 0};
        std::vector<std::uint8_t> payload(data + 1, data + size);
        PutU32(bytes, static_cast<std::uint32_t>(payload.size()));
        PutU32(bytes, Fnv1a(payload, 0));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    } else {
        bytes.assign(data, data + size);
    }
    std::optional<HandoverBlock> b = DecodeBlock(bytes);
    if (!b) return 0;
    FUZZ_CHECK(EncodeBlock(*b) == bytes, "a decoded block encodes to other bytes");
    // A changed byte in the payload is damage the checksum catches.
    if (bytes.size() > 14) {
        std::vector<std::uint8_t> damaged = bytes;
        damaged[14 + (size % (bytes.size() - 14))] ^= 0x5A;
        FUZZ_CHECK(!DecodeBlock(damaged), "a damaged block decodes");
    }
    // The text form carries the same block.
    FUZZ_CHECK(EncodeBlock(BlockFromText(BlockToText(*b))) == bytes, "the text form loses a member");
    return 0;
}
