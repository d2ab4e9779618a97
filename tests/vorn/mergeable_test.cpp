/*
 * Checks two ways of naming a child container that is fixed by its parent map, its key and its
 * type: a root name built from a prefix and an escaped body, and a short binary marker value. The
 * name tests build IDs from a parent and a key, split them again, and then try the validator, the
 * base-36 numbers and the unescaping each alone. The marker tests pin the bytes and show that a
 * marker reads back only with the parent and key it was made for. Near the end both meet:
 * child_container_id turns a marker into the very ID that new_mergeable_child builds.
 */
#include "vorn/common/mergeable.h"

#include <string>

#include <gtest/gtest.h>

#include "vorn/common/container_id.h"
#include "vorn/common/value.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

const std::string kPrefix(kMergeablePrefix);

ContainerID root_map(std::string_view name) {
    return ContainerID::root(InternalString(name), ContainerType::Map);
}
ContainerID normal_map(PeerID peer, Counter counter) {
    return ContainerID::normal(peer, counter, ContainerType::Map);
}
// The body goes in as given, neither escaped nor checked, so the validation test can hand over
// malformed bodies.
ContainerID mergeable_root(std::string_view body) {
    return root_map(kPrefix + std::string(body));
}

struct NameCase {
    const char* what;
    ContainerID parent;
    // A std::string rather than a C string, because one key holds a NUL byte.
    std::string key;
    ContainerType type;
    std::string body;  // the name after the prefix
};

TEST(MergeableName, ChildNamesEncodeParentAndKeyAndReadBack) {
    // A normal parent is "@", then peer and counter in base 36, so 35 and 36 give "z:10"; a root
    // parent is "$" and its escaped name. The key follows after ">". In keys "/" becomes "\s", ">"
    // becomes "\>", a backslash is doubled and NUL becomes "\0", while UTF-8 bytes pass unchanged.
    // A mergeable parent puts its own body in front, without a second "$" or a second escaping.
    const NameCase cases[] = {
        {"normal parent", normal_map(35, 36), "title", ContainerType::Text, "@z:10>title"},
        {"negative counter", normal_map(35, -1), "k", ContainerType::List, "@z:-1>k"},
        {"smallest counter", normal_map(35, INT32_MIN), "k", ContainerType::Map, "@z:-zik0zk>k"},
        {"largest peer", normal_map(UINT64_MAX, 0), "", ContainerType::Tree, "@3w5e11264sgsf:0>"},
        {"root parent, escaped key", root_map("doc"), "a/b>c", ContainerType::Map,
         "$doc>a\\sb\\>c"},
        {"nested child", mergeable_root("$doc>a\\sb\\>c"), "x", ContainerType::Counter,
         "$doc>a\\sb\\>c>x"},
        {"backslash and NUL in the key", root_map("doc"), std::string("a\\b\0c", 5),
         ContainerType::MovableList, "$doc>a\\\\b\\0c"},
        {"escapes in the root name", root_map("x>y\\z"), "k", ContainerType::Text, "$x\\>y\\\\z>k"},
        {"non-ASCII key", root_map("doc"), "h\xC3\xA9", ContainerType::Text, "$doc>h\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ContainerID child = ContainerID::new_mergeable_child(c.parent, c.key, c.type);
        ASSERT_TRUE(child.is_root());
        EXPECT_EQ(child.name().as_str(), kPrefix + c.body);
        // The expected bodies hold no type, so it must travel beside the name in the ID.
        EXPECT_EQ(child.container_type(), c.type);
        EXPECT_TRUE(child.is_mergeable());
        EXPECT_TRUE(parse_mergeable_name(c.body));
        const auto parent = child.parent_of_mergeable();
        ASSERT_TRUE(parent.has_value());
        EXPECT_EQ(parent->parent, c.parent);
        EXPECT_EQ(parent->key, c.key);
        EXPECT_EQ(parent->child_type, c.type);
    }
}

// Each step up cuts the name at its last unescaped ">": "$doc>a\sb\>c>x" gives the key "x" and the
// parent "$doc>a\sb\>c", since a ">" after a backslash belongs to the key. The second step reaches
// the plain root "doc", where the walk ends with nullopt.
TEST(MergeableName, NestedChildrenWalkBackToTheirRootMap) {
    const ContainerID doc = root_map("doc");
    const ContainerID child = ContainerID::new_mergeable_child(doc, "a/b>c", ContainerType::Map);
    const ContainerID grandchild =
        ContainerID::new_mergeable_child(child, "x", ContainerType::Text);

    const auto up = grandchild.parent_of_mergeable();
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->parent, mergeable_root("$doc>a\\sb\\>c"));
    EXPECT_EQ(up->key, "x");
    EXPECT_EQ(up->child_type, ContainerType::Text);

    const auto top = up->parent.parent_of_mergeable();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->parent, doc);
    EXPECT_EQ(top->key, "a/b>c");
    EXPECT_EQ(top->child_type, ContainerType::Map);
    EXPECT_FALSE(doc.parent_of_mergeable().has_value());
}

