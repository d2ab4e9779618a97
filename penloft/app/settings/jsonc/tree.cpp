/*
 * Builds a tree of values from the tokens of a text, and writes values back out as JSON.
 * parse_tree() tokenizes first, then a Parser walks the tokens by recursive descent: parse_value()
 * handles single-token values itself and hands objects and arrays to functions that call it again
 * for their contents. Each value records its byte span, so the tree makes sense only beside the
 * text it was read from. The first error ends the reading. In the other direction, compact_json()
 * recurses over a value and uses quoted() for strings and names.
 */
#include "penloft/app/settings/jsonc/tree.h"

#include <charconv>

#include <fmt/format.h>

#include "penloft/core/plain_text/chars.h"

namespace penloft::app::settings::jsonc {
namespace {

// Requires a hex digit: anything outside 0-9 and a-f is treated as an uppercase letter. The
// tokenizer's escape check guarantees this for the callers here.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The tokenizer has checked every escape's form; what is left is its meaning.
std::expected<std::string, SyntaxError> decode_string(std::string_view literal, size_t offset) {
    std::string out;
    // Drops the two quotes. A string token holds both, so the literal is at least two bytes long.
    const std::string_view body = literal.substr(1, literal.size() - 2);
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            out += body[i];
            continue;
        }
        const size_t escape = i;
        // A backslash is never the body's last byte: the tokenizer would have read it together
        // with the closing quote as an escape, and the string would have gone on.
        const char e = body[++i];
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case '0': out += '\0'; break;
            // An escaped line break joins two lines and adds nothing to the contents.
            case '\n': break;
            case '\r':
                if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
                break;
            case 'x':
                out += static_cast<char>(hex_digit(body[i + 1]) * 16 + hex_digit(body[i + 2]));
                i += 2;
                break;
            case 'u': {
                auto unit = [&](size_t at) {
                    char32_t v = 0;
                    for (size_t k = 0; k < 4; ++k) v = v * 16 + hex_digit(body[at + k]);
                    return v;
                };
                char32_t c = unit(i + 1);
                i += 4;
                const bool high = c >= 0xD800 && c < 0xDC00;
                // At this point i is on the last digit of the first escape, so a second one would
                // fill i + 1 to i + 6, its digits starting at i + 3.
                if (high && i + 6 < body.size() && body.substr(i + 1, 2) == "\\u") {
                    const char32_t low = unit(i + 3);
                    if (low >= 0xDC00 && low < 0xE000) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                }
                if (c >= 0xD800 && c < 0xE000) {
                    return std::unexpected(SyntaxError{
                        offset + 1 + escape,
                        fmt::format("Invalid unicode escape sequence. '{}' is not a valid UTF8 character",
                                    body.substr(escape, 6))});
                }
                core::append_utf8(out, c);
                break;
            }
            // Quotes, backslash and slash stand for themselves.
            default: out += e; break;
        }
    }
    return out;
}

// One use only: run() moves the tokens out into the tree. The parse functions start on their
// value's first token and, on success, leave at_ just past its last.
class Parser {
public:
    Parser(std::string_view text, std::vector<Token> tokens) : text_(text), tokens_(std::move(tokens)) {}

    std::expected<Tree, SyntaxError> run() {
        skip_trivia();
        Tree tree;
        if (!at_end()) {
            auto value = parse_value(0);
            if (!value) return std::unexpected(value.error());
            skip_trivia();
            // Commas may be missing inside arrays and objects, but two values at the top level are
            // an error.
            if (!at_end()) return fail("Text cannot contain more than one JSON value");
            tree.root = std::move(*value);
        }
        // Moved last, because the parsing above and its error offsets read tokens_. A text of
        // blanks and comments reaches this with root empty, unlike the text "null", whose root is
        // a value of kind null.
        tree.tokens = std::move(tokens_);
        return tree;
    }

private:
    bool at_end() const { return at_ >= tokens_.size(); }
    const Token& token() const { return tokens_[at_]; }
    std::string_view token_text() const {
        return text_.substr(token().begin, token().end - token().begin);
    }
    void skip_trivia() {
        while (!at_end() && is_trivia(token().kind)) ++at_;
    }
    std::unexpected<SyntaxError> fail(std::string description) const {
        // Errors point at the current token, so a caller must fail before stepping past the
        // offending one. At the end of the tokens the offset is the text's length.
        const size_t offset = at_end() ? text_.size() : token().begin;
        return std::unexpected(SyntaxError{offset, std::move(description)});
    }

