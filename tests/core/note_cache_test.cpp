// The notes an undo reads are the notes the meta map holds now, however often it read them
// before: a note rewritten under its key, taken back or added reads as it stands.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/core/model/moves.h"
#include "penloft/core/model/note_cache.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Meta maps in a document, each rewritten in place to hold the entries asked for: the cache
// sees the same map change, as an undo's reads do.
class Metas {
public:
    Metas() { vorn::start_auto_commit_txn(doc_); }

    const vorn::MapHandler& holding(const std::string& name, const Entries& entries) {
        const vorn::MapHandler& map = maps_.try_emplace(name, vorn::get_map(doc_, name)).first->second;
        for (const auto& [key, value] : map.get_value().as_map()) {
            const bool kept = std::ranges::any_of(entries, [&](const auto& e) { return e.first == key; });
            if (!kept) {
                EXPECT_TRUE(map.delete_(key).has_value());
            }
        }
        for (const auto& [key, text] : entries)
            EXPECT_TRUE(map.insert(key, vorn::VornValue::from_str(text)).has_value());
        return map;
    }

private:
    vorn::VornDoc doc_ = vorn::VornDoc::new_doc();
    std::map<std::string, vorn::MapHandler> maps_;
};

// What each note says, in an order of its own, so that two reads compare whatever order the
// map gives.
std::vector<std::string> said(const std::vector<ReadNote>& notes) {
    std::vector<std::string> out;
    for (const ReadNote& read : notes)
        out.push_back(std::to_string(static_cast<int>(read.kind)) + " " + move_value(*read.note));
    std::ranges::sort(out);
    return out;
}

const vorn::ID move{1, 10};
const Ulid target{0, 2};
const std::string enter_note = move_value({14, {{1, 3}, {1, 4}}, {{target, {{1, 11}, {1, 12}}}}, true});
// The same move's note once its undo named the characters it gave back as the copies.
const std::string undone_note =
    move_value({14, {{1, 3}, {1, 4}}, {{Ulid{0, 1}, {{1, 20}, {1, 21}}}}, true});
const std::string fork_note = move_value({0, {{1, 5}}, {{Ulid{0, 7}, {{1, 30}}}}, std::nullopt});
const std::string repair_note = move_value({0, {{2, 0}}, {{target, {{1, 40}}}}, std::nullopt});

TEST(NoteCache, ReadsEachNoteAsTheMapHoldsItNow) {
    const struct {
        const char* name;
        Entries before;
        Entries after;
    } cases[] = {
        {"a note rewritten under its key", {{move_key(move), enter_note}},
         {{move_key(move), undone_note}}},
        {"a note taken back", {{move_key(move), enter_note}, {fork_copy_key({1, 9}), fork_note}},
         {{fork_copy_key({1, 9}), fork_note}}},
        {"a note added beside", {{move_key(move), enter_note}},
         {{move_key(move), enter_note}, {repair_key(move, 2), repair_note}}},
        {"an unreadable note rewritten readable", {{move_key(move), "not a note"}},
         {{move_key(move), enter_note}}},
        {"a readable note rewritten unreadable", {{move_key(move), enter_note}},
         {{move_key(move), "not a note"}}},
        {"a note kept, among attributes that are no notes",
         {{"kind", "text"}, {move_key(move), enter_note}},
         {{"kind", "text"}, {move_key(move), enter_note}, {"ulid", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Metas metas;
        NoteCache notes;
        NoteCache fresh;
        const vorn::TreeID holder{1, 0};
        (void)notes.notes_of(holder, metas.holding("meta", c.before));
        const vorn::MapHandler& after = metas.holding("meta", c.after);
        EXPECT_EQ(said(notes.notes_of(holder, after)), said(fresh.notes_of(holder, after)));
        // Read again unchanged, from what the cache kept.
        EXPECT_EQ(said(notes.notes_of(holder, after)), said(fresh.notes_of(holder, after)));
    }
}

TEST(NoteCache, TellsMovesForksAndRepairsApart) {
    Metas metas;
    NoteCache notes;
    const auto& read = notes.notes_of(
        {1, 0}, metas.holding("meta", {{move_key(move), enter_note},
                                       {fork_copy_key({1, 9}), fork_note},
                                       {repair_key(move), repair_note},
                                       {"kind", "text"}}));
    EXPECT_EQ(said(read), (std::vector<std::string>{"0 " + enter_note, "1 " + fork_note,
                                                    "2 " + repair_note}));
}

// One holder's notes are not another's, though their keys are the same.
TEST(NoteCache, KeepsEachHoldersNotesApart) {
    Metas metas;
    NoteCache notes;
    (void)notes.notes_of({1, 0}, metas.holding("first", {{move_key(move), enter_note}}));
    EXPECT_EQ(said(notes.notes_of({1, 5}, metas.holding("second", {{move_key(move), undone_note}}))),
              std::vector<std::string>{"0 " + undone_note});
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
