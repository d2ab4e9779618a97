/*
 * Checks how stored history JSON in the legacy form is turned into a History, and which message
 * comes back when it is refused. The helpers step_json, path_json and stored put together the
 * input text, and most tests pass it through read_ok and then compare steps, paths, the current
 * path or the detached version. The refusal and nesting tests call file::read_legacy_history
 * themselves, because they need its error. Step ids come from hid and path ids from id, so small
 * numbers are enough to follow which step or path ended up where.
 */
#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "history_support.h"
#include "penloft/core/format/json_value.h"
#include "penloft/core/format/legacy_history.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Step n: id hid(n) (millisecond n), on path id(path), at version head(n); `key` set to the JSON
// `value` in place of its default or beside the others, or left out when `value` is empty.
std::string step_json(uint64_t n, uint64_t path, std::string_view key = "",
                      std::string_view value = "") {
    // The values are raw JSON, so texts carry their own quotes. This lets a caller put in null, a
    // number or a whole object to provoke a type error.
    std::vector<std::pair<std::string, std::string>> fields{
        {"id", '"' + hid(n).to_string() + '"'},
        {"path", '"' + id(path).to_string() + '"'},
        {"version", R"([{"peer": "1", "counter": )" + std::to_string(n) + "}]"},
        {"at", R"("2024-03-01T10:00:00Z")"},
        {"kind", R"("typing")"}};
    const auto given = std::find_if(fields.begin(), fields.end(),
                                    [&](const auto& field) { return field.first == key; });
    if (given != fields.end()) {
        // An empty value is stored here and skipped when the text is put together, so step_json(1,
        // 5, "kind", "") gives a step without a kind.
        given->second = value;
    } else if (!key.empty()) {
        // Reached for keys without a default, such as "checkpoint". An empty key changes nothing.
        fields.emplace_back(key, value);
    }
    std::string text = "{";
    for (const auto& [name, json] : fields) {
        if (json.empty()) continue;
        // A length above 1 means that a field already follows the brace, so a comma is needed.
        // Counting loop rounds would go wrong when the first field is left out.
        text += (text.size() > 1 ? ", \"" : "\"") + name + "\": " + json;
    }
    return text + "}";
}

// Path id(n), forked from step hid(from) when given.
std::string path_json(uint64_t n, std::optional<uint64_t> from = std::nullopt) {
    std::string text = R"({"id": ")" + id(n).to_string() + '"';
    if (from) text += R"(, "forked_from": ")" + hid(*from).to_string() + '"';
    return text + "}";
}

// `more` goes in unchanged before the closing brace, so it has to bring its own leading comma, as
// in `, "on": null`.
std::string stored(const std::vector<std::string>& steps, const std::vector<std::string>& paths,
                   std::string_view more = "") {
    auto list = [](const std::vector<std::string>& items) {
        std::string text = "[";
        for (const std::string& item : items)
            text += (text.size() > 1 ? ", " : "") + item;
        return text + "]";
    };
    return R"({"steps": )" + list(steps) + R"(, "paths": )" + list(paths) + std::string(more) +
           "}";
}

History read_ok(std::string_view text) {
    auto history = file::read_legacy_history(text);
    // A failed expectation does not end the function, so the return below hands back a new History
    // instead of reading a value that is not there. The input is printed because many cases share
    // this line.
    EXPECT_TRUE(history) << history.error().message() << "\n" << text;
    return history ? std::move(*history) : History::create();
}

// A path id's small number, or 0 for a fresh ULID the reader made.
uint64_t number_of(const Ulid& path) {
    // A fresh ULID holds the current time in the top 48 bits of `hi`, so `hi` is zero only for the
    // small ids of these tests.
    return path.hi == 0 ? path.lo : 0;
}