    // Requires a current token that is not trivia; callers skip trivia and test for the end first.
    // `depth` is the number of arrays and objects around this value.
    std::expected<Value, SyntaxError> parse_value(size_t depth) {
        const Token& t = token();
        Value value;
        value.begin = t.begin;
        value.end = t.end;
        switch (t.kind) {
            case TokenKind::open_brace:
            case TokenKind::open_bracket:
                // The outermost container arrives with depth 0, so with a limit of 128 there can
                // be 127 nested containers and the 128th is refused. This also bounds how deep
                // compact_json() recurses on a parsed tree.
                if (depth + 1 >= kMaxDepth) return fail("Maximum nesting depth exceeded");
                return t.kind == TokenKind::open_brace ? parse_object(depth + 1)
                                                       : parse_array(depth + 1);
            case TokenKind::close_brace: return fail("Unexpected close brace");
            case TokenKind::close_bracket: return fail("Unexpected close bracket");
            case TokenKind::colon: return fail("Unexpected colon");
            case TokenKind::comma: return fail("Unexpected comma");
            case TokenKind::string: {
                auto decoded = decode_string(token_text(), t.begin);
                if (!decoded) return std::unexpected(decoded.error());
                value.kind = Value::Kind::string;
                value.text = std::move(*decoded);
                break;
            }
            case TokenKind::number:
                value.kind = Value::Kind::number;
                value.text = std::string(token_text());
                break;
            case TokenKind::word: {
                const std::string_view word = token_text();
                if (word == "true" || word == "false") {
                    value.kind = Value::Kind::boolean;
                    value.boolean = word == "true";
                } else if (word != "null") {
                    return fail(word == "Infinity" || word == "NaN" ? "Infinity and NaN are not allowed"
                                                                    : "Unexpected word");
                }
                // For null nothing was set, as a new Value is already of kind null.
                break;
            }
            default: return fail("Unexpected token");
        }
        // Only single-token values get here; arrays and objects have returned already, having
        // stepped past their own closing token.
        ++at_;
        return value;
    }

    std::expected<Value, SyntaxError> parse_array(size_t depth) {
        Value array;
        array.kind = Value::Kind::array;
        array.begin = token().begin;
        ++at_;
        // True at the start and after each comma, which refuses "[,1]" and "[1,,2]". A closing
        // bracket is accepted in either state, so "[1,]" passes, and an item does not require a
        // comma before it, so "[1 2]" has two items.
        bool after_comma = true;
        while (true) {
            skip_trivia();
            if (at_end()) return fail("Unterminated array");
            if (token().kind == TokenKind::close_bracket) break;
            if (token().kind == TokenKind::comma) {
                if (after_comma) return fail("Unexpected comma");
                after_comma = true;
                ++at_;
                continue;
            }
            auto item = parse_value(depth);
            if (!item) return std::unexpected(item.error());
            array.items.push_back(std::move(*item));
            after_comma = false;
        }
        // Read before the bracket is stepped over; the end is one past the bracket.
        array.end = token().end;
        ++at_;
        return array;
    }

