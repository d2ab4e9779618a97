// Every editing step a writer takes, timed one at a time in a long document (Arg: paragraphs of
// fifty words, 200 for about 10,000 words and 2,000 for about 100,000), with the median, the
// 99th percentile and the slowest of the steps as counters in milliseconds. A step ends when the
// view could draw: the session's projection is read after it. Work that only sets up the next
// step is not timed.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "long_document.h"
#include "penloft/core/session/session.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

constexpr int steps = 200;

const Document& long_document_of(int64_t paragraphs) {
    static const Document ten_thousand = bench::long_document(200);
    static const Document hundred_thousand = bench::long_document(2000);
    return paragraphs == 200 ? ten_thousand : hundred_thousand;
}

// The text of the top-level node at about `fraction` of the document.
Ulid text_near(const Session& session, double fraction) {
    const auto& top = session.document().root.get<SeqNode>()->children;
    size_t at = static_cast<size_t>(static_cast<double>(top.size()) * fraction);
    while (!top[at].get<TextNode>())
        ++at;
    return top[at].id();
}

// The first choice point's take in use.
std::optional<Ulid> take_in_use(const Session& session) {
    for (const DocNode& node : session.document().root.get<SeqNode>()->children) {
        if (const auto* alt = node.get<AltNode>()) {
            const auto chosen = session.document().configuration.find(alt->id);
            return chosen == session.document().configuration.end() ? alt->children.front().id()
                                                                    : chosen->second;
        }
    }
    return std::nullopt;
}

// The view reads the projection after each step to draw it.
bool drawn(const Session& session) {
    benchmark::DoNotOptimize(session.projection());
    return true;
}

// Times `step` once per iteration, `prepare` untimed before each.
void time_steps(benchmark::State& state, const std::function<void()>& prepare,
                const std::function<bool()>& step) {
    std::vector<double> samples;
    for (auto _ : state) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        const bool done = step();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!done) state.SkipWithError("the step failed");
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e3);
    }
    if (samples.empty()) return;
    std::ranges::sort(samples);
    const auto at = [&](double share) {
        return samples[std::min(samples.size() - 1,
                                static_cast<size_t>(share * static_cast<double>(samples.size())))];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = samples.back();
}

Session session_for(const benchmark::State& state) {
    Session session = Session::from_document(long_document_of(state.range(0)));
    session.set_cursor(text_near(session, 0.5), 5);
    benchmark::DoNotOptimize(session.projection());
    return session;
}

void BM_StepTypeACharacter(benchmark::State& state) {
    Session session = session_for(state);
    time_steps(state, [] {}, [&] { return session.replace_selection("x") && drawn(session); });
}

// Steps that add nodes are undone before the next, so the document keeps its length.
void BM_StepEnter(benchmark::State& state) {
    Session session = session_for(state);
    bool made = false;
    time_steps(
        state, [&] { made = made && session.undo(); },
        [&] { return (made = session.paragraph_break().has_value()) && drawn(session); });
}

void BM_StepBackspaceJoining(benchmark::State& state) {
    Session session = session_for(state);
    time_steps(
        state, [&] { (void)session.paragraph_break(); },
        [&] { return session.delete_backward(1).value_or(false) && drawn(session); });
}

void BM_StepMarkASelection(benchmark::State& state) {
    Session session = session_for(state);
    const uint64_t at = session.caret_offset(*session.projection());
    time_steps(
        state, [&] { session.move_caret(std::nullopt, at, at + 12, true); },
        [&] { return session.toggle_mark(Mark::Strong).value_or(false) && drawn(session); });
}

void BM_StepSwitchTake(benchmark::State& state) {
    Session session = session_for(state);
    const auto take = take_in_use(session);
    if (!take) state.SkipWithError("no choice point");
    session.set_cursor(*take, 3);
    time_steps(state, [] {}, [&] { return session.cycle_take(1).value_or(false) && drawn(session); });
}

void BM_StepForkAWord(benchmark::State& state) {
    Session session = session_for(state);
    const Ulid text = session.caret()->node;
    bool made = false;
    time_steps(
        state,
        [&] {
            made = made && session.undo();
            session.set_cursor(text, 5);
        },
        [&] { return (made = session.fork().has_value()) && drawn(session); });
}

