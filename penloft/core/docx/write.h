// The DOCX writer: blocks to a WordprocessingML package, built in memory. A default paragraph
// style, six heading styles, a bulleted and a numbered list definition, and runs with bold,
// italic, strike and underline. The same blocks always give the same bytes. Pure function;
// any thread.
#pragma once

#include <vector>

#include "penloft/core/import/block.h"
#include "vorn/common/bytes.h"

namespace penloft::core::docx {

// Never fails. Characters that XML cannot hold are left out of the text.
vorn::Bytes write(const std::vector<import::Block>& blocks);

}  // namespace penloft::core::docx
