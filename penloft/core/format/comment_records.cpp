/*
 * Builds comments, with their authors, replies and resolutions, from parsed JSON values. Each
 * record reader hands read_record a table of fields and a lambda that stores the field of a given
 * index; nested records repeat the pattern one level down. The first error ends the whole read:
 * TRY passes it up to read_comments, and no partial map comes back.
 */
#include "penloft/core/format/comment_records.h"

#include <array>

namespace penloft::core::format {
namespace {

using Need = Field::Need;

Read<AuthorKind> read_author_kind(const JsonValue& value) {
    // The result is cast straight to AuthorKind, so the order here must follow the enum's.
    static constexpr std::array<std::string_view, 2> names = {"person", "agent"};
    // Takes {"agent": null} as well as "agent"; a second key or a value other than null is
    // refused.
    if (value.kind == JsonValue::Kind::Object) {
        // The one-key object form of a unit variant.
        if (value.members().size() != 1 ||
            value.members().front().second.kind != JsonValue::Kind::Null)
            return std::unexpected(invalid_type(value, "string or map"));
        // Wrapping the key as a string value lets both forms share one name lookup.
        const JsonValue name = JsonValue::of_string(value.members().front().first);
        return static_cast<AuthorKind>(TRY(read_variant_name(name, names, false)));
    }
    if (value.kind != JsonValue::Kind::String)
        return std::unexpected(invalid_type(value, "string or map"));
    return static_cast<AuthorKind>(TRY(read_variant_name(value, names, false)));
}

Read<Author> read_author(const JsonValue& value) {
    static constexpr std::array<Field, 2> fields{{{"name"}, {"kind"}}};
    Author author;
    // `i` is a position in `fields`, so the table and these tests change together. Returning
    // Read<void> lets TRY hand a failed field back through read_record.
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) author.name = TRY(read_string(v));
        if (i == 1) author.kind = TRY(read_author_kind(v));
        return {};
    };
    TRY(read_record(value, fields, "struct Author", "struct Author with 2 elements", read_field));
    return author;
}

Read<Reply> read_reply(const JsonValue& value) {
    static constexpr std::array<Field, 4> fields{{{"id"}, {"author"}, {"at"}, {"body"}}};
    Reply reply;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) reply.id = TRY(wire_read_ulid(v));
        if (i == 1) reply.author = TRY(read_author(v));
        if (i == 2) reply.at = TRY(read_utc_time(v));
        if (i == 3) reply.body = TRY(read_string(v));
        return {};
    };
    TRY(read_record(value, fields, "struct Reply", "struct Reply with 4 elements", read_field));
    return reply;
}

Read<std::optional<Resolution>> read_resolution(const JsonValue& value) {
    // Null means no resolution and is not an error, so it is caught before the value is read as a
    // record.
    if (value.kind == JsonValue::Kind::Null) return std::optional<Resolution>();
    static constexpr std::array<Field, 2> fields{{{"by"}, {"at"}}};
    Resolution resolution;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) resolution.by = TRY(read_author(v));
        if (i == 1) resolution.at = TRY(read_utc_time(v));
        return {};
    };
    TRY(read_record(value, fields, "struct Resolution", "struct Resolution with 2 elements",
                    read_field));
    return resolution;
}

Read<Comment> read_comment(const JsonValue& value) {
    // Only `replies` and `resolved` may be absent; the member then keeps the default it got from
    // Comment.
    static constexpr std::array<Field, 5> fields{
        {{"author"}, {"at"}, {"body"}, {"replies", Need::Optional}, {"resolved", Need::Optional}}};
    Comment comment;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) comment.author = TRY(read_author(v));
        if (i == 1) comment.at = TRY(read_utc_time(v));
        if (i == 2) comment.body = TRY(read_string(v));
        if (i == 3) comment.replies = TRY(read_list<Reply>(v, read_reply));
        if (i == 4) comment.resolved = TRY(read_resolution(v));
        return {};
    };
    TRY(read_record(value, fields, "struct Comment", "struct Comment with 5 elements", read_field));
    return comment;
}

}  // namespace

Read<Ulid> wire_read_ulid(const JsonValue& value) {
    const std::string text = TRY(read_string(value));
    auto id = Ulid::parse(text);
    if (!id) return std::unexpected(std::string(id.error()));
    return *id;
}

Read<UtcTime> read_utc_time(const JsonValue& value) {
    // Tested here rather than left to read_string, so that the error for a wrong type names the
    // date form expected.
    if (value.kind != JsonValue::Kind::String)
        return std::unexpected(invalid_type(value, "an RFC 3339 formatted date and time string"));
    const auto time = parse_rfc3339(value.string());
    if (!time) return std::unexpected(std::string("input is not an RFC 3339 date and time"));
    return *time;
}

Read<std::map<std::string, Comment>> read_comments(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::Object) return std::unexpected(invalid_type(value, "a map"));
    std::map<std::string, Comment> comments;
    // Ids are kept as they stand, without a ULID check, and the map sorts by them. Should an id
    // come twice among the members, the later comment replaces the earlier.
    for (const auto& [id, member] : value.members())
        comments[id] = TRY(read_comment(member));
    return comments;
}

}  // namespace penloft::core::format
