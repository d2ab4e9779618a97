/*
 * Loads a recorded editing session from a gzipped JSON file into an EditingTrace. The data passes
 * through three steps: gunzip_file unpacks the file into one string, JsonReader turns that into a
 * tree of Json values, and read_txn and read_patch check the tree and copy it into plain structs.
 * A failure in a step comes back as an empty optional, and load_editing_trace alone turns it into
 * a message. The loader checks shape and number ranges; it does not replay the patches to see
 * whether they lead to the end content.
 */
#include "editing_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <variant>

#include <zlib.h>

namespace vorn::traces {

namespace {

// The whole decompressed file, or none.
std::optional<std::string> gunzip_file(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string out;
    char buffer[1 << 16];
    int read = 0;
    // gzread returns 0 at the end of the data and a negative number on an error, so the last value
    // of read tells the two apart after the loop.
    while ((read = gzread(file, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(read));
    const bool ok = read == 0;
    // Closed before the result is looked at, so the failing path releases the file too.
    gzclose(file);
    if (!ok) return std::nullopt;
    return out;
}

// Just enough JSON for trace files: objects, arrays, strings, integers, true/false/null.
struct Json;
using JsonArray = std::vector<Json>;
using JsonObject = std::vector<std::pair<std::string, Json>>;
// The vector aliases above name Json before it is complete, which std::vector permits; that is how
// the type can contain itself. Numbers are kept as double, exact for whole numbers up to 2^53.
struct Json {
    std::variant<std::nullptr_t, bool, double, std::string, JsonArray, JsonObject> value;

    // Searches in file order, so the first of two equal keys wins. A value that is not an object
    // gives null just like a missing key, which lets callers test for both at once. The pointer is
    // good only while this Json lives unchanged.
    const Json* field(std::string_view name) const {
        const auto* object = std::get_if<JsonObject>(&value);
        if (object == nullptr) return nullptr;
        for (const auto& [key, v] : *object)
            if (key == name) return &v;
        return nullptr;
    }
    const JsonArray* array() const { return std::get_if<JsonArray>(&value); }
    const std::string* string() const { return std::get_if<std::string>(&value); }
    const double* number() const { return std::get_if<double>(&value); }
};

// A recursive descent parser with a single cursor, at_, that only moves forward, so one reader
// serves one document. The text must be followed by a null byte, because read_number hands it to
// strtod, which knows no length; the std::string that load_editing_trace passes has one.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    std::optional<Json> read_document() {
        std::optional<Json> value = read(0);
        skip_space();
        // Anything but white space after the value makes the whole document invalid.
        if (!value || at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    // Bounds the recursion, so deeply nested input fails instead of using up the stack. The
    // outermost value has depth 0, and a position inside a patch reaches only depth 5.
    static constexpr int kMaxDepth = 64;

    void skip_space() {
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr)
            ++at_;
    }
    // Skips white space before looking, so the callers need not; on a mismatch the character stays
    // unread.
    bool eat(char c) {
        skip_space();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Unlike eat, this skips no white space, which read_string relies on: a space inside a string
    // is content.
    bool eat_word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // The first character decides the kind of value. The functions for objects, arrays and strings
    // start with the cursor still on that opening character and step over it themselves.
    std::optional<Json> read(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        skip_space();
        if (at_ >= text_.size()) return std::nullopt;
        switch (text_[at_]) {
            case '{':
                return read_object(depth);
            case '[':
                return read_array(depth);
            case '"': {
                std::optional<std::string> s = read_string();
                if (!s) return std::nullopt;
                return Json{std::move(*s)};
            }
            case 't':
                if (eat_word("true")) return Json{true};
                return std::nullopt;
            case 'f':
                if (eat_word("false")) return Json{false};
                return std::nullopt;
            case 'n':
                if (eat_word("null")) return Json{nullptr};
                return std::nullopt;
            default:
                return read_number();
        }
    }

    std::optional<Json> read_object(int depth) {
        ++at_;
        JsonObject object;
        if (eat('}')) return Json{std::move(object)};
        do {
            // read_string expects the quote right at the cursor. After a comma a key must follow,
            // so a trailing comma before the closing brace fails here.
            skip_space();
            std::optional<std::string> key = read_string();
            if (!key || !eat(':')) return std::nullopt;
            std::optional<Json> value = read(depth + 1);
            if (!value) return std::nullopt;
            object.emplace_back(std::move(*key), std::move(*value));
        } while (eat(','));
        if (!eat('}')) return std::nullopt;
        return Json{std::move(object)};
    }

    std::optional<Json> read_array(int depth) {
        ++at_;
        JsonArray array;
        if (eat(']')) return Json{std::move(array)};
        do {
            // After a comma this must find a value; a closing bracket ends up in read_number,
            // which finds no digits and fails.
            std::optional<Json> value = read(depth + 1);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
        } while (eat(','));
        if (!eat(']')) return std::nullopt;
        return Json{std::move(array)};
    }

    std::optional<Json> read_number() {
        const char* begin = text_.data() + at_;
        char* end = nullptr;
        const double value = std::strtod(begin, &end);
        // strtod leaves end at begin when it finds no number, which also catches characters that
        // start no JSON value.
        if (end == begin) return std::nullopt;
        at_ += static_cast<size_t>(end - begin);
        return Json{value};
    }

    // Reads exactly four hex digits, the first one highest: 00e9 gives 0xE9. The length is checked
    // once up front, so the loop can read without further checks.
    std::optional<uint32_t> read_hex4() {
        if (at_ + 4 > text_.size()) return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    // Puts the high bits into the lead byte and six bits into each byte after it. For é, 0xE9, the
    // shift by 6 leaves 3 and the lower bits are 0x29, giving the bytes C3 A9.
    static void append_utf8(std::string& out, uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::optional<std::string> read_string() {
        if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
        ++at_;
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return out;
            if (c != '\\') {
                // Bytes outside escapes are copied as they are, so UTF-8 text passes through
                // unchanged.
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return std::nullopt;
            const char escaped = text_[at_++];
            switch (escaped) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    std::optional<uint32_t> unit = read_hex4();
                    if (!unit) return std::nullopt;
                    uint32_t code = *unit;
                    // A surrogate pair names one character above U+FFFF.
                    if (code >= 0xD800 && code < 0xDC00 && eat_word("\\u")) {
                        const std::optional<uint32_t> low = read_hex4();
                        if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
                        // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) +
                        // 0x200, which is 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    append_utf8(out, code);
                    break;
                }
                default:
                    // Covers the quote, the backslash and the slash, which stand for themselves.
                    out += escaped;
                    break;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    std::string_view text_;
    size_t at_ = 0;
};

// A whole number in [0, limit), or none.
std::optional<uint64_t> read_index(const Json& json, uint64_t limit) {
    const double* value = json.number();
    // The range is checked before the cast, because converting a double that does not fit uint64_t
    // is undefined. The comparison with floor refuses fractions such as 1.5.
    if (value == nullptr || *value < 0 || *value >= static_cast<double>(limit) ||
        std::floor(*value) != *value) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(*value);
}

std::optional<TracePatch> read_patch(const Json& json) {
    // Below 2^53, so each whole number under the limit has an exact double.
    constexpr uint64_t kMaxPos = uint64_t{1} << 52;
    const JsonArray* fields = json.array();
    if (fields == nullptr || fields->size() != 3) return std::nullopt;
    const std::optional<uint64_t> pos = read_index((*fields)[0], kMaxPos);
    const std::optional<uint64_t> del = read_index((*fields)[1], kMaxPos);
    const std::string* insert = (*fields)[2].string();
    if (!pos || !del || insert == nullptr) return std::nullopt;
    return TracePatch{*pos, *del, *insert};
}

// The txn at `index`, or none.
std::optional<TraceTxn> read_txn(const Json& json, uint32_t index) {
    // Far more writers than any recorded session had.
    constexpr uint64_t kMaxAgents = 1024;
    // Patches must be present, though the list may be empty; agent and parents may be missing and
    // then keep their defaults. If present they must be well formed, or the whole txn is refused.
    const Json* patches = json.field("patches");
    if (patches == nullptr || !patches->array()) return std::nullopt;
    TraceTxn txn;
    for (const Json& patch : *patches->array()) {
        std::optional<TracePatch> read = read_patch(patch);
        if (!read) return std::nullopt;
        txn.patches.push_back(std::move(*read));
    }
    if (const Json* agent = json.field("agent")) {
        const std::optional<uint64_t> read = read_index(*agent, kMaxAgents);
        if (!read) return std::nullopt;
        txn.agent = static_cast<uint32_t>(*read);
    }
    if (const Json* parents = json.field("parents")) {
        if (!parents->array()) return std::nullopt;
        for (const Json& parent : *parents->array()) {
            // With the txn's own index as the limit, a parent can only be an earlier txn. The
            // first txn has limit 0, so a parent listed there is refused.
            const std::optional<uint64_t> read = read_index(parent, index);
            if (!read) return std::nullopt;
            txn.parents.push_back(static_cast<uint32_t>(*read));
        }
    }
    return txn;
}

}  // namespace

size_t EditingTrace::patch_count() const {
    size_t n = 0;
    for (const TraceTxn& txn : txns)
        n += txn.patches.size();
    return n;
}

std::string trace_path(std::string_view name) {
    // The variable wins over the folder beside the sources. Nothing checks here that the file
    // exists; a wrong path shows up as an error from load_editing_trace.
    if (const char* dir = std::getenv("PENLOFT_TRACE_DIR"))
        return std::string(dir) + "/" + std::string(name);
    return std::string(PENLOFT_SOURCE_DIR) + "/../shared/data/traces/" + std::string(name);
}

std::optional<EditingTrace> load_editing_trace(const std::string& path, std::string& error) {
    const std::optional<std::string> text = gunzip_file(path);
    if (!text) {
        error = "cannot read the gzipped trace " + path;
        return std::nullopt;
    }
    const std::optional<Json> json = JsonReader(*text).read_document();
    // When parsing failed, all three pointers are null, and the check below reports it with the
    // same message as a missing field. Only startContent may be absent; if present, it must be a
    // string.
    const Json* start = json ? json->field("startContent") : nullptr;
    const Json* end = json ? json->field("endContent") : nullptr;
    const Json* txns = json ? json->field("txns") : nullptr;
    if ((start != nullptr && !start->string()) || end == nullptr || !end->string() ||
        txns == nullptr || !txns->array()) {
        error = "the trace " + path + " is not a trace file";
        return std::nullopt;
    }
    EditingTrace trace{start != nullptr ? *start->string() : std::string(), *end->string(), {}};
    for (const Json& json_txn : *txns->array()) {
        // The number of txns already stored is the index of this one, both as the limit for its
        // parents and, counted from 0, in the error message.
        std::optional<TraceTxn> txn = read_txn(json_txn, static_cast<uint32_t>(trace.txns.size()));
        if (!txn) {
            error = "transaction " + std::to_string(trace.txns.size()) + " of " + path +
                    " is malformed";
            return std::nullopt;
        }
        // Agents 0, 2 and 1 in turn give counts 1, 3 and 3.
        trace.agent_count = std::max(trace.agent_count, txn->agent + 1);
        trace.txns.push_back(std::move(*txn));
    }
    return trace;
}

uint64_t unicode_len(std::string_view text) {
    uint64_t n = 0;
    for (const char c : text)
        n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace vorn::traces