// A comment on the same words, undone before the next; the second argument is the number of
// such rounds taken untimed first, for whatever they leave behind on those words.
void BM_StepComment(benchmark::State& state) {
    Session session = session_for(state);
    const uint64_t at = session.caret_offset(*session.projection());
    const Author reader{"Reader", AuthorKind::Person};
    bool made = false;
    const auto prepare = [&] {
        made = made && session.undo();
        session.move_caret(std::nullopt, at, at + 8, true);
    };
    for (int64_t round = 0; round < state.range(1); ++round) {
        prepare();
        made = session.add_comment_at(reader, "Why?").has_value();
    }
    time_steps(state, prepare, [&] {
        made = session.add_comment_at(reader, "Why?").has_value();
        return made && drawn(session);
    });
}

void BM_StepPasteThreeParagraphs(benchmark::State& state) {
    Session session = session_for(state);
    bool made = false;
    time_steps(
        state, [&] { made = made && session.undo(); },
        [&] {
            made = session.paste_text("First pasted line\n\nSecond one\n\nAnd a third").has_value();
            return made && drawn(session);
        });
}

void BM_StepUndoATypedWord(benchmark::State& state) {
    Session session = session_for(state);
    time_steps(
        state, [&] { (void)session.replace_selection("word"); },
        [&] { return session.undo() && drawn(session); });
}

// Undo that takes nodes back: the paragraph Enter made.
void BM_StepUndoAnEnter(benchmark::State& state) {
    Session session = session_for(state);
    time_steps(
        state, [&] { (void)session.paragraph_break(); },
        [&] { return session.undo() && drawn(session); });
}

void BM_StepRedoATypedWord(benchmark::State& state) {
    Session session = session_for(state);
    time_steps(
        state,
        [&] {
            (void)session.replace_selection("word");
            (void)session.undo();
        },
        [&] { return session.redo() && drawn(session); });
}

// Redo that makes the paragraph again and takes the text it holds back out of the first.
void BM_StepRedoAnEnter(benchmark::State& state) {
    Session session = session_for(state);
    time_steps(
        state,
        [&] {
            (void)session.paragraph_break();
            (void)session.undo();
        },
        [&] { return session.redo() && drawn(session); });
}

// Redo that makes the choice point again, its two takes holding the word the fork took.
void BM_StepRedoAFork(benchmark::State& state) {
    Session session = session_for(state);
    const Ulid text = session.caret()->node;
    time_steps(
        state,
        [&] {
            session.set_cursor(text, 5);
            (void)session.fork();
            (void)session.undo();
        },
        [&] { return session.redo() && drawn(session); });
}

// `steps` steps of every kind, each at a place of its own across the document and so an undo
// item of its own, as a writer revising leaves them on the undo stack.
void take_scattered_steps(Session& session) {
    std::vector<Ulid> texts;
    for (const DocNode& node : session.document().root.get<SeqNode>()->children)
        if (node.get<TextNode>()) texts.push_back(node.id());
    const Author writer{"Writer", AuthorKind::Person};
    const auto select_eight = [&] {
        const uint64_t at = session.caret_offset(*session.projection());
        session.move_caret(std::nullopt, at, at + 8, true);
    };
    for (int i = 0; i < steps; ++i) {
        session.set_cursor(texts[static_cast<size_t>(i) * 7919 % texts.size()], 4);
        bool done = true;
        switch (i % 5) {
            case 0: done = session.paragraph_break().has_value(); break;
            case 1: done = session.fork().has_value(); break;
            case 2:
                select_eight();
                done = session.add_comment_at(writer, "look again").has_value();
                break;
            case 3:
                select_eight();
                done = session.toggle_mark(Mark::Strong).has_value();
                break;
            default: done = session.replace_selection(" word").has_value();
        }
        if (!done) std::abort();
    }
}

// Undo of those steps, the last first: each takes back a step far from the one before.
void BM_StepUndoScattered(benchmark::State& state) {
    Session session = session_for(state);
    take_scattered_steps(session);
    time_steps(state, [] {}, [&] { return session.undo() && drawn(session); });
}

