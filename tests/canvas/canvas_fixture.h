// Shown texts built by hand and a text system whose characters are all 10 px wide, for tests of
// the layout without a window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "penloft/canvas/text_shape.h"
#include "penloft/shared/text/document_text.h"
#include "tests/ui/text/fake_platform_text_system.h"
#include "ui/text/text_system.h"

namespace penloft::canvas::testing {

inline core::Ulid block_id(size_t index) {
    return core::Ulid{0, index + 1};
}

// One block per paragraph, separated by a line feed that belongs to no block.
inline shared::DocumentText make_text(const std::vector<std::string>& paragraphs) {
    shared::DocumentText text;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) text.text += '\n';
        shared::TextBlock block;
        block.id = block_id(i);
        block.start = text.text.size();
        text.text += paragraphs[i];
        block.end = text.text.size();
        text.blocks.push_back(block);
    }
    text.utf8 = shared::OffsetTable::of(text.text, shared::TextUnit::Utf8);
    text.utf16 = shared::OffsetTable::of(text.text, shared::TextUnit::Utf16);
    return text;
}

inline std::shared_ptr<const shared::DocumentText> share(shared::DocumentText text) {
    return std::make_shared<const shared::DocumentText>(std::move(text));
}

class FakeText {
public:
    static constexpr float kAdvance = ui::FakePlatformTextSystem::kAdvance;

    // `text` shaped in one plain run, wrapped at `wrap_width` when given.
    std::shared_ptr<const WrappedText> shape(const std::string& text,
                                             std::optional<float> wrap_width = std::nullopt) {
        ui::TextRun run;
        run.len = text.size();
        run.font = ui::font("Fake");
        auto lines = system.shape_text(text, 18, {&run, text.empty() ? 0u : 1u}, wrap_width);
        return std::make_shared<const WrappedText>(lines->back());
    }

    ui::FakePlatformTextSystem platform;
    ui::TextSystem system{platform};
};

}  // namespace penloft::canvas::testing
