/*
 * Wraps libxml2's pull reader in a small stream of events. The constructor filters the references
 * of the text into a copy held by State and opens the reader on that copy; each next() moves to
 * the following element or text, and the accessors then describe the node the reader stands on. A
 * failure to open or to parse clears ok_, which ends the stream for good.
 */
#include "penloft/core/docx/xml_reader.h"

#include <cstdint>

#include <libxml/xmlreader.h>

#include "penloft/core/docx/xml_text.h"

namespace penloft::core::docx {
namespace {

// libxml2 answers null where a node has no such string, and a string_view must not be built from
// null.
std::string_view view(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether the digits name a character that XML 1.0 lets a document hold.
bool resolves(std::string_view digits, int base) {
    // "&#;" comes here with no digits and is dropped.
    if (digits.empty()) return false;
    uint32_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
        // Checked after each digit, so the value stays small enough that the next multiplication
        // cannot overflow, however many digits follow.
        if (value > 0x10FFFF) return false;
    }
    if (value < 0x20) return value == 0x9 || value == 0xA || value == 0xD;
    return !(value >= 0xD800 && value <= 0xDFFF) && value != 0xFFFE && value != 0xFFFF;
}

bool resolves(std::string_view reference) {
    if (reference == "amp" || reference == "lt" || reference == "gt" || reference == "quot" ||
        reference == "apos")
        return true;
    // Only a lowercase "x" marks hexadecimal, as in XML; "#X41" falls to the decimal case and
    // fails at the "X".
    if (reference.starts_with("#x")) return resolves(reference.substr(2), 16);
    if (reference.starts_with("#")) return resolves(reference.substr(1), 10);
    return false;
}

// The XML parser refuses a whole part for one reference it cannot resolve, where a DOCX file
// means only to lose that character; entities of a document type are dropped the same way, so
// that none can expand. Everything else is left for the parser to judge.
std::string without_unresolved_references(std::string_view text) {
    // For example, "a&nbsp;b&amp;c" becomes "ab&amp;c": the text before the unknown reference is
    // copied, `from` moves past its semicolon, and the known reference goes along with the rest.
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t amp = text.find('&'); amp != std::string_view::npos;
         amp = text.find('&', amp + 1)) {
        size_t end = amp + 1;
        if (end < text.size() && text[end] == '#') ++end;
        while (end < text.size() && is_name_char(text[end]))
            ++end;
        // A bare "&" or a name without its semicolon stays in the text, so the parser still
        // reports it as an error.
        if (end == amp + 1 || end >= text.size() || text[end] != ';') continue;
        if (resolves(text.substr(amp + 1, end - amp - 1))) continue;
        out.append(text.substr(from, amp - from));
        from = end + 1;
        amp = end;
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

struct XmlReader::State {
    std::string text;
    xmlTextReaderPtr reader = nullptr;
    // This body runs before the members are destroyed, so the reader is freed while its text still
    // exists.
    ~State() {
        if (reader) xmlFreeTextReader(reader);
    }
};

XmlReader::XmlReader(std::string_view text) : state_(std::make_unique<State>()) {
    state_->text = without_unresolved_references(text);
    // libxml2 takes the size as an int. With ok_ false, next() never touches the reader that was
    // not opened.
    if (state_->text.size() > INT32_MAX) {
        ok_ = false;
        return;
    }
    // The bytes are already known to be UTF-8, whatever the declaration says; nothing is
    // fetched and no error is printed.
    state_->reader =
        xmlReaderForMemory(state_->text.data(), static_cast<int>(state_->text.size()), nullptr,
                           "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!state_->reader) ok_ = false;
}

XmlReader::~XmlReader() = default;

std::optional<XmlReader::Kind> XmlReader::next() {
    while (ok_) {
        const int read = xmlTextReaderRead(state_->reader);
        // The end of the text leaves ok_ true. An error can come after many good events, so a
        // caller must ask ok() once next() gives none.
        if (read == 0) return std::nullopt;
        if (read < 0) {
            ok_ = false;
            break;
        }
        switch (xmlTextReaderNodeType(state_->reader)) {
            case XML_READER_TYPE_ELEMENT:
                // An element written as "<b/>" brings no End event after it, while "<b></b>" gives
                // Start and then End; a caller tracking depth must treat the two differently.
                return xmlTextReaderIsEmptyElement(state_->reader) ? Kind::Empty : Kind::Start;
            case XML_READER_TYPE_END_ELEMENT:
                return Kind::End;
            case XML_READER_TYPE_TEXT:
            // A CDATA section is text written without escapes.
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                return Kind::Text;
            default:
                break;
        }
    }
    return std::nullopt;
}

std::string_view XmlReader::local_name() const {
    return view(xmlTextReaderConstLocalName(state_->reader));
}

bool XmlReader::in_main_namespace() const {
    const std::string_view uri = view(xmlTextReaderConstNamespaceUri(state_->reader));
    // The namespace name is compared, not the prefix, since a document may bind any prefix to it.
    return uri == main_namespace || uri == strict_namespace;
}

std::string_view XmlReader::text() const {
    return view(xmlTextReaderConstValue(state_->reader));
}

std::optional<std::string> XmlReader::attribute(std::string_view name) const {
    xmlTextReaderPtr reader = state_->reader;
    std::optional<std::string> value;
    for (int more = xmlTextReaderMoveToFirstAttribute(reader); more == 1;
         more = xmlTextReaderMoveToNextAttribute(reader)) {
        if (view(xmlTextReaderConstLocalName(reader)) != name) continue;
        if (const xmlChar* resolved = xmlTextReaderConstValue(reader)) {
            value = std::string(view(resolved));
            break;
        }
    }
    // The loop moved the reader onto the attributes. Without this step back, local_name() and
    // in_main_namespace() would answer for an attribute instead of the element.
    xmlTextReaderMoveToElement(reader);
    return value;
}

// Counts the "=" signs inside each tag in one pass, without the parser. Those in quoted values do
// not count, nor does a quoted ">" end the tag. With a limit of 2, the third "=" of a tag returns
// true.
bool has_element_crowded_past(std::string_view text, size_t limit) {
    bool in_tag = false;
    char quote = 0;
    size_t attributes = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (!in_tag) {
            in_tag = c == '<';
            attributes = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '=') {
            if (++attributes > limit) return true;
        } else if (c == '>') {
            in_tag = false;
        }
    }
    return false;
}

}  // namespace penloft::core::docx
