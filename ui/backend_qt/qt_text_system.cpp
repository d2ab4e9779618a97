#include "ui/backend_qt/qt_text_system.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>

#include "ui/backend_qt/qt_text_utf16.h"

namespace ui::backend_qt {
namespace {

// The family the framework falls back to: installed with the program's packages, and wide in
// its coverage.
const QString kFallbackFamily = QStringLiteral("DejaVu Sans");

// Sizes of fonts kept ready for painting; a window rarely shows more.
constexpr size_t kSizedFontLimit = 256;

// 72 dots per inch, stored as dots per metre, which the image rounds back to exactly 72.
constexpr int kPointPerPixelDotsPerMetre = 2835;

QString key_of(const Font& font) {
    QString key = QString::fromStdString(font.family);
    if (font.fallbacks) {
        for (const auto& family : *font.fallbacks)
            key += u'\n' + QString::fromStdString(family);
    }
    return key;
}

// Hinted and unhinted faces of one file are separate fonts: they paint differently.
QString key_of(const QRawFont& raw) {
    return raw.familyName() + u'\n' + raw.styleName() + u'\n' + QString::number(raw.weight()) +
           u'\n' + QString::number(static_cast<int>(raw.style())) + u'\n' +
           QString::number(static_cast<int>(raw.hintingPreference()));
}

// Characters no font has come as boxes from an engine without a font file behind it, which
// passes for a valid raw font yet crashes when asked its family; it has no tables.
bool has_font_file(const QRawFont& raw) {
    return raw.isValid() && !raw.fontTable("head").isEmpty();
}

QFont::Style qt_style(FontStyle style) {
    switch (style) {
        case FontStyle::Italic:
            return QFont::StyleItalic;
        case FontStyle::Oblique:
            return QFont::StyleOblique;
        case FontStyle::Normal:
            break;
    }
    return QFont::StyleNormal;
}

// Positions are kept in fractions of a pixel and grow with the size, as layout expects.
QTextOption line_option(QTextOption::WrapMode wrap) {
    QTextOption option;
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(true);
    return option;
}

}  // namespace

QtTextSystem::QtTextSystem() : device_(1, 1, QImage::Format_ARGB32_Premultiplied) {
    device_.setDotsPerMeterX(kPointPerPixelDotsPerMetre);
    device_.setDotsPerMeterY(kPointPerPixelDotsPerMetre);
    load_families();
}

void QtTextSystem::load_families() {
    families_.clear();
    family_lists_.clear();
    sized_qt_fonts_.clear();
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families)
        families_.insert(family.toLower());
    fallback_family_.clear();
    if (families_.contains(kFallbackFamily.toLower())) {
        fallback_family_ = kFallbackFamily;
    } else if (const QString system =
                   QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
               families_.contains(system.toLower())) {
        fallback_family_ = system;
    } else if (!families.isEmpty()) {
        fallback_family_ = families.front();
    }
}

std::expected<std::vector<std::string>, TextError> QtTextSystem::add_font(
    std::span<const uint8_t> bytes) {
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) return std::unexpected(TextError::unreadable_font_data);
    load_families();
    std::vector<std::string> added;
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        added.push_back(family.toStdString());
    }
    return added;
}

QString QtTextSystem::interface_family() const {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

bool QtTextSystem::has_family(const QString& family) {
    return families_.contains(family.toLower());
}

bool QtTextSystem::has_family(std::string_view family) {
    if (family == kInterfaceFontFamily) return has_family(interface_family());
    return has_family(QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size())));
}

std::vector<std::string> QtTextSystem::all_family_names() {
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families())
        names.push_back(family.toStdString());
    return names;
}

QStringList QtTextSystem::families_of(const Font& font) {
    const QString key = key_of(font);
    if (auto found = family_lists_.find(key); found != family_lists_.end()) return *found;
    QStringList families;
    const auto consider = [&](const std::string& name) {
        const QString family =
            name == kInterfaceFontFamily ? interface_family() : QString::fromStdString(name);
        if (has_family(family) && !families.contains(family, Qt::CaseInsensitive)) {
            families.append(family);
        }
    };
    consider(font.family);
    if (font.fallbacks) {
        for (const auto& family : *font.fallbacks)
            consider(family);
    }
    if (!fallback_family_.isEmpty() && !families.contains(fallback_family_, Qt::CaseInsensitive)) {
        families.append(fallback_family_);
    }
    family_lists_.insert(key, families);
    return families;
}

