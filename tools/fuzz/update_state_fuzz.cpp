// Arbitrary bytes as "updates.json": refused, or read into a state that writes back to text
// which reads as the same state.
#include <cstdlib>
#include <string_view>

#include "penloft/app/updates/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace penloft::app::updates;
    auto state = read_state(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!state) return 0;
    const std::string text = state_text(*state);
    auto again = read_state(text);
    if (!again || again->install_id != state->install_id || again->last_check != state->last_check ||
        again->extra.size() != state->extra.size() || state_text(*again) != text) {
        std::abort();
    }
    return 0;
}
