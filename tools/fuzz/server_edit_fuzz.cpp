// Edits from a sharing server taken into an open document the way every window takes them: the
// first byte chooses raw bytes, or another peer's sound updates (or snapshot) of the document
// with bytes patched by the input (offset, value pairs). Applying succeeds or is refused; either
// way the window's session still reads its document, builds its projection and takes typing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "penloft/core/plain_text/text_of_nodes.h"
#include "penloft/core/session/session.h"
#include "penloft/shared/fixture/nodes.h"
#include "vorn/doc/export.h"

namespace {

using penloft::core::Session;

void require(bool holds) {
    if (!holds) std::abort();
}

struct Sources {
    vorn::Bytes base_snapshot;
    vorn::Bytes updates;
    vorn::Bytes snapshot;
};

// A document, and what another peer typed into it, exported both ways.
const Sources& sources() {
    static const Sources made = [] {
        Session writer = Session::from_document(
            penloft::shared::fixture::document_from_paragraphs({"First paragraph", "Second one"}));
        Sources out;
        out.base_snapshot = *vorn::export_(writer.peer().doc(), vorn::ExportMode::snapshot());
        const auto before = writer.peer().version_vector();
        (void)writer.insert_text(3, 3, "typed ");
        (void)writer.insert_text(0, 5, "");
        out.updates = *vorn::export_(writer.peer().doc(), vorn::ExportMode::updates(before));
        out.snapshot = *vorn::export_(writer.peer().doc(), vorn::ExportMode::snapshot());
        return out;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Sources& made = sources();
    auto opened = Session::open(made.base_snapshot, std::nullopt, std::nullopt, std::nullopt);
    require(opened.has_value());
    Session session = std::move(*opened);
    vorn::Bytes bytes;
    const uint8_t mode = data[0] % 3;
    if (mode == 0) {
        bytes.assign(data + 1, data + size);
    } else {
        bytes = mode == 1 ? made.updates : made.snapshot;
        for (size_t at = 1; at + 2 < size; at += 3) {
            const size_t offset = (size_t(data[at]) << 8 | data[at + 1]) % bytes.size();
            bytes[offset] = data[at + 2];
        }
    }
    (void)session.apply_remote(bytes, std::nullopt);
    const auto& document = session.document();
    (void)penloft::core::text_of_nodes(document.root, document.configuration);
    const auto projection = session.projection();
    require(projection != nullptr);
    (void)session.insert_text(0, 0, "x");
    return 0;
}