QFont QtTextSystem::qt_font(const Font& font, float font_size) {
    QFont qt;
    qt.setFamilies(families_of(font));
    qt.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(font.weight), 1, 1000)));
    qt.setStyle(qt_style(font.style));
    qt.setPointSizeF(font_size);
    // Interface text is hinted as the desktop hints it; other text keeps its designed shapes,
    // as it prints.
    qt.setHintingPreference(font.family == kInterfaceFontFamily ? QFont::PreferDefaultHinting
                                                                : QFont::PreferNoHinting);
    qt.setKerning(true);
    return qt;
}

QtTextSystem::SizedFont QtTextSystem::sized_font(const Font& font, float font_size) {
    const QString key = key_of(font) + u'\t' + QString::number(font.weight) + u'\t' +
                        QString::number(static_cast<int>(font.style)) + u'\t' +
                        QString::number(std::bit_cast<uint32_t>(font_size));
    if (auto found = sized_qt_fonts_.find(key); found != sized_qt_fonts_.end()) return *found;
    if (static_cast<size_t>(sized_qt_fonts_.size()) >= kSizedFontLimit) sized_qt_fonts_.clear();
    SizedFont sized{qt_font(font, font_size), {}};
    sized.format.setFont(sized.font, QTextCharFormat::FontPropertiesAll);
    sized_qt_fonts_.insert(key, sized);
    return sized;
}

FontId QtTextSystem::id_of(const QRawFont& raw) {
    const QString key = key_of(raw);
    if (auto found = font_ids_.find(key); found != font_ids_.end()) return FontId{*found};
    fonts_.push_back(raw);
    const auto value = static_cast<uint32_t>(fonts_.size());
    font_ids_.insert(key, value);
    return FontId{value};
}

std::expected<FontId, TextError> QtTextSystem::font_id(const Font& font) {
    const QStringList families = families_of(font);
    if (families.isEmpty()) return std::unexpected(TextError::no_fonts);
    QFont qt = qt_font(font, 16);
    // The first present family alone, so that the answer names a font that is really there.
    qt.setFamilies({families.front()});
    const QRawFont raw = QRawFont::fromFont(qt);
    if (!has_font_file(raw)) return std::unexpected(TextError::no_fonts);
    return id_of(raw);
}

// Each size is made once: a raw font set to a new size is a new font engine, with a glyph cache
// of its own that would otherwise be filled again at every paint.
QRawFont QtTextSystem::raw_font(FontId font, float pixel_size) const {
    if (font.value == 0 || font.value > fonts_.size()) return {};
    const auto key = std::pair(font.value, std::bit_cast<uint32_t>(pixel_size));
    if (auto found = sized_fonts_.find(key); found != sized_fonts_.end()) return found->second;
    if (sized_fonts_.size() >= kSizedFontLimit) sized_fonts_.clear();
    QRawFont raw = fonts_[font.value - 1];
    raw.setPixelSize(pixel_size);
    sized_fonts_.emplace(key, raw);
    return raw;
}

std::optional<std::string> QtTextSystem::family_name(FontId font) {
    const QRawFont raw = raw_font(font, 16);
    if (!raw.isValid()) return std::nullopt;
    return raw.familyName().toStdString();
}

std::optional<FontMetrics> QtTextSystem::metrics(FontId font) {
    const QRawFont raw = raw_font(font, 1);
    if (!raw.isValid() || raw.unitsPerEm() <= 0) return std::nullopt;
    // Read in design units: at one pixel Qt would round them.
    const QRawFont design = raw_font(font, static_cast<float>(raw.unitsPerEm()));
    const auto em = static_cast<float>(raw.unitsPerEm());
    return FontMetrics{static_cast<float>(design.ascent()) / em,
                       static_cast<float>(design.descent()) / em};
}

std::optional<float> QtTextSystem::advance(FontId font, char32_t character, float font_size) {
    const QRawFont raw = raw_font(font, font_size);
    if (!raw.isValid()) return std::nullopt;
    const auto glyphs = raw.glyphIndexesForString(QString::fromUcs4(&character, 1));
    if (glyphs.size() != 1 || glyphs.front() == 0) return std::nullopt;
    const auto advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    if (advances.isEmpty()) return std::nullopt;
    return static_cast<float>(advances.front().x());
}

