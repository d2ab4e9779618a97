// Readers of the comment threads of a JSON document file: the "comments" object into comments
// by id text, with their authors, replies and resolutions; and the ULID and date-time texts that
// the legacy history shares with them. Pure functions; any thread.
#pragma once

#include <map>
#include <string>

#include "penloft/core/format/json_value.h"
#include "penloft/core/format/record_reader.h"
#include "penloft/core/model/document.h"

namespace penloft::core::format {

// Ordered by the bytes of the id text; any text is an id here.
Read<std::map<std::string, Comment>> read_comments(const JsonValue& value);

// A ULID text in either case: "invalid length" or "invalid character" otherwise.
Read<Ulid> wire_read_ulid(const JsonValue& value);

// An RFC 3339 date-time text, its offset taken away.
Read<UtcTime> read_utc_time(const JsonValue& value);

}  // namespace penloft::core::format
