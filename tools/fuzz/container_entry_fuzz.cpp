// Arbitrary bytes read as a container's entry, step by step: the header, the value part (read
// only and kept), the whole state. Each step must fail with a DecodeError or succeed; a decoded
// state must keep the value read before, and its entry must read back to the same value and be
// written again to the same bytes.
#include <cstdlib>

#include "vorn/doc/config.h"
#include "vorn/state/store/container_wrapper.h"

namespace {

constexpr vorn::PeerID kPeer = 7;

void require(bool holds) {
    if (!holds) std::abort();
}

template <class T>
bool failed_to_decode(const vorn::Result<T, vorn::VornError>& result) {
    if (result) return false;
    require(result.error().template get<vorn::VornError::DecodeError>() != nullptr);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto styles = vorn::DocConfig::new_default().text_styles;
    auto wrapper =
        vorn::ContainerWrapper::new_from_bytes(vorn::kv::SharedBytes::copy_of({data, size}));
    if (failed_to_decode(wrapper)) return 0;
    require(wrapper->encode() == vorn::kv::SharedBytes::copy_of({data, size}));
    const auto idx = vorn::ContainerIdx::from_type_and_slot(wrapper->kind(), 1);
    const auto readonly = wrapper->get_value_readonly(idx, kPeer);
    const auto value = wrapper->get_value(idx, kPeer);
    require(readonly.has_value() == value.has_value());
    if (failed_to_decode(value)) return 0;
    require(*readonly == *value);
    if (failed_to_decode(vorn::decode_container_state(*wrapper, idx, styles, kPeer))) return 0;
    require(wrapper->is_state_decoded() && wrapper->state()->get_value() == *value);

    const vorn::kv::SharedBytes written = wrapper->encode();
    auto again = vorn::ContainerWrapper::new_from_bytes(written);
    require(again.has_value());
    require(vorn::decode_container_state(*again, idx, styles, kPeer).has_value());
    require(again->state()->get_value() == *value);
    require(again->encode() == written);
    return 0;
}
