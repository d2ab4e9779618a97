/*
 * Writes the enumerator's name for a position unit into debug output; a value outside the five
 * enumerators matches no case and writes nothing.
 */
#include "vorn/state/richtext/pos_unit.h"

namespace vorn::richtext {

void debug_fmt(DebugOut& out, PosUnit unit) {
    switch (unit) {
        case PosUnit::Bytes:
            out.write("Bytes");
            return;
        case PosUnit::Unicode:
            out.write("Unicode");
            return;
        case PosUnit::Utf16:
            out.write("Utf16");
            return;
        case PosUnit::Event:
            out.write("Event");
            return;
        case PosUnit::Entity:
            out.write("Entity");
            return;
    }
}

}  // namespace vorn::richtext
