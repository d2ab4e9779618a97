// The JSON object {"since_seq": n} that a join and a fetch carry.
#pragma once

#include <cstdint>

#include "penloft/app/sharing/frames.h"

namespace penloft::app::sharing {

inline Json since_seq_payload(uint64_t seq) {
    Json payload = Json::of_kind(Json::Kind::Object);
    Json number;
    number.kind = Json::Kind::UInt;
    number.unsigned_integer = seq;
    payload.members_to_fill().emplace_back("since_seq", std::move(number));
    return payload;
}

}  // namespace penloft::app::sharing