TEST(MergeableName, OtherIdentifiersAreNotMergeable) {
    // Near misses: the bare prefix has no body, "@1:1" lacks the ">" before a key, and a prefix
    // cut to four bytes does not count even with a good body behind it. The last name stops inside
    // a four-byte UTF-8 sequence.
    const ContainerID ids[] = {
        ContainerID::normal(1, 2, ContainerType::Map),
        root_map("doc"),
        root_map(kPrefix),
        root_map(kPrefix + "@1:1"),
        root_map(kPrefix.substr(0, 4) + "@1:1>k"),
        root_map("\xF0\x9F\xA4"),
    };
    for (const auto& id : ids) {
        SCOPED_TRACE(to_string(id));
        EXPECT_FALSE(id.is_mergeable());
        EXPECT_FALSE(id.parent_of_mergeable().has_value());
    }
}

TEST(MergeableName, ValidationOfNameBodies) {
    struct Case {
        std::string body;
        bool valid;
    };
    // Numbers have one spelling, so leading zeros and upper case are refused, as is a value past
    // its type. "\s" is good in a key but not in a root name. A "$" name that starts with the
    // prefix is refused because such a parent is written as its own body. The lengths 6 and 7 keep
    // the NUL bytes in the strings.
    const Case cases[] = {
        {"@1:1>", true},  // empty key
        {"@0:0>k", true},
        {"@1:-1>k", true},
        {"$a\\>b>k", true},  // escaped ">" in a root name
        {"$a\\\\b>k", true},
        {"@1:1>a>b", true},  // unescaped ">" in the key part: nested keys
        {"@1:1>a\\0\\s\\>\\\\", true},
        {"@:1>k", false},                // empty peer
        {"@01:1>k", false},              // leading zero
        {"@A:1>k", false},               // upper case
        {"@1>k", false},                 // no colon
        {"@1:>k", false},                // empty counter
        {"@1:zik0zk>k", false},          // counter 2^31
        {"@zzzzzzzzzzzzzz:1>k", false},  // peer beyond 64 bits
        {"$>k", false},                  // empty root name
        {"$a\\sb>k", false},             // escape not allowed in a root name
        {"$a\\", false},
        {"$a/b>k", false},
        {std::string("$a\0b>k", 6), false},
        {"$" + kPrefix + "x>k", false},  // a root name with the prefix
        {"@1:1", false},                 // no separator
        {">k", false},                   // empty parent part
        {"x>k", false},                  // unknown parent form
        {"@1:1>k\\", false},             // trailing backslash
        {"@1:1>k\\q", false},            // unknown escape
        {"@1:1>a/b", false},
        {std::string("@1:1>a\0", 7), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_mergeable_name(c.body), c.valid) << c.body;
        EXPECT_EQ(mergeable_root(c.body).is_mergeable(), c.valid) << c.body;
    }
}

TEST(MergeableName, Base36Counters) {
    struct Case {
        std::string_view text;
        std::optional<Counter> value;
    };
    // The negative side reaches one further than the positive: zik0zk is 2^31, good after a minus
    // sign and too large without one. The long run of z passes 64 bits, so the sum must not wrap
    // into range.
    const Case cases[] = {
        {"0", 0},
        {"z", 35},
        {"10", 36},
        {"-1", -1},
        {"zik0zj", INT32_MAX},
        {"-zik0zk", INT32_MIN},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"-0", std::nullopt},
        {"00", std::nullopt},
        {"01", std::nullopt},
        {"-01", std::nullopt},
        {"Z", std::nullopt},
        {"zik0zk", std::nullopt},
        {"-zik0zl", std::nullopt},
        {"+1", std::nullopt},
        {"zzzzzzzzzzzzzzzz", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_base36_counter(c.text), c.value) << c.text;
}

