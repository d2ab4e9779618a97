// Marks on one text container: setting and removing a mark over a range, and inserting text
// that carries exactly the requested marks. Record into the open transaction; commit nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "penloft/core/model/marks.h"
#include "penloft/core/model/result.h"
#include "vorn/handler/text_handler.h"

namespace penloft::core {

// Sets (or with `set` false removes) the mark over [start, end) clamped to the text; a range
// that holds nothing after clamping records nothing.
[[nodiscard]] Result<void> set_mark_range(const vorn::TextHandler& text, Mark mark, uint64_t start,
                                          uint64_t end, bool set);
// Inserts at `pos` and leaves exactly `marks` on the inserted characters; their range comes
// back.
[[nodiscard]] Result<std::pair<uint64_t, uint64_t>> insert_with_marks(const vorn::TextHandler& text,
                                                                      uint64_t pos,
                                                                      std::string_view s,
                                                                      std::span<const Mark> marks);

}  // namespace penloft::core