namespace {

// One run's place in the UTF-16 text, with its font.
QList<QTextLayout::FormatRange> formats_of(
    const Utf16Text& text, std::span<const FontRun> runs,
    const std::function<QTextCharFormat(const Font&)>& format_for) {
    QList<QTextLayout::FormatRange> formats;
    size_t byte = 0;
    for (const auto& run : runs) {
        const qsizetype start = text.unit_of_byte(byte);
        byte += run.len;
        const qsizetype end = text.unit_of_byte(byte);
        if (end <= start) continue;
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(start);
        range.length = static_cast<int>(end - start);
        range.format = format_for(*run.font);
        formats.append(range);
    }
    return formats;
}

// How far a visual line reaches along the whole line: its text and the spaces it ends with,
// which Qt leaves out of the line's advance but places carets after.
float line_extent(const QTextLine& line) {
    const int end = line.textStart() + line.textLength();
    const qreal right = std::max(line.horizontalAdvance() + line.x(), line.cursorToX(end));
    return static_cast<float>(right - line.x());
}

// The caret x (in layout coordinates) before each cluster of a left-to-right line, read from its
// glyphs, for as long as each cluster is one character drawn by a glyph of its own or a few share
// a ligature, as in most text; the caller asks Qt for the rest, which costs far more per caret.
// `clusters` are the clusters' first UTF-16 units, and `end` ends the last.
std::vector<qreal> carets_from_glyphs(const QString& text, const std::vector<int>& clusters,
                                      int end, const QList<QGlyphRun>& runs) {
    struct Glyph {
        quint32 id;
        qreal x;
        const QRawFont* font;
    };
    std::vector<Glyph> glyphs;
    std::vector<QRawFont> fonts;
    fonts.reserve(static_cast<size_t>(runs.size()));
    for (const QGlyphRun& run : runs)
        fonts.push_back(run.rawFont());
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const QList<quint32> ids = runs[r].glyphIndexes();
        const QList<QPointF> positions = runs[r].positions();
        for (qsizetype i = 0; i < ids.size() && i < positions.size(); ++i)
            glyphs.push_back({ids[i], positions[i].x(), &fonts[static_cast<size_t>(r)]});
    }
    // The glyph `font` draws cluster `k` with alone; 0 when the cluster is more than a character.
    const auto glyph_of = [&](size_t k, const QRawFont& font) -> quint32 {
        const int from = clusters[k];
        const int to = k + 1 < clusters.size() ? clusters[k + 1] : end;
        const int length = to - from;
        if (length != 1 && !(length == 2 && text[from].isHighSurrogate())) return 0;
        quint32 id = 0;
        int count = 1;
        if (!font.glyphIndexesForChars(text.constData() + from, length, &id, &count)) return 0;
        return count == 1 ? id : 0;
    };
    std::vector<qreal> carets;
    carets.reserve(clusters.size());
    size_t j = 0;
    for (size_t k = 0; k < clusters.size() && j < glyphs.size();) {
        const quint32 expected = glyph_of(k, *glyphs[j].font);
        if (expected == 0) break;
        if (glyphs[j].id == expected) {
            carets.push_back(glyphs[j].x);
            ++k;
            ++j;
            continue;
        }
        // A ligature of two or three characters: the glyph after it draws the cluster after them,
        // and the ligature's width is shared out evenly, as Qt's own carets share it.
        size_t joined = 0;
        for (size_t m = 2; m <= 3 && joined == 0 && k + m <= clusters.size(); ++m) {
            const bool last = k + m == clusters.size();
            const bool next_drawn_alone =
                j + 1 < glyphs.size() && glyphs[j + 1].id == glyph_of(k + 1, *glyphs[j + 1].font);
            if (next_drawn_alone) break;
            if (last ? j + 1 == glyphs.size()
                     : j + 1 < glyphs.size() &&
                           glyphs[j + 1].id == glyph_of(k + m, *glyphs[j + 1].font)) {
                joined = m;
            }
        }
        if (joined == 0 || j + 1 >= glyphs.size()) break;
        const qreal width = glyphs[j + 1].x - glyphs[j].x;
        for (size_t m = 0; m < joined; ++m)
            carets.push_back(glyphs[j].x +
                             width * static_cast<qreal>(m) / static_cast<qreal>(joined));
        k += joined;
        ++j;
    }
    return carets;
}

// A word with no break inside it longer than this many UTF-16 units is broken between
// characters by Qt's own fallback only after it has measured all that is left of the word, for
// each line the word takes: the lines inside such a word are laid out breaking anywhere at once,
// which is where that fallback ends up.
constexpr int kLongWord = 1024;

// The spans between break opportunities that are longer than kLongWord, in order.
std::vector<std::pair<int, int>> long_words_of(const QString& text) {
    std::vector<std::pair<int, int>> words;
    if (text.size() <= kLongWord) return words;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int from = 0;
    for (qsizetype to = breaks.toNextBoundary(); to > 0; to = breaks.toNextBoundary()) {
        if (to - from > kLongWord) words.emplace_back(from, static_cast<int>(to));
        from = static_cast<int>(to);
    }
    if (text.size() - from > kLongWord) words.emplace_back(from, static_cast<int>(text.size()));
    return words;
}

