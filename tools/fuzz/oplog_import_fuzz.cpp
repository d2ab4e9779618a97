// Arbitrary bytes loaded as an exported change store into a fresh op log: the load succeeds
// or fails with an error, and a loaded history can be walked in causal order.
#include "vorn/common/arena.h"
#include "vorn/doc/config.h"
#include "vorn/oplog/oplog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto arena = std::make_shared<vorn::SharedArena>();
    vorn::OpLog oplog(arena, vorn::DocConfig::new_default());
    if (!oplog.load_oplog_section(vorn::kv::SharedBytes::copy_of(vorn::ByteSpan(data, size)))) {
        return 0;
    }
    auto iter = oplog.iter_causal_changes({}, {}, oplog.vv(), oplog.frontiers());
    while (iter.next()) {
    }
    return 0;
}