TEST(MergeableName, Base36Digits) {
    const std::pair<uint64_t, std::string_view> cases[] = {
        {0, "0"},
        {35, "z"},
        {36, "10"},
        {uint64_t(1) << 31, "zik0zk"},
        {UINT64_MAX, "3w5e11264sgsf"},
    };
    for (const auto& [value, text] : cases) {
        // Starts non-empty to show that write_base36 appends and leaves earlier text alone.
        std::string out = "x";
        write_base36(out, value);
        EXPECT_EQ(out, "x" + std::string(text));
    }
}

TEST(MergeableName, Unescaping) {
    // A raw "/" or NUL is refused although it could be copied through, because escaped text does
    // not contain them.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"plain", "plain"},
        {"a\\sb\\>c\\\\d\\0", std::string("a/b>c\\d\0", 8)},
        {"", ""},
        {"a\\", std::nullopt},
        {"a\\x", std::nullopt},
        {"a/b", std::nullopt},
        {std::string_view("a\0", 2), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(unescape_mergeable_text(text), expected) << text;
    }
}

// A parent of another type is a broken precondition that ends the process, not an error the caller
// can handle.
TEST(MergeableNameDeathTest, ParentMustBeAMap) {
    EXPECT_DEATH(ContainerID::new_mergeable_child(ContainerID::normal(1, 2, ContainerType::List),
                                                  "k", ContainerType::Text),
                 "mergeable child parent must be a map");
}

// Fixed bytes catch a layout change that writer and reader make together, which a round trip
// cannot notice.
TEST(MergeableMarker, BytesArePinned) {
    EXPECT_EQ(new_mergeable_marker(normal_map(7, 3), "title", ContainerType::Text).as_binary(),
              (Bytes{0x00, 'V', 'M', 0x01, 0x02, 0x6D, 0xBB, 0x63}));
    EXPECT_EQ(new_mergeable_marker(root_map("doc"), "k", ContainerType::List).as_binary(),
              (Bytes{0x00, 'V', 'M', 0x01, 0x01, 0xB3, 0x0C, 0x60}));
}

TEST(MergeableMarker, RecognisedOnlyForItsParentAndKey) {
    const ContainerID map = root_map("m");
    const VornValue marker = new_mergeable_marker(map, "k", ContainerType::Map);
    EXPECT_EQ(read_mergeable_marker(map, "k", marker), ContainerType::Map);
    EXPECT_EQ(read_mergeable_marker(map, "k2", marker), std::nullopt);
    EXPECT_EQ(read_mergeable_marker(root_map("other"), "k", marker), std::nullopt);
    EXPECT_EQ(read_mergeable_marker(normal_map(1, 1), "k", marker), std::nullopt);
}

TEST(MergeableMarker, DamagedMarkersAreOrdinaryValues) {
    const ContainerID map = root_map("m");
    const Bytes good = new_mergeable_marker(map, "k", ContainerType::Text).as_binary();
    std::vector<Bytes> damaged;
    // Flips the lowest bit of one byte at a time, so each of the eight bytes must matter to the
    // reader.
    for (size_t i = 0; i < good.size(); ++i) {
        Bytes b = good;
        b[i] ^= 0x01;
        damaged.push_back(b);
    }
    // One byte short and one byte long: the length must match exactly.
    damaged.push_back(Bytes(good.begin(), good.end() - 1));
    Bytes longer = good;
    longer.push_back(0);
    damaged.push_back(longer);
    Bytes unknown_kind = good;
    unknown_kind[4] = 6;
    damaged.push_back(unknown_kind);
    for (const auto& bytes : damaged) {
        EXPECT_EQ(read_mergeable_marker(map, "k", VornValue::from_binary(bytes)), std::nullopt)
            << debug(bytes);
    }
    EXPECT_EQ(read_mergeable_marker(map, "k", VornValue::from_str("k")), std::nullopt);
}

TEST(MergeableMarker, ChildContainerIdResolvesMarkersOnly) {
    const ContainerID map = normal_map(4, 2);
    const VornValue resolved =
        child_container_id(map, "k", new_mergeable_marker(map, "k", ContainerType::Tree));
    EXPECT_EQ(resolved, VornValue::from_container(
                            ContainerID::new_mergeable_child(map, "k", ContainerType::Tree)));

    const VornValue text = VornValue::from_str("hello");
    const VornValue unchanged = child_container_id(map, "k", text);
    EXPECT_EQ(unchanged, text);
    // A real marker, but made for "k"; looked up under "other" it must come back unchanged instead
    // of becoming a container.
    const VornValue foreign = new_mergeable_marker(map, "k", ContainerType::Tree);
    EXPECT_EQ(child_container_id(map, "other", foreign), foreign);
}

}  // namespace
}  // namespace vorn
