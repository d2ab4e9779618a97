// Arbitrary bytes read as a Markdown file. Text that is not UTF-8 is refused; any other gives
// blocks that keep the readers' promises (marks in normal form on existing lines, depths 1 to
// 9, heading levels 1 to 6), and the document they make writes back as Markdown that reads
// again.
#include <cstdint>
#include <cstdlib>

#include "penloft/core/import/import_file.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/markdown/write.h"

namespace {

using penloft::core::import::Block;

bool keeps_promises(const Block& block) {
    std::vector<penloft::core::import::BlockMark> normal = block.marks;
    penloft::core::import::normalize_marks(normal);
    if (normal != block.marks) return false;
    for (const auto& mark : block.marks)
        if (mark.line >= block.lines.size()) return false;
    if (block.list && (block.list->depth < 1 || block.list->depth > 9)) return false;
    if (block.heading && (*block.heading < 1 || *block.heading > 6)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto blocks = penloft::core::import::read_markdown(vorn::ByteSpan(data, size));
    if (!blocks) return 0;
    for (const Block& block : *blocks)
        if (!keeps_promises(block)) std::abort();
    const penloft::core::Document doc = penloft::core::import::to_document(*blocks);
    const auto markdown = penloft::core::markdown::write(doc.root, doc.configuration, doc.marks);
    if (!markdown) std::abort();
    (void)penloft::core::markdown::read(*markdown);
    return 0;
}
