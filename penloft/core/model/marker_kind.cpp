/*
 * Gives each marker type its attribute name and its projection width; a value outside the enum
 * falls through to those of a break.
 */
#include "penloft/core/model/marker_kind.h"

namespace penloft::core {

std::string_view MarkerKind::name() const {
    switch (type) {
        case Type::Item: return "item";
        case Type::Para: return "para";
        case Type::Section: return "section";
        case Type::Break: return "break";
    }
    return "break";
}

uint64_t MarkerKind::width() const {
    switch (type) {
        case Type::Item: return 2;
        case Type::Para: return 2;
        case Type::Section: return 5;
        case Type::Break: return 1;
    }
    return 1;
}

}  // namespace penloft::core
