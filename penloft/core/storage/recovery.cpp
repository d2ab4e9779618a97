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
    return {};
}

}  // namespace penloft::core::storage
