// Arbitrary bytes read as a text container's stored state (value part, then state part): the
// read succeeds or fails with an error. A state that reads is built and read in every unit, and
// it writes the same bytes built as unbuilt, bytes that read back to themselves.
#include <cstdlib>

#include "vorn/state/richtext/richtext_state_codec.h"

namespace {

using namespace vorn;
using namespace vorn::richtext;

Bytes encode(const LazyRichtextState& state) {
    Bytes out;
    encode_richtext_state(state, out);
    return out;
}

void read_everything(RichtextState& state) {
    state.check();
    (void)state.get_delta();
    const uint64_t chars = state.len(PosUnit::Unicode);
    if (!state.get_text_slice(0, chars, PosUnit::Unicode)) std::abort();
    for (const PosUnit unit :
         {PosUnit::Bytes, PosUnit::Unicode, PosUnit::Utf16, PosUnit::Event, PosUnit::Entity}) {
        const uint64_t len = state.len(unit);
        for (const uint64_t pos : {uint64_t{0}, len / 3, len / 2, len}) {
            const uint64_t event = state.index_to_event_index(pos, unit);
            if (event > chars) std::abort();
            if (state.event_index_to_unit(event, unit) > len) std::abort();
            if (state.find_text_insert_pos(pos, unit).entity_index > state.len(PosUnit::Entity)) {
                std::abort();
            }
            (void)state.entity_ranges_for_text_range(pos / 2, pos - pos / 2, unit);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = decode_text_value(ByteSpan(data, size));
    if (!value) return 0;
    auto decoded = decode_richtext_state(value->text, value->rest);
    if (!decoded) return 0;
    const Bytes unbuilt = encode(*decoded);
    read_everything(decoded->get());
    if (encode(*decoded) != unbuilt) std::abort();
    const auto again = decode_text_value(unbuilt);
    if (!again) std::abort();
    const auto reread = decode_richtext_state(again->text, again->rest);
    if (!reread || encode(*reread) != unbuilt) std::abort();
    return 0;
}
