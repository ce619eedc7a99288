// The text form of the hand-over block (vxdrive --block-in). Property: what
// a text reads as is written out and read back as the same block, and the
// binary form carries that block unchanged.
#include <cstdint>

#include "common/handover.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HandoverBlock b = BlockFromText(fuzz::Text(data, size));
    std::vector<std::uint8_t> bytes = EncodeBlock(b);
    std::string text = BlockToText(b);
    HandoverBlock again = BlockFromText(text);
    FUZZ_CHECK(EncodeBlock(again) == bytes, "the text form does not read back as the same block");
    FUZZ_CHECK(BlockToText(again) == text, "the text form is not stable");
    std::optional<HandoverBlock> decoded = DecodeBlock(bytes);
    FUZZ_CHECK(decoded.has_value(), "an encoded block does not decode");
    FUZZ_CHECK(BlockToText(*decoded) == text, "the binary form changes the block");
    return 0;
}