    std::expected<Value, SyntaxError> parse_object(size_t depth) {
        Value object;
        object.kind = Value::Kind::object;
        object.begin = token().begin;
        ++at_;
        // The same comma rule as in parse_array(): one trailing comma or a missing one is
        // accepted, a leading or doubled one is not.
        bool after_comma = true;
        while (true) {
            skip_trivia();
            if (at_end()) return fail("Unterminated object");
            const TokenKind kind = token().kind;
            if (kind == TokenKind::close_brace) break;
            if (kind == TokenKind::comma) {
                if (after_comma) return fail("Unexpected comma");
                after_comma = true;
                ++at_;
                continue;
            }
            Member member;
            member.key_begin = token().begin;
            if (kind == TokenKind::string) {
                auto key = decode_string(token_text(), token().begin);
                if (!key) return std::unexpected(key.error());
                member.key = std::move(*key);
            } else if (kind == TokenKind::word) {
                // Any word serves as a name, true and null included, and is kept as written,
                // without escapes.
                member.key = std::string(token_text());
            } else if (kind == TokenKind::close_bracket) {
                return fail("Unexpected close bracket");
            } else if (kind == TokenKind::colon) {
                return fail("Unexpected colon");
            } else {
                return fail("Unexpected token in object");
            }
            ++at_;
            skip_trivia();
            if (at_end() || token().kind != TokenKind::colon) {
                return fail("Expected colon after the string or word in object property");
            }
            ++at_;
            skip_trivia();
            // The end test is needed because parse_value() reads the current token unchecked. The
            // other two give a message about the missing value instead of one about a stray comma
            // or brace.
            if (at_end() || token().kind == TokenKind::close_brace || token().kind == TokenKind::comma) {
                return fail("Expected value after colon in object property");
            }
            auto value = parse_value(depth);
            if (!value) return std::unexpected(value.error());
            member.value = std::move(*value);
            // Members stay in text order and repeated names are all kept; which one counts is left
            // to whoever looks a name up.
            object.members.push_back(std::move(member));
            after_comma = false;
        }
        object.end = token().end;
        ++at_;
        return object;
    }

    std::string_view text_;
    std::vector<Token> tokens_;
    size_t at_ = 0;
};

// A number as the file holds it, but for a whole number that fits 64 bits, which is written in
// decimal: one too large or too fine for a double (1e999) still reads as what the writer wrote.
std::string json_number(std::string_view written) {
    std::string_view digits = written;
    // The sign and the 0x prefix are removed by hand because from_chars accepts neither a plus
    // sign nor a prefix, nor a minus for an unsigned type. The magnitude can then use all 64 bits.
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) digits.remove_prefix(1);
    const bool hex = digits.starts_with("0x") || digits.starts_with("0X");
    if (hex) digits.remove_prefix(2);
    uint64_t whole = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), whole, hex ? 16 : 10);
    // The error test catches numbers too large for 64 bits; the end test catches those with a
    // fraction or exponent, where reading stops early. Both fall through to the written form.
    if (error == std::errc() && end == digits.data() + digits.size()) {
        // Gives 31 for 0x1F, 5 for +5, 7 for 007 and -16 for -0x10; -0 becomes plain 0.
        return negative && whole != 0 ? fmt::format("-{}", whole) : fmt::format("{}", whole);
    }
    return std::string(written);
}

}  // namespace

std::expected<Tree, SyntaxError> parse_tree(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) return std::unexpected(tokens.error());
    return Parser(text, std::move(*tokens)).run();
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string compact_json(const Value& value) {
    switch (value.kind) {
        case Value::Kind::null: return "null";
        case Value::Kind::boolean: return value.boolean ? "true" : "false";
        case Value::Kind::number: return json_number(value.text);
        case Value::Kind::string: return quoted(value.text);
        case Value::Kind::array: {
            std::string out = "[";
            for (size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) out += ',';
                out += compact_json(value.items[i]);
            }
            return out + "]";
        }
        case Value::Kind::object: {
            std::string out = "{";
            for (size_t i = 0; i < value.members.size(); ++i) {
                if (i > 0) out += ',';
                // Names were decoded when read, so they are escaped again here; a name written
                // without quotes gains them.
                out += quoted(value.members[i].key) + ":" + compact_json(value.members[i].value);
            }
            return out + "}";
        }
    }
    return "null";
}

}  // namespace penloft::app::settings::jsonc
