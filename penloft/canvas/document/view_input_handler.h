// The document view as the window's input method sees it: each call reaches the view through a
// weak handle and does nothing once the view is gone. Main thread.
#pragma once

#include "penloft/canvas/document/document_view.h"
#include "ui/element/input_handler.h"

namespace penloft::canvas::document {

class ViewInputHandler final : public ui::InputHandler {
public:
    explicit ViewInputHandler(ui::WeakEntity<DocumentView> view);

    std::optional<ui::ByteRange> selected_range(ui::Window& window, ui::App& app) override;
    std::optional<ui::ByteRange> marked_range(ui::Window& window, ui::App& app) override;
    std::string text_for_range(ui::ByteRange range, ui::Window& window, ui::App& app) override;
    void replace_text_in_range(std::optional<ui::ByteRange> range, std::string_view text,
                               ui::Window& window, ui::App& app) override;
    void replace_and_mark_text_in_range(std::optional<ui::ByteRange> range, std::string_view text,
                                        std::optional<ui::ByteRange> selected, ui::Window& window,
                                        ui::App& app) override;
    void unmark_text(ui::Window& window, ui::App& app) override;
    std::optional<ui::Bounds> bounds_for_range(ui::ByteRange range, ui::Window& window,
                                               ui::App& app) override;
    ui::InputHints hints(ui::Window& window, ui::App& app) override;

private:
    ui::WeakEntity<DocumentView> view_;
};

}  // namespace penloft::canvas::document
