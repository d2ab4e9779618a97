/*
 * Gives the sentence shown to the user for each way an opening had to make do with less than the
 * whole file. Both switches go without a default, so that compilers which warn about unhandled
 * enumerators can point out a new one.
 */
#include "penloft/core/storage/recovery.h"

namespace penloft::core::storage {

std::string_view notice(Recovery recovery) {
    switch (recovery) {
        case Recovery::EngineHistoryUnreadable:
            return "this penloft's history could not be read; it opened from the text saved "
                   "beside it";
        case Recovery::EngineHistoryNotOfText:
            return "this penloft's history is not of the text saved beside it; it opened from "
                   "the text";
    }
    // Reached only by a value outside the enumerators; the notice is then empty.
    return {};
}

std::string_view notice(DamagedPart part) {
    switch (part) {
        case DamagedPart::Details:
            return "a part of this penloft's file could not be read; its text and its history "
                   "were kept";
        case DamagedPart::Text:
            return "this penloft's text could not be read; it opened from its history, as saved";
    }
    return {};
}

}  // namespace penloft::core::storage
