/*
 * Turns a CheckRequest into a query address, fetches it and reads the JSON answer into a Release.
 * fetch_release drives the steps: check_url builds the address, perform delivers the body in
 * pieces through a size-limiting sink, and read_answer sees that body only after a status of 200.
 * Trouble on the way ends in a CheckError, while an empty optional means that nothing newer is on
 * offer. No state is kept between checks.
 */
#include "penloft/app/updates/check.h"

#include <curl/curl.h>

#include <memory>

#include <fmt/format.h>

#include "penloft/app/updates/http.h"
#include "penloft/app/updates/server.h"
#include "penloft/core/format/json_value.h"

namespace penloft::app::updates {

namespace format = penloft::core::format;
using format::JsonValue;

namespace {

// Encodes byte by byte, so a multi-byte UTF-8 character becomes several escapes. For example "a
// b+c" becomes "a+b%2Bc": the space turns into a plus, so a real plus has to be escaped.
std::string form_encode(std::string_view text) {
    std::string out;
    // The bytes are taken as unsigned because std::isalnum is undefined for negative values, which
    // a plain char above 127 can have.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// The three number kinds share one wording, so a size of the wrong number kind reads "field `size`
// is a number, expected an unsigned integer".
std::string_view kind_name(JsonValue::Kind kind) {
    switch (kind) {
        case JsonValue::Kind::Null: return "null";
        case JsonValue::Kind::Bool: return "a boolean";
        case JsonValue::Kind::Int:
        case JsonValue::Kind::UInt:
        case JsonValue::Kind::Float: return "a number";
        case JsonValue::Kind::String: return "a string";
        case JsonValue::Kind::Array: return "an array";
        case JsonValue::Kind::Object: return "an object";
    }
    return "a value";
}

// The last segment of the address's path as written, or nothing when the path ends in "/".
std::optional<std::string> file_name_of(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    // With no flags set, libcurl refuses an address without a scheme instead of guessing one. The
    // path part excludes the query, so a path and query of "/dl/app.bin?x=1" give "app.bin".
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* path = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK || path == nullptr) {
        return std::nullopt;
    }
    // The path belongs to libcurl's allocator, so it is copied first and then released with
    // curl_free.
    std::string text(path);
    curl_free(path);
    const size_t slash = text.rfind('/');
    std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    // Joined to a folder, "." and ".." would name the folder itself or its parent rather than a
    // file in it.
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return last;
}

}  // namespace

std::string CheckError::message() const {
    switch (kind_) {
        case Kind::Unreachable: return fmt::format("the update server could not be reached: {}", text_);
        case Kind::Answered: return fmt::format("the update server answered {}", status_);
        case Kind::Unreadable: return fmt::format("the update server's answer could not be read: {}", text_);
    }
    return {};
}

std::string check_url(const CheckRequest& request) {
    std::string url = service_url(request.server, "/api/updates/penloft");
    url += "?version=" + form_encode(request.version.to_string());
    url += "&target=" + form_encode(request.target);
    url += "&channel=" + form_encode(request.channel);
    if (request.install_id) url += "&install_id=" + to_string(*request.install_id);
    // An absent and an empty os_version are treated alike; the parameter is sent in both cases,
    // unlike install_id, which is dropped when unset.
    const bool known = request.os_version && !request.os_version->empty();
    url += "&os_version=" + form_encode(known ? *request.os_version : "unknown");
    return url;
}

std::expected<std::optional<Release>, CheckError> read_answer(std::string_view body,
                                                              const Version& running) {
    // Repeated keys are kept by the parser so that the loop below can report them as an error
    // instead of one value silently winning.
    auto parsed = format::parse_json(body, format::RepeatedKeys::Kept);
    if (!parsed) return std::unexpected(CheckError::unreadable(parsed.error()));
    if (parsed->kind != JsonValue::Kind::Object) {
        return std::unexpected(CheckError::unreadable(
            fmt::format("the answer is {}, not an object", kind_name(parsed->kind))));
    }
    // The positions in this list are used as bare indexes below (0 is version, 2 is notes, 4 is
    // size), so a change of order must be carried through the whole method.
    static constexpr std::string_view names[] = {"version", "required", "notes", "url",
                                                 "size", "sha256", "signature"};
    // These point into `parsed`, which must stay alive and unchanged until the Release is filled.
    const JsonValue* found[7] = {};
    // Keys that are not in the list are passed over, so an answer with extra fields is still
    // accepted.
    for (const auto& [key, value] : parsed->members()) {
        for (size_t i = 0; i < 7; ++i) {
            if (key != names[i]) continue;
            if (found[i]) return std::unexpected(CheckError::unreadable(fmt::format("duplicate field `{}`", key)));
            found[i] = &value;
        }
    }
    const auto wrong = [](std::string_view key, const JsonValue& value, std::string_view wanted) {
        return std::unexpected(CheckError::unreadable(
            fmt::format("field `{}` is {}, expected {}", key, kind_name(value.kind), wanted)));
    };
    // Only notes, at index 2, may be missing. This loop has to come before the kind checks, which
    // dereference the other six pointers without a test.
    for (size_t i = 0; i < 7; ++i) {
        if (!found[i] && i != 2) {
            return std::unexpected(CheckError::unreadable(fmt::format("missing field `{}`", names[i])));
        }
    }
    for (const size_t i : {size_t{0}, size_t{3}, size_t{5}, size_t{6}}) {
        if (found[i]->kind != JsonValue::Kind::String) return wrong(names[i], *found[i], "a string");
    }
    if (found[1]->kind != JsonValue::Kind::Bool) return wrong("required", *found[1], "a boolean");
    if (found[4]->kind != JsonValue::Kind::UInt) return wrong("size", *found[4], "an unsigned integer");
    if (found[2] && found[2]->kind != JsonValue::Kind::Null && found[2]->kind != JsonValue::Kind::String) {
        return wrong("notes", *found[2], "a string or null");
    }

    const std::string& version_text = found[0]->string();
    auto version = parse_version(version_text);
    if (!version) {
        return std::unexpected(CheckError::unreadable(fmt::format("version {}: {}", version_text, version.error())));
    }
    // An equal version counts as not newer. The address is examined only after this, so an
    // unusable url matters only when the release would be offered.
    if (!(*version > running)) return std::optional<Release>();
    const std::string& url = found[3]->string();
    auto file_name = file_name_of(url);
    if (!file_name) return std::unexpected(CheckError::unreadable(fmt::format("url {} names no file", url)));
    Release release;
    release.file_name = std::move(*file_name);
    release.url = url;
    release.size = found[4]->unsigned_integer;
    // A missing notes field and an explicit null both leave release.notes empty.
    if (found[2] && found[2]->kind == JsonValue::Kind::String) release.notes = found[2]->string();
    release.signature = found[6]->string();
    release.sha256 = found[5]->string();
    release.version = std::move(*version);
    release.required = found[1]->boolean;
    return std::optional<Release>(std::move(release));
}

std::expected<std::optional<Release>, CheckError> fetch_release(const CheckRequest& request) {
    HttpRequest http;
    http.url = check_url(request);
    http.user_agent = "Penloft/" + request.version.to_string();
    http.timeout = std::chrono::seconds(30);
    std::string body;
    bool too_long = false;
    auto answered = perform(http, [&](std::string_view piece) {
        // The size is tested before the append, so `body` never grows past the limit; an answer of
        // exactly kAnswerLimit bytes is still accepted.
        if (body.size() + piece.size() > kAnswerLimit) {
            too_long = true;
            return false;
        }
        body.append(piece);
        return true;
    });
    if (!answered) {
        // When the sink stops the transfer, perform reports only that the body was refused, so the
        // flag is used to give the real cause.
        if (too_long) {
            return std::unexpected(CheckError::unreachable(
                fmt::format("the answer is longer than {} bytes", kAnswerLimit)));
        }
        return std::unexpected(CheckError::unreachable(answered.error().text));
    }
    // A 204 carries no body to parse and means that there is no update, so it must be handled
    // before the test for 200.
    if (answered->status == 204) return std::optional<Release>();
    if (answered->status != 200) return std::unexpected(CheckError::answered(answered->status));
    return read_answer(body, request.version);
}

}  // namespace penloft::app::updates