// Redo of them all again, once every one was undone.
void BM_StepRedoScattered(benchmark::State& state) {
    Session session = session_for(state);
    take_scattered_steps(session);
    for (int i = 0; i < steps; ++i)
        if (!session.undo()) std::abort();
    time_steps(state, [] {}, [&] { return session.redo() && drawn(session); });
}

// Another writer's keystroke in a paragraph away from the caret; with 1 as the second argument
// this writer types a character before each; with 2 this writer pressed Enter early in that
// paragraph, which the other never sees, so that each keystroke lands in moved text.
void BM_StepRemoteKeystroke(benchmark::State& state) {
    Session session = session_for(state);
    const Ulid target = text_near(session, 0.25);
    Peer other = Peer::create(77);
    if (!other.import(*vorn::export_(session.peer().doc(), vorn::ExportMode::snapshot())))
        state.SkipWithError("the other writer could not open");
    if (state.range(1) == 2) {
        session.set_cursor(target, 2);
        if (!session.paragraph_break()) state.SkipWithError("Enter failed");
    }
    vorn::Bytes bytes;
    const bool typing_here = state.range(1) == 1;
    time_steps(
        state,
        [&] {
            if (typing_here) (void)session.replace_selection("y");
            const auto seen = other.version_vector();
            (void)other.insert_text(target, 3, "x");
            bytes = *vorn::export_(other.doc(), vorn::ExportMode::updates(seen));
        },
        [&] { return session.apply_remote(bytes, std::nullopt) && drawn(session); });
}

// Another writer's step that changes the tree (0 Enter, 1 a fork of four characters, 2 a paste
// of three paragraphs), each in a paragraph of its own away from the caret.
void BM_StepRemoteStructure(benchmark::State& state) {
    Session session = session_for(state);
    const vorn::Bytes snapshot =
        *vorn::export_(session.peer().doc(), vorn::ExportMode::snapshot());
    auto other = Session::open(snapshot, std::nullopt, 0, std::nullopt);
    if (!other) {
        state.SkipWithError("the other writer could not open");
        return;
    }
    std::vector<Ulid> texts;
    for (const DocNode& node : other->document().root.get<SeqNode>()->children)
        if (node.get<TextNode>()) texts.push_back(node.id());
    vorn::VersionVector seen = other->peer().version_vector();
    size_t next = 0;
    vorn::Bytes bytes;
    time_steps(
        state,
        [&] {
            other->set_cursor(texts[next++ * 7 % texts.size()], 5);
            SessionResult<void> made;
            switch (state.range(1)) {
                case 0: made = other->paragraph_break(); break;
                case 1: {
                    const uint64_t at = other->caret_offset(*other->projection());
                    other->move_caret(std::nullopt, at, at + 4, true);
                    made = other->fork();
                    break;
                }
                default: made = other->paste_text("First pasted line\n\nSecond one\n\nAnd a third");
            }
            if (!made) state.SkipWithError(made.error().message().c_str());
            bytes = *vorn::export_(other->peer().doc(), vorn::ExportMode::updates(seen));
            seen = other->peer().version_vector();
        },
        [&] { return session.apply_remote(bytes, std::nullopt) && drawn(session); });
}

void BM_StepOpenToFirstProjection(benchmark::State& state) {
    const Session written = Session::from_document(long_document_of(state.range(0)));
    const vorn::Bytes bytes = *vorn::export_(written.peer().doc(), vorn::ExportMode::snapshot());
    std::optional<Session> opened;
    time_steps(
        state, [&] { opened.reset(); },
        [&] {
            auto session = Session::open(bytes, std::nullopt, 0, std::nullopt);
            if (!session) return false;
            opened.emplace(std::move(*session));
            return drawn(*opened);
        });
}

// The saved document of the benchmark's size, and another writer's keystroke into a paragraph a
// quarter of the way down, made from that save alone.
struct SavedWithRemoteKeystroke {
    vorn::Bytes saved;
    Ulid target;
    vorn::Bytes keystroke;
};

