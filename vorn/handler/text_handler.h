// The text handler: plain and styled text of a rich-text container. Same threading as every
// handler (handler_core.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "vorn/common/debug.h"
#include "vorn/handler/handler_core.h"
#include "vorn/state/richtext/pos_unit.h"
#include "vorn/state/richtext/richtext_state.h"

namespace vorn {

// Positions and lengths are in a caller-chosen unit; Event counts like Unicode.
class TextHandler {
public:
    using PosUnit = richtext::PosUnit;

    explicit TextHandler(AttachedHandler attached);
    static TextHandler new_detached();

    bool is_attached() const { return std::holds_alternative<AttachedHandler>(inner_); }
    ContainerID id() const;
    [[nodiscard]] Result<const AttachedHandler*, VornError> inner_state() const;

    // In Unicode scalar values.
    uint64_t len() const;
    uint64_t len_in_unit(PosUnit unit) const;
    uint64_t len_utf8() const { return len_in_unit(PosUnit::Bytes); }
    uint64_t len_utf16() const { return len_in_unit(PosUnit::Utf16); }
    // None past the text in `from`, or when exactly one side is Entity; a Bytes or Utf16 index
    // inside a character names the boundary before it.
    std::optional<uint64_t> convert_pos(uint64_t index, PosUnit from, PosUnit to) const;
    // A Bytes or Utf16 position inside a character fails; positions past the end pass, the
    // callers check bounds themselves.
    [[nodiscard]] Result<void, VornError> check_char_boundary(uint64_t pos, PosUnit unit) const;

    // Detached only so far: an attached handler answers NotImplemented.
    [[nodiscard]] Result<void, VornError> insert(uint64_t pos, std::string_view text,
                                                 PosUnit unit) const;
    // Removes [pos, pos + len); len 0 succeeds at any position.
    [[nodiscard]] Result<void, VornError> delete_(uint64_t pos, uint64_t len, PosUnit unit) const;
    // The plain text as a string value.
    VornValue get_value() const;

    friend void debug_fmt(DebugOut& out, const TextHandler& handler);

private:
    using State = DetachedState<richtext::RichtextState>;
    explicit TextHandler(std::shared_ptr<State> state);
    std::variant<AttachedHandler, std::shared_ptr<State>> inner_;
};

}  // namespace vorn
