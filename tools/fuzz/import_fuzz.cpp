// Arbitrary bytes imported into a document that already holds history, as a whole blob or (first
// byte odd) as an updates body under a correct header, so that the checksum does not stop every
// input: the import succeeds or fails with an error, a failed one leaves the document's version as
// it was, and whatever was taken can be exported and read back.
#include "vorn/common/fatal.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/encoding/blob_header.h"

namespace {

vorn::VornDoc doc_with_history() {
    vorn::VornDoc doc = vorn::VornDoc::new_doc();
    doc->peer->store(1);
    vorn::start_auto_commit_txn(doc);
    (void)vorn::get_map(doc, "m").insert("k", vorn::VornValue::from_i64(1));
    (void)vorn::get_text(doc, "t").insert(0, "ab", vorn::richtext::PosUnit::Unicode);
    vorn::commit_with(doc, vorn::CommitOptions{});
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vorn::VornDoc doc = doc_with_history();
    const vorn::VersionVector before = doc->op_log->lock()->vv();
    vorn::Bytes input(data, data + size);
    if (size > 0 && (data[0] & 1)) {
        input = *vorn::encode_blob_with_header(
            vorn::EncodeMode::UpdatesBody, vorn::kBlobHeaderLen,
            [&](vorn::Bytes& out) -> vorn::Result<void, vorn::VornEncodeError> {
                out.insert(out.end(), data + 1, data + size);
                return {};
            });
    }
    const auto imported = vorn::import(doc, input);
    if (!imported) {
        if (!(doc->op_log->lock()->vv() == before))
            vorn::fatal("a failed import changed the op log");
        return 0;
    }
    const auto blob = vorn::export_(doc, vorn::ExportMode::updates({}));
    if (!blob) vorn::fatal("an updates export failed");
    const vorn::VornDoc copy = vorn::VornDoc::new_doc();
    if (!vorn::import(copy, *blob)) vorn::fatal("an exported blob does not import");
    return 0;
}