SavedWithRemoteKeystroke saved_with_remote_keystroke(benchmark::State& state) {
    const Session written = Session::from_document(long_document_of(state.range(0)));
    SavedWithRemoteKeystroke made{*vorn::export_(written.peer().doc(), vorn::ExportMode::snapshot()),
                                  text_near(written, 0.25), {}};
    Peer other = Peer::create(77);
    if (!other.import(made.saved)) state.SkipWithError("the other writer could not open");
    const auto seen = other.version_vector();
    (void)other.insert_text(made.target, 3, "x");
    made.keystroke = *vorn::export_(other.doc(), vorn::ExportMode::updates(seen));
    return made;
}

// Another writer's keystroke as the first import after an open: what the open left unbuilt for
// imports is built then, once per open. With 1 as the second argument this writer has typed a
// character since the open, which the keystroke did not see.
void BM_StepFirstRemoteKeystrokeAfterOpen(benchmark::State& state) {
    const auto [bytes, target, keystroke] = saved_with_remote_keystroke(state);
    std::optional<Session> opened;
    time_steps(
        state,
        [&] {
            opened.reset();
            auto session = Session::open(bytes, std::nullopt, 0, std::nullopt);
            if (!session) return;
            opened.emplace(std::move(*session));
            drawn(*opened);
            if (state.range(1) == 1) {
                opened->set_cursor(text_near(*opened, 0.5), 5);
                if (auto typed = opened->replace_selection("y"); !typed)
                    state.SkipWithError(typed.error().message().c_str());
                drawn(*opened);
            }
        },
        [&] { return opened && opened->apply_remote(keystroke, std::nullopt) && drawn(*opened); });
}

// Another writer's keystroke into text this writer just moved by pressing Enter early in its
// paragraph, the first since the open: the first repair after a move, which finds nothing of an
// earlier one to build on.
void BM_StepFirstRemoteKeystrokeAfterMove(benchmark::State& state) {
    const auto [bytes, target, keystroke] = saved_with_remote_keystroke(state);
    std::optional<Session> opened;
    time_steps(
        state,
        [&] {
            opened.reset();
            auto session = Session::open(bytes, std::nullopt, 0, std::nullopt);
            if (!session) return;
            opened.emplace(std::move(*session));
            opened->set_cursor(target, 2);
            if (auto split = opened->paragraph_break(); !split)
                state.SkipWithError(split.error().message().c_str());
            drawn(*opened);
        },
        [&] { return opened && opened->apply_remote(keystroke, std::nullopt) && drawn(*opened); });
}

#define PENLOFT_STEP(name) \
    BENCHMARK(name)->Arg(200)->Arg(2000)->Iterations(steps)->UseManualTime()->Unit(benchmark::kMillisecond)

PENLOFT_STEP(BM_StepTypeACharacter);
PENLOFT_STEP(BM_StepEnter);
PENLOFT_STEP(BM_StepBackspaceJoining);
PENLOFT_STEP(BM_StepMarkASelection);
PENLOFT_STEP(BM_StepSwitchTake);
PENLOFT_STEP(BM_StepForkAWord);
PENLOFT_STEP(BM_StepPasteThreeParagraphs);
PENLOFT_STEP(BM_StepUndoATypedWord);
PENLOFT_STEP(BM_StepUndoAnEnter);
PENLOFT_STEP(BM_StepRedoATypedWord);
PENLOFT_STEP(BM_StepRedoAnEnter);
PENLOFT_STEP(BM_StepRedoAFork);
PENLOFT_STEP(BM_StepUndoScattered);
PENLOFT_STEP(BM_StepRedoScattered);
BENCHMARK(BM_StepComment)
    ->ArgsProduct({{200, 2000}, {0, 2000}})
    ->Iterations(steps)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepRemoteKeystroke)
    ->Args({200, 0})
    ->Args({2000, 0})
    ->Args({200, 1})
    ->Args({2000, 1})
    ->Args({200, 2})
    ->Args({2000, 2})
    ->Iterations(steps)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepRemoteStructure)
    ->ArgsProduct({{200, 2000}, {0, 1, 2}})
    ->Iterations(steps)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepOpenToFirstProjection)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepFirstRemoteKeystrokeAfterOpen)
    ->ArgsProduct({{200, 2000}, {0, 1}})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepFirstRemoteKeystrokeAfterMove)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
