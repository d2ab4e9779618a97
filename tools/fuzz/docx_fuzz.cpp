// Arbitrary bytes opened as a DOCX package: the archive, the caps on its parts and the XML
// reading never stop the program; and, so that the fuzzer need not forge zip checksums to reach
// them, read as the styles, numbering, document and notes parts themselves.
#include <string_view>

#include "penloft/core/docx/read.h"

using namespace penloft::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vorn::ByteSpan bytes(data, size);
    (void)docx::read(bytes);
    if (!vorn::is_utf8(bytes)) return 0;
    const std::string_view text = vorn::as_text(bytes);
    const auto styles = docx::read_styles(text);
    const auto numbering = docx::read_numbering(text);
    docx::NoteReferences references;
    (void)docx::read_document(text, styles.value_or(docx::StyleTable{}),
                              numbering.value_or(docx::Numbering{}), references);
    (void)docx::read_notes(text, "word/footnotes.xml", styles.value_or(docx::StyleTable{}),
                           numbering.value_or(docx::Numbering{}), references);
    return 0;
}