bool has_right_to_left(const QString& text) {
    for (const QChar c : text) {
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
                return true;
            default:
                break;
        }
    }
    return false;
}

}  // namespace

ParagraphLayout QtTextSystem::layout_paragraph(std::string_view text, float font_size,
                                               std::span<const FontRun> runs,
                                               std::optional<float> wrap_width) {
    const Utf16Text utf16(text);
    const QFont base = sized_font(runs.empty() ? Font{} : *runs.front().font, font_size).font;
    QTextLayout layout(utf16.text(), base, &device_);
    // Qt drops the shaped glyphs when a layout ends unless told to keep them, and would shape
    // the whole paragraph again for the first caret or glyph asked of it.
    layout.setCacheEnabled(true);
    QTextOption::WrapMode wrap = QTextOption::NoWrap;
    if (wrap_width) {
        // Breaking inside words at no width would make every character a line of its own.
        wrap = *wrap_width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap;
    }
    const QTextOption option = line_option(wrap);
    layout.setTextOption(option);
    layout.setFormats(formats_of(utf16, runs, [&](const Font& font) {
        return sized_font(font, font_size).format;
    }));
    const std::vector<std::pair<int, int>> long_words =
        wrap == QTextOption::WrapAtWordBoundaryOrAnywhere ? long_words_of(utf16.text())
                                                          : std::vector<std::pair<int, int>>();
    const QTextOption anywhere = line_option(QTextOption::WrapAnywhere);
    size_t next_long_word = 0;
    const auto lay_out = [&](QTextLine& line, qreal width) {
        const int start = line.textStart();
        while (next_long_word < long_words.size() && long_words[next_long_word].second <= start)
            ++next_long_word;
        const bool inside_long_word = next_long_word < long_words.size() &&
                                      long_words[next_long_word].first <= start &&
                                      long_words[next_long_word].second - start > kLongWord;
        if (inside_long_word) {
            layout.setTextOption(anywhere);
            line.setLineWidth(width);
            layout.setTextOption(option);
            // A line that reaches past the word would have broken between words after it.
            if (line.textStart() + line.textLength() < long_words[next_long_word].second) return;
        }
        line.setLineWidth(width);
    };
    std::vector<QTextLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (wrap_width) lay_out(line, std::max(0.0f, *wrap_width));
        lines.push_back(line);
    }
    layout.endLayout();
    // Qt measures no caret beyond a line's width, so lines that a word overflows (always at no
    // width) are laid out again, each as wide as what it holds, breaking where they broke.
    std::vector<qreal> widths;
    bool overflows = false;
    for (const QTextLine& line : lines) {
        widths.push_back(std::max(line.width(), line.naturalTextWidth()));
        overflows = overflows || line.naturalTextWidth() > line.width();
    }
    if (wrap_width && overflows) {
        lines.clear();
        next_long_word = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            const size_t at = lines.size();
            lay_out(line, at < widths.size() ? widths[at] + 0.5 : widths.back());
            lines.push_back(line);
        }
        layout.endLayout();
    }

    ParagraphLayout result;
    LineLayout& laid_out = result.line;
    laid_out.font_size = font_size;
    laid_out.len = text.size();
    const bool left_to_right = !has_right_to_left(utf16.text());
    // Where the current visual line starts along the whole line.
    float line_start_x = 0;
    // Each line's glyphs, read once for its carets and its runs, and its reach.
    std::vector<QList<QGlyphRun>> line_runs;
    line_runs.reserve(lines.size());
    std::vector<float> extents;
    extents.reserve(lines.size());
    for (const QTextLine& line : lines) {
        const int start = line.textStart();
        const int end = start + line.textLength();
        if (start > 0) result.wrap_offsets.push_back(utf16.byte_of_unit(start));
        // Caret positions are measured within the visual line, which is quick where lines are
        // short: Qt sums the advances from the start of the line for each one.
        // Carets stay on their visual line, whose start is its left edge even where the line
        // opens with right-to-left text, so that each line's x begin at its first offset.
        extents.push_back(line_extent(line));
        const float line_end_x = line_start_x + extents.back();
        const auto shift = static_cast<float>(line_start_x - line.x());
        const auto caret_at = [&](int unit, QTextLine::Edge edge) {
            return std::clamp(shift + static_cast<float>(line.cursorToX(unit, edge)), line_start_x,
                              line_end_x);
        };
        std::vector<int> clusters;
        for (int unit = start; unit < end;
             unit = layout.nextCursorPosition(unit, QTextLayout::SkipCharacters)) {
            clusters.push_back(unit);
        }
        line_runs.push_back(line.glyphRuns());
        const std::vector<qreal> from_glyphs =
            left_to_right ? carets_from_glyphs(utf16.text(), clusters, end, line_runs.back())
                          : std::vector<qreal>();
        for (size_t k = 0; k < clusters.size(); ++k) {
            const int unit = clusters[k];
            const float fast = k < from_glyphs.size()
                                   ? std::clamp(shift + static_cast<float>(from_glyphs[k]),
                                                line_start_x, line_end_x)
                                   : 0;
            const float caret = unit == start            ? line_start_x
                                : k < from_glyphs.size() ? fast
                                                         : caret_at(unit, QTextLine::Leading);
            if (!laid_out.stops.empty() && left_to_right) laid_out.stops.back().right = caret;
            // Where scripts run both ways, a cluster's far edge is not the next one's caret.
            const float leading = left_to_right ? caret : caret_at(unit, QTextLine::Leading);
            const float trailing = left_to_right ? caret : caret_at(unit, QTextLine::Trailing);
            laid_out.stops.push_back({utf16.byte_of_unit(unit), caret, std::min(leading, trailing),
                                      std::max(leading, trailing)});
        }
        line_start_x = line_end_x;
        if (!laid_out.stops.empty() && left_to_right) laid_out.stops.back().right = line_start_x;
        laid_out.ascent = std::max(laid_out.ascent, static_cast<float>(line.ascent()));
        laid_out.descent = std::max(laid_out.descent, static_cast<float>(line.descent()));
    }
    laid_out.width = line_start_x;
    laid_out.stops.push_back({laid_out.len, line_start_x, line_start_x, line_start_x});

    // Glyphs carry no string index in this Qt, so each glyph is given the cluster whose painted
    // extent holds its origin.
    std::vector<const CaretStop*> by_left;
    by_left.reserve(laid_out.stops.size());
    for (const auto& stop : laid_out.stops) {
        if (stop.index < laid_out.len) by_left.push_back(&stop);
    }
    const auto leftmost_first = [](const CaretStop* a, const CaretStop* b) {
        return a->left < b->left;
    };
    // Left-to-right text has its stops in order already.
    if (!std::is_sorted(by_left.begin(), by_left.end(), leftmost_first)) {
        std::stable_sort(by_left.begin(), by_left.end(), leftmost_first);
    }
    const auto index_at = [&](float x) -> size_t {
        auto after =
            std::upper_bound(by_left.begin(), by_left.end(), x,
                             [](float v, const CaretStop* stop) { return v < stop->left; });
        // Left of every cluster: the leftmost.
        if (after == by_left.begin()) return by_left.empty() ? 0 : by_left.front()->index;
        return (*(after - 1))->index;
    };

    // Most runs are in the font of the run before them, whose id is known.
    QRawFont last_font;
    std::optional<FontId> last_id;
    const auto id_for = [&](const QRawFont& raw) -> std::optional<FontId> {
        if (last_font.isValid() && raw == last_font) return last_id;
        last_font = raw;
        last_id = has_font_file(raw) ? std::optional(id_of(raw)) : std::nullopt;
        return last_id;
    };
    line_start_x = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        const QTextLine& line = lines[l];
        const auto shift = static_cast<float>(line_start_x - line.x());
        const auto baseline = static_cast<float>(line.y() + line.ascent());
        for (const QGlyphRun& glyph_run : line_runs[l]) {
            const std::optional<FontId> font = id_for(glyph_run.rawFont());
            if (!font) continue;
            ShapedRun run{.font = *font, .glyphs = {}};
            const QList<quint32> ids = glyph_run.glyphIndexes();
            const QList<QPointF> positions = glyph_run.positions();
            run.glyphs.reserve(static_cast<size_t>(ids.size()));
            for (qsizetype i = 0; i < ids.size() && i < positions.size(); ++i) {
                const float x = shift + static_cast<float>(positions[i].x());
                // A hair right of the origin, so that a glyph on a cluster's edge falls inside.
                constexpr float kInside = 0.01f;
                run.glyphs.push_back({ids[i],
                                      {x, static_cast<float>(positions[i].y()) - baseline},
                                      index_at(x + kInside)});
            }
            laid_out.runs.push_back(std::move(run));
        }
        line_start_x += extents[l];
    }
    return result;
}

QtTextSystem& qt_text_system_of(PlatformTextSystem& text_system) {
    return static_cast<QtTextSystem&>(text_system);
}

}  // namespace ui::backend_qt
