// XmlReader: one pass over the elements and text of a package part, as the DOCX reading needs
// them: namespaces resolved, entity and character references that resolve to no character
// dropped rather than fatal, CDATA sections as text, comments and declarations passed over.
// One thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::core::docx {

// Whether some element of the text holds more attributes than `limit`: the XML parser checks
// an element's attributes against each other, in time by the square of their number.
bool has_element_crowded_past(std::string_view text, size_t limit);

class XmlReader {
public:
    enum class Kind { Start, Empty, End, Text };

    // `text` must be UTF-8 and outlive the reader's events.
    explicit XmlReader(std::string_view text);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // The next event; none at the end of the text. After `false` from ok(), always none.
    std::optional<Kind> next();
    // False once the text was found not well-formed.
    bool ok() const { return ok_; }

    // Of the current element event: its local name, and whether its namespace is the
    // WordprocessingML main one, transitional or strict. Valid until the next call of next().
    std::string_view local_name() const;
    bool in_main_namespace() const;
    // Of a Text event.
    std::string_view text() const;
    // The value of the current element's first attribute of that local name, any prefix.
    std::optional<std::string> attribute(std::string_view name) const;

private:
    struct State;
    std::unique_ptr<State> state_;
    bool ok_ = true;
};

}  // namespace penloft::core::docx