TEST(LegacyHistory, ReadsEveryKeyOfItsRecordsInObjectAndArrayForm) {
    const std::string first = hid(1).to_string();
    const std::string second = hid(2).to_string();
    const std::string trunk = id(1).to_string();
    const std::string branch = id(2).to_string();
    // Besides the known keys, this has one unknown key whose nested value must be skipped, a peer
    // with a plus sign, a negative counter and a time with an offset.
    const std::string as_objects =
        R"({"steps": [{"id": ")" + first + R"(", "parent": null, "merged": null, "path": ")" +
        trunk + R"(", "version": [{"peer": "1", "counter": 4}, {"peer": "+9", "counter": -2}],)" +
        R"( "at": "2024-03-01T12:00:00.5+02:00", "kind": "paste", "checkpoint": {"name": "draft",)" +
        R"( "auto": true, "named_at": "2024-03-02T00:00:00Z"}},)" + R"( {"id": ")" + second +
        R"(", "parent": ")" + first + R"(", "merged": ")" + first + R"(", "path": ")" + branch +
        R"(", "version": [], "at": "2024-03-01T10:00:00Z", "kind": "typing", "checkpoint": null}],)" +
        R"( "paths": [{"id": ")" + trunk + R"(", "name": "main"}, {"id": ")" + branch +
        R"(", "name": null, "forked_from": ")" + first + R"(", "merged_into": ")" + trunk +
        R"(", "named_at": "2024-03-03T00:00:00Z"}], "on": ")" + branch +
        R"(", "at": [{"peer": "1", "counter": 4}], "unknown": {"skipped": [1, 2]}})";
    // The same values by position instead of by key. The outer array holds steps, paths, current
    // path and version; each record keeps the key order of the object form, so both texts must
    // give equal histories.
    const std::string as_arrays =
        R"([[[")" + first + R"(", null, null, ")" + trunk +
        R"(", [["1", 4], ["+9", -2]], "2024-03-01T12:00:00.5+02:00", "paste", ["draft", true,)" +
        R"( "2024-03-02T00:00:00Z"]], [")" + second + R"(", ")" + first + R"(", ")" + first +
        R"(", ")" + branch + R"(", [], "2024-03-01T10:00:00Z", "typing", null]], [[")" + trunk +
        R"(", "main"], [")" + branch + R"(", null, ")" + first + R"(", ")" + trunk +
        R"(", "2024-03-03T00:00:00Z"]], ")" + branch + R"(", [["1", 4]]])";

    // 12:00:00.5 at +02:00 is 10:00:00.5 UTC, hence 1709287200 seconds and 500000000 nanoseconds.
    // The peer "+9" is read as 9.
    Step made_first{hid(1), StepKind::Paste, {1'709'287'200, 500'000'000}, id(1), std::nullopt,
                    vorn::Frontiers::from_ids({{1, 4}, {9, -2}}),
                    Checkpoint{"draft", UtcTime{1'709'337'600, 0}, true}, std::nullopt};
    // The member order here differs from the order in the file: the parent stands after the path
    // and the merged step comes last. Both are step 1.
    Step made_second{hid(2), StepKind::Typing, {1'709'287'200, 0}, id(2), hid(1), {},
                     std::nullopt, hid(1)};
    const std::vector<Path> paths{{id(1), "main", std::nullopt, std::nullopt, std::nullopt},
                                  {id(2), std::nullopt, hid(1), id(1), UtcTime{1'709'424'000, 0}}};
    for (const std::string& text : {as_objects, as_arrays}) {
        const History history = read_ok(text);
        EXPECT_EQ(history.steps(), (std::vector<Step>{made_first, made_second})) << text;
        EXPECT_EQ(history.paths(), paths) << text;
        // The second path is current because "on" names it; it is not the first in the list.
        EXPECT_EQ(history.current_path(), id(2)) << text;
        EXPECT_EQ(history.detached_version(), head(4)) << text;
    }
}

TEST(LegacyHistory, RepairsPathsAndStepsAsTheAssemblyDoes) {
    struct Case {
        std::string name;
        std::string text;
        // Small numbers of the paths (0 for a trunk made up), the current path and each step's.
        std::vector<uint64_t> paths;
        uint64_t current;
        std::vector<uint64_t> step_paths;
    };
    const std::string step_1 = step_json(1, 5);
    // Steps on a path that is not kept move to the trunk, and so does the current path. With path
    // 6 forked from the missing step 9, only path 5 stays, and step 2 and "on" go from 6 to 5. An
    // id counts as used even when its path was dropped: the second path 7 forks from step 1, which
    // exists, yet it goes too. When every path is forked, a trunk with the first step's path id 5
    // is put in front of path 7.
    const Case cases[] = {
        {"an empty record", "{}", {0}, 0, {}},
        {"a null checkpoints list without steps", R"({"checkpoints": null, "steps": []})", {0}, 0,
         {}},
        {"a checkpoints list beside a step", stored({step_1}, {}, R"(, "checkpoints": [1])"), {5}, 5,
         {5}},
        {"steps without paths move onto the first step's path",
         stored({step_1, step_json(2, 6)}, {}, R"(, "on": ")" + id(6).to_string() + R"(")"),
         {5},
         5,
         {5, 5}},
        {"a path forked from no step is dropped",
         stored({step_1, step_json(2, 6)}, {path_json(5), path_json(6, 9)},
                R"(, "on": ")" + id(6).to_string() + R"(")"),
         {5},
         5,
         {5, 5}},
        {"a repeated path id is dropped even after a dropped path",
         stored({step_1, step_json(2, 7)}, {path_json(7, 9), path_json(5), path_json(7, 1)}),
         {5},
         5,
         {5, 5}},
        {"a current path that was kept stays",
         stored({step_1, step_json(2, 7)}, {path_json(5), path_json(7, 1)},
                R"(, "on": ")" + id(7).to_string() + R"(")"),
         {5, 7},
         7,
         {5, 7}},
        {"all paths forked: a trunk in front",
         stored({step_1, step_json(2, 7)}, {path_json(7, 1)}),
         {5, 7},
         5,
         {5, 7}},
    };
    for (const Case& c : cases) {
        const History history = read_ok(c.text);
        std::vector<uint64_t> paths;
        for (const Path& made : history.paths())
            paths.push_back(number_of(made.id));
        std::vector<uint64_t> step_paths;
        for (const Step& made : history.steps())
            step_paths.push_back(number_of(made.path));
        EXPECT_EQ(paths, c.paths) << c.name;
        EXPECT_EQ(number_of(history.current_path()), c.current) << c.name;
        EXPECT_EQ(step_paths, c.step_paths) << c.name;
        // None of the cases has a version under "at", so repairs must not make one up.
        EXPECT_FALSE(history.detached_version()) << c.name;
    }
}

TEST(LegacyHistory, ReadsTheValueFormsOfItsFields) {
    // The history has one step and no paths, so just the field under test varies.
    const auto only_step = [](std::string_view key, std::string_view value) {
        return read_ok(stored({step_json(1, 5, key, value)}, {})).steps().at(0);
    };
    // An unknown kind name is accepted and becomes Unnamed. A kind that is not a string at all is
    // refused, as the refusal cases show.
    EXPECT_EQ(only_step("kind", R"("no-such-kind")").kind, StepKind::Unnamed);
    EXPECT_EQ(only_step("kind", R"("line-break")").kind, StepKind::LineBreak);
    // Two operations of peer 3, with counters 2 and 7, come down to a single entry with 7.
    EXPECT_EQ(only_step("version", R"([{"peer": "3", "counter": 2}, {"peer": "3", "counter": 7}])")
                  .version,
              head(7, 3));
    EXPECT_EQ(only_step("version", "[]").version, vorn::Frontiers());
    // The ends of both ranges: the largest unsigned 64-bit peer and the smallest signed 32-bit
    // counter. One step further is refused in the test of messages.
    EXPECT_EQ(
        only_step("version", R"([{"peer": "18446744073709551615", "counter": -2147483648}])")
            .version,
        head(INT32_MIN, UINT64_MAX));
    // A space is accepted in place of the T, and the offset is taken off: 12:00 at +02:00 is 10:00
    // UTC.
    EXPECT_EQ(only_step("at", R"("2024-03-01 12:00:00+02:00")").at, (UtcTime{1'709'287'200, 0}));
    // An empty object is a checkpoint with default values, whereas null further down means no
    // checkpoint.
    EXPECT_EQ(only_step("checkpoint", "{}").checkpoint, (Checkpoint{}));
    EXPECT_EQ(only_step("checkpoint", R"({"name": null, "named_at": null})").checkpoint,
              (Checkpoint{}));
    EXPECT_EQ(only_step("checkpoint", "null").checkpoint, std::nullopt);

    const std::string lower = R"({"id": ")" + id(5).to_string() + R"("})";
    std::string upper_as_lower = lower;
    for (char& c : upper_as_lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(read_ok(stored({}, {upper_as_lower})).paths(), read_ok(stored({}, {lower})).paths());

    // Seven elements out of eight: the checkpoint at the end of a step array may be missing. Six
    // are too few, because the kind is then missing as well.
    const History step_arrays = read_ok(R"({"steps": [[")" + hid(1).to_string() + R"(", null, null, ")" +
                                        id(5).to_string() +
                                        R"(", [], "2024-03-01T10:00:00Z", "typing"]]})");
    EXPECT_FALSE(step_arrays.steps().at(0).checkpoint);

    // Null under "on" counts as not given, so the current path falls back to the only path. A path
    // array may stop after its id.
    const History no_values = read_ok(R"({"on": null, "at": null, "paths": [[")" +
                                      id(5).to_string() + R"("]]})");
    EXPECT_EQ(no_values.current_path(), id(5));
    EXPECT_FALSE(no_values.detached_version());
}

// The writer gives years past 9999 and before 0 a sign and more digits.
TEST(LegacyHistory, EveryYearTheWriterWritesReadsBack) {
    // The first time is the start of year 10000, and the second falls in the last second before
    // year 0 begins.
    for (const UtcTime time : {UtcTime{253'402'300'800, 0}, UtcTime{-62'167'219'201, 1'000},
                               UtcTime{8'210'266'876'799, 999'999'999},
                               UtcTime{-8'334'601'228'800, 0}}) {
        // The quotes are added here because step_json expects JSON, not bare text.
        const std::string at = '"' + rfc3339_text(time) + '"';
        const History history = read_ok(stored({step_json(1, 5, "at", at)}, {}));
        EXPECT_EQ(history.steps().at(0).at, time) << at;
    }
}

TEST(LegacyHistory, StepsOfOneMillisecondShareAnIndexEntryInFileOrder) {
    std::string first = step_json(1, 5);
    std::string second = step_json(1, 5);
    // Same millisecond, other random bits.
    second.replace(second.find(hid(1).to_string()), 26, Ulid{1 << 16, 9}.to_string());
    // The step of millisecond 2 stands between the two, so they are not neighbours in the file.
    const History history = read_ok(stored({second, step_json(2, 5), first}, {}));
    const std::vector<Step> found = history.steps_at_millisecond(1);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, (Ulid{1 << 16, 9}));
    EXPECT_EQ(found[1].id, hid(1));
}

TEST(LegacyHistory, RefusalsCarryTheirTexts) {
    const std::string old_style(LegacyCheckpoints::text);
    const auto with_step = [&](std::string_view key, std::string_view value) {
        return stored({step_json(1, 5, key, value)}, {});
    };
    // The step makes the checkpoints list harmless, so the only thing left to refuse is the text
    // after the object.
    const std::string with_trailing = stored({step_json(1, 5)}, {}, R"(, "checkpoints": [])");
    struct Case {
        std::string text;
        // Compared in full, so a change of wording, line or column in a message fails the case.
        std::string message;
    };
    // A checkpoints value other than null gives the old-style refusal when there are no steps; in
    // array form it is the fifth element. That refusal comes before the complaint about trailing
    // characters, which is why the case with "and more" still reports it. An id of 25 or 27
    // characters fails on length, while one of 26 with a U fails on the character, since the ULID
    // alphabet has no U. A missing `auto` is fine, but null is not a boolean.
    const Case cases[] = {
        {R"({"checkpoints": []})", old_style},
        {R"({"checkpoints": false, "steps": []})", old_style},
        {R"({"checkpoints": {}, "paths": [)" + path_json(5) + "]}", old_style},
        {R"({"checkpoints": []} and more)", old_style},
        {R"([[], [], null, null, 0])", old_style},
        {"", "unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
        {" \n\t", "unexpected end of input; expected '[', '{', or a literal at line 2 column 2"},
        {"{} x", "trailing characters at line 1 column 4"},
        {R"({"checkpoints": null} {"checkpoints": []})", "trailing characters at line 1 column 23"},
        {"42", "invalid type: integer `42`, expected struct Stored"},
        {R"({"steps": null})", "invalid type: null, expected a sequence"},
        {R"({"paths": null})", "invalid type: null, expected a sequence"},
        {R"({"steps": [], "steps": []})", "duplicate field `steps`"},
        {R"({"paths": [{"name": "x"}]})", "missing field `id`"},
        {R"({"paths": [[]]})", "invalid length 0, expected struct Path with 5 elements"},
        {R"({"paths": [["a", "b", "c", "d", "e", "f"]]})",
         "invalid length 6, expected fewer elements in array"},
        {R"({"on": "0123456789ABCDEFGHJKMNPQR"})", "invalid length"},
        {R"({"on": "0123456789ABCDEFGHJKMNPQRST"})", "invalid length"},
        {R"({"on": "0123456789ABCDEFGHJKMNPQRU"})", "invalid character"},
        {R"({"on": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"at": [{"peer": 1, "counter": 0}]})", "invalid type: integer `1`, expected a string"},
        {R"({"at": [{"peer": "", "counter": 0}]})", "cannot parse integer from empty string"},
        {R"({"at": [{"peer": "+", "counter": 0}]})", "invalid digit found in string"},
        {R"({"at": [{"peer": "-1", "counter": 0}]})", "invalid digit found in string"},
        {R"({"at": [{"peer": "18446744073709551616", "counter": 0}]})",
         "number too large to fit in target type"},
        {R"({"at": [{"peer": "1", "counter": 1.5}]})",
         "invalid type: floating point `1.5`, expected i32"},
        {R"({"at": [{"peer": "1", "counter": 2147483648}]})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"at": [{"peer": "1", "counter": -2147483649}]})",
         "invalid value: integer `-2147483649`, expected i32"},
        {R"({"at": [{"peer": "1"}]})", "missing field `counter`"},
        {R"({"at": [["1"]]})", "invalid length 1, expected struct Operation with 2 elements"},
        // Every operation is read before the first peer text is judged.
        {R"({"at": [{"peer": "x", "counter": 0}, {"counter": 0}]})", "missing field `peer`"},
        {with_step("version", "null"), "invalid type: null, expected a sequence"},
        {with_step("kind", ""), "missing field `kind`"},
        {with_step("kind", "3"), "invalid type: integer `3`, expected a string"},
        {with_step("at", R"("2024-03-01T10:00:00")"), "input is not an RFC 3339 date and time"},
        {with_step("checkpoint", R"({"auto": null})"), "invalid type: null, expected a boolean"},
        {stored({step_json(1, 5) + ", " + step_json(1, 5, "id", "")}, {}), "missing field `id`"},
        {R"({"steps": [{"id": ")" + hid(1).to_string() + R"(", "id": "x"}]})",
         "duplicate field `id`"},
        {stored({R"([")" + hid(1).to_string() + R"(", null, null, ")" + id(5).to_string() +
                 R"(", [], "2024-03-01T10:00:00Z"])"},
                {}),
         "invalid length 6, expected struct Step with 8 elements"},
        {stored({R"([")" + hid(1).to_string() + R"(", null, null, ")" + id(5).to_string() +
                 R"(", [], "2024-03-01T10:00:00Z", "typing", null, null])"},
                {}),
         "invalid length 9, expected fewer elements in array"},
        {stored({}, {R"({"id": ")" + id(5).to_string() + R"(", "named_at": "2024-03-01T10:00:00"})"}),
         "input is not an RFC 3339 date and time"},
        {stored({}, {R"({"id": ")" + id(5).to_string() + R"(", "named_at": 0})"}),
         "invalid type: integer `0`, expected an RFC 3339 formatted date and time string"},
        {with_trailing + " x",
         "trailing characters at line 1 column " + std::to_string(with_trailing.size() + 2)},
    };
    for (const Case& c : cases) {
        const auto history = file::read_legacy_history(c.text);
        ASSERT_FALSE(history) << c.text;
        EXPECT_EQ(history.error().message(), c.message) << c.text;
        // The old-style refusal has an error type of its own, so a caller can tell it from other
        // failures without comparing texts. No other case may carry that type.
        EXPECT_EQ(history.error().get<LegacyCheckpoints>() != nullptr, c.message == old_style)
            << c.text;
    }
}

// The same depth as the JSON document file: 127 arrays and objects in all.
TEST(LegacyHistory, NestingStopsAtTheJsonReadersLimit) {
    const auto nested = [](size_t arrays) {
        return R"({"deep": )" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    // The enclosing object uses up one level, so one array fewer than the limit just fits.
    EXPECT_TRUE(file::read_legacy_history(nested(format::json_depth_limit - 1)));
    // Nine characters stand before the first bracket, so bracket number n is at column 9 + n, and
    // the last one opened here is the first that goes too deep.
    const auto too_deep = file::read_legacy_history(nested(format::json_depth_limit));
    ASSERT_FALSE(too_deep);
    // Column of the bracket one past the limit.
    EXPECT_EQ(too_deep.error().message(),
              "recursion limit exceeded at line 1 column " +
                  std::to_string(std::string_view(R"({"deep": )").size() + format::json_depth_limit));
}

}  // namespace
}  // namespace penloft::core
