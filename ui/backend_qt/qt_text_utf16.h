// Qt counts text in UTF-16 units, the framework in UTF-8 bytes: a text converted once with the
// map between the two, so that offsets cross the edge both ways.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ui::backend_qt {

class Utf16Text {
public:
    // Malformed bytes each become one replacement character, as the framework's UTF-8 reader has
    // it.
    explicit Utf16Text(std::string_view utf8);

    const QString& text() const { return text_; }
    // The byte offset where the character holding UTF-16 unit `unit` starts; the end of the text
    // for the unit count and beyond.
    size_t byte_of_unit(qsizetype unit) const;
    // The first UTF-16 unit of the character holding byte `byte`; the unit count past the end.
    qsizetype unit_of_byte(size_t byte) const;

private:
    QString text_;
    // One per UTF-16 unit and one for the end.
    std::vector<uint32_t> byte_of_unit_;
};

}  // namespace ui::backend_qt
