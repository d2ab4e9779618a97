// An Export All pane over a document view in a headless window, with a temporary base folder,
// the pane's events recorded, and the loop run until background jobs have answered.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penloft/app/export_pane/export_pane.h"
#include "penloft/app/export_pane/export_run.h"
#include "tests/app/support/temp_folder.h"
#include "tests/core/doc_builders.h"
#include "tests/ui/element/element_fixture.h"
#include "ui/kit/init.h"

namespace penloft::app::testing {

class ExportPaneTest : public ui::testing::ElementTest {
protected:
    using ExportPane = export_pane::ExportPane;
    using ExportPaneEvent = export_pane::ExportPaneEvent;

    ExportPaneTest() { ui::init(app()); }
    ~ExportPaneTest() override {
        subscriptions_.clear();
        pane_.reset();
        view_.reset();
    }

    // A step whose millisecond is 0x0199c3a4e7f2.
    static core::Ulid step() { return core::Ulid{0x0199c3a4e7f2ULL << 16, 7}; }

    // A pane made `shown` is prepared as the window prepares one it shows.
    void open(core::Document document, uint64_t workers = 4, bool shown = true) {
        view_ = app().new_entity<canvas::document::DocumentView>(
            [&](ui::Context<canvas::document::DocumentView>& cx) {
                return canvas::document::DocumentView(core::Session::from_document(document),
                                                      canvas::ElementStyle(), cx);
            });
        pane_ = app().new_entity<ExportPane>([&](ui::Context<ExportPane>& cx) {
            return ExportPane(*view_, workers, home_, shown, cx);
        });
        subscriptions_.push_back(app().subscribe<ExportPaneEvent>(
            *pane_, [this](const auto&, const ExportPaneEvent& event, ui::App&) {
                events.push_back(event);
            }));
        subscriptions_.push_back(app().observe(*pane_, [this](const auto& pane, ui::App& app) {
            if (const auto& running = pane.read(app).running())
                if (done_seen.empty() || done_seen.back() != running->files_done)
                    done_seen.push_back(running->files_done);
        }));
        if (!shown) return;
        act([&](ExportPane& pane, ui::Context<ExportPane>& cx) {
            pane.prepare(folder.path(), "Ferry", cx);
        });
    }

    template <class F>
    void act(F f) {
        pane_->update(app(), [&](ExportPane& pane, ui::Context<ExportPane>& cx) { f(pane, cx); });
    }
    const ExportPane& pane() { return pane_->read(app()); }
    ui::ManualDispatcher& loop() { return platform_.manual_dispatcher(); }

    void start() {
        act([](ExportPane& pane, auto& cx) { export_pane::export_files(pane, step(), cx); });
    }
    // Runs the loop until the run has ended.
    void finish() {
        loop().run_until_idle();
        for (int i = 0; i < 2000 && pane().is_running(); ++i)
            loop().wait_and_run(std::chrono::milliseconds(5));
        ASSERT_FALSE(pane().is_running());
    }

    std::vector<std::string> notices() const {
        std::vector<std::string> texts;
        for (const auto& event : events)
            if (const auto* notice = std::get_if<ExportPaneEvent::Notice>(&event.value))
                texts.push_back(notice->text);
        return texts;
    }
    static std::vector<std::string> names_in(const std::filesystem::path& path) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
    std::optional<std::filesystem::path> home_;
    std::vector<ExportPaneEvent> events;
    // The files done each time the running pane notified, without repeats.
    std::vector<uint64_t> done_seen;
    std::optional<ui::Entity<canvas::document::DocumentView>> view_;
    std::optional<ui::Entity<ExportPane>> pane_;
    std::vector<ui::Subscription> subscriptions_;
};

// A paragraph with one choice point per entry of `takes`, each with that many takes; ids count
// from 10.
inline core::Document choice_points(std::initializer_list<int> takes) {
    using namespace core::test;
    std::vector<core::DocNode> children{para(1)};
    uint64_t next = 10;
    for (int count : takes) {
        const uint64_t alternative = next++;
        std::vector<core::DocNode> options;
        for (int t = 0; t < count; ++t) {
            const uint64_t take = next++;
            options.push_back(text(take, "take " + std::to_string(take)));
        }
        children.push_back(alt(alternative, std::move(options)));
    }
    return document(seq(2, std::move(children)));
}

}  // namespace penloft::app::testing
