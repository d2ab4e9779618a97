// The framework's text system: resolves fonts and shapes text through the platform, caching both.
// Safe to call from any thread (calls are serialised), so that listing or measuring fonts can run
// in the background. Offsets are UTF-8 bytes.
//
// Shaped lines are cached across frames: a line asked for since the previous `finish_frame` is
// kept for the next frame, any other is dropped then.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/text/font.h"
#include "ui/text/font_id.h"
#include "ui/text/platform_text_system.h"
#include "ui/text/shaped_line.h"
#include "ui/text/text_error.h"
#include "ui/text/text_run.h"
#include "ui/text/wrapped_line.h"

namespace ui {

class TextSystem {
public:
    // `platform` must outlive the text system.
    explicit TextSystem(PlatformTextSystem& platform);
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // Adds the fonts in each file's bytes; stops at the first that cannot be read.
    [[nodiscard]] std::expected<void, TextError> add_fonts(
        std::span<const std::span<const uint8_t>> fonts);

    [[nodiscard]] std::expected<FontId, TextError> resolve_font(const Font& font);
    bool has_family(std::string_view family);
    std::vector<std::string> all_family_names();
    std::optional<std::string> family_name(FontId font);
    // In pixels, for `font` at `font_size` pixels; none for an unknown font.
    std::optional<float> ascent(FontId font, float font_size);
    std::optional<float> descent(FontId font, float font_size);
    std::optional<float> advance(FontId font, char32_t character, float font_size);

    // Shapes `text` as one line ('\n' included as it is). The runs must cover the text exactly;
    // an empty text needs none.
    [[nodiscard]] std::expected<ShapedLine, TextError> shape_line(std::string_view text,
                                                                  float font_size,
                                                                  std::span<const TextRun> runs);
    // Shapes each paragraph of `text` (split at '\n', which belongs to none) and, with a
    // `wrap_width`, breaks it into visual lines no wider than that where the words allow; a
    // wrap width of 0 or less puts each word on a line of its own without breaking any.
    [[nodiscard]] std::expected<std::vector<WrappedLine>, TextError> shape_text(
        std::string_view text, float font_size, std::span<const TextRun> runs,
        std::optional<float> wrap_width);

    // Ends a frame: lines not asked for since the previous call leave the cache.
    void finish_frame();

private:
    struct Caches;

    PlatformTextSystem& platform_;
    std::mutex mutex_;
    std::unique_ptr<Caches> caches_;
};

}  // namespace ui
