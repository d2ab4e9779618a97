#include "penloft/core/storage/read_binary.h"

#include "penloft/core/format/file.h"
#include "vorn/common/overloaded.h"

namespace penloft::core::storage {

std::expected<Loaded, StorageError> read_binary(vorn::ByteSpan content) {
    auto contents = format::read(content);
    if (!contents) return std::unexpected(StorageError(std::move(contents.error())));
    // The configuration is checked against the tree here, and the history read from the
    // "Path" and "Step" chunks joins the snapshot, once both exist.
    Loaded loaded{std::move(contents->document), std::nullopt, std::nullopt};
    std::visit(
        vorn::Overloaded{
            [](std::monostate) {},
            [&](format::EngineHistoryUnreadable) {
                loaded.recovery = Recovery::EngineHistoryUnreadable;
            },
            [&](format::EngineHistory& history) { loaded.snapshot = std::move(history.snapshot); },
        },
        contents->engine_history);
    return loaded;
}

}  // namespace penloft::core::storage
