/*
 * Checks how values behave in memory: equality, hashing, sharing of payloads between copies, the
 * empty value of each container type and the debug text. Equality and hashing belong together,
 * since values that compare equal must hash alike to work as keys, so both are tested with NaN,
 * signed zeros and maps filled in different orders. The sharing tests change or take one copy and
 * then look at the other holder.
 */
#include "vorn/common/value.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

VornValue list(std::vector<VornValue> items) {
    return VornValue::from_list(std::move(items));
}

TEST(VornValue, EqualityFollowsValuesNotRepresentation) {
    // Under IEEE rules NaN is unequal even to itself. Here two NaNs are equal whatever their sign,
    // so that a value holding one still equals its own copy.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        VornValue a, b;
        bool equal;
    };
    // The two maps get the same entries in opposite orders, for the "map order" case.
    ValueMap ab{{"a", VornValue::from_i64(1)}, {"b", VornValue::null()}};
    ValueMap ba;
    ba.emplace("b", VornValue::null());
    ba.emplace("a", VornValue::from_i64(1));
    // The type counts as part of the value: 1.0 differs from the integer 1, an empty list from an
    // empty map, and text from binary data with the same bytes.
    const Case cases[] = {
        {"nan", VornValue::from_double(nan), VornValue::from_double(-nan), true},
        {"signed zeros", VornValue::from_double(0.0), VornValue::from_double(-0.0), true},
        {"nan and number", VornValue::from_double(nan), VornValue::from_double(1.0), false},
        {"double and i64", VornValue::from_double(1.0), VornValue::from_i64(1), false},
        {"map order", VornValue::from_map(ab), VornValue::from_map(ba), true},
        {"empty list and map", list({}), VornValue::from_map({}), false},
        {"nested lists", list({list({VornValue::from_str("x")})}),
         list({list({VornValue::from_str("x")})}), true},
        {"string and binary", VornValue::from_str("ab"), VornValue::from_binary({'a', 'b'}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
}

TEST(VornValue, EmptyValuePerContainerKind) {
    EXPECT_EQ(default_value(ContainerType::Text), VornValue::from_str(""));
    EXPECT_EQ(default_value(ContainerType::Map), VornValue::from_map({}));
    EXPECT_EQ(default_value(ContainerType::List), list({}));
    EXPECT_EQ(default_value(ContainerType::MovableList), list({}));
    EXPECT_EQ(default_value(ContainerType::Tree), list({}));
    // The counter's empty value has to be a double, as an integer 0 would not compare equal to it.
    EXPECT_EQ(default_value(ContainerType::Counter), VornValue::from_double(0.0));
    EXPECT_EQ(default_value(ContainerType::unknown(9)), VornValue::null());
}

TEST(VornValue, ChangingASharedPayloadLeavesTheOtherHolderUnchanged) {
    VornValue a = list({VornValue::from_i64(1)});
    VornValue b = a;
    // The copy shares its payload with the original, so asking for write access has to give b a
    // list of its own first. Without that, the new element would show up in a as well.
    b.list_mut().push_back(VornValue::from_i64(2));
    EXPECT_EQ(a.as_list().size(), 1u);
    EXPECT_EQ(b.as_list().size(), 2u);

    VornValue s = VornValue::from_str("x");
    VornValue t = s;
    // Appending has to separate the payloads in the same way, or s would also read "xy".
    t.append_string("y");
    EXPECT_EQ(s.as_string(), "x");
    EXPECT_EQ(t.as_string(), "xy");

    VornValue m = VornValue::from_map({});
    VornValue n = m;
    n.map_mut().emplace("k", VornValue::null());
    EXPECT_TRUE(m.as_map().empty());
}

TEST(VornValue, TakingAListMovesItWhenUnsharedAndCopiesItOtherwise) {
    VornValue shared = list({VornValue::from_i64(1)});
    // A second holder keeps the payload shared, so taking the list out of the first must copy the
    // items and leave this one with its element.
    VornValue keep = shared;
    auto items = std::move(shared).take_list();
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(keep.as_list().size(), 1u);

    std::weak_ptr<std::vector<VornValue>> watch;
    VornValue own = list({list({VornValue::from_i64(1)})});
    // A weak pointer watches the payload without owning it, so own remains its only holder and the
    // items can be moved out.
    watch = std::get<VornListValue>(own.variant()).data;
    auto moved = std::move(own).take_list();
    // The old list must be gone once its items are taken. If own or anything else still held it,
    // the pointer would not have expired.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(moved.size(), 1u);
}

TEST(VornValue, MapsFromInternedKeysCopyTheKeys) {
    HashMap<InternalString, VornValue> map;
    map.emplace(InternalString("a-longer-key"), VornValue::from_i64(1));
    map.emplace(InternalString("n"), VornValue::null());
    EXPECT_EQ(VornValue::map_from_interned(map).as_map().size(), 2u);
    // Of the two entries only "n" is null, so this form keeps one while the plain conversion above
    // keeps both.
    const auto without = VornValue::map_from_interned_without_null(map);
    ASSERT_EQ(without.as_map().size(), 1u);
    EXPECT_EQ(without.as_map().at("a-longer-key"), VornValue::from_i64(1));
}

TEST(VornValue, DebugForms) {
    struct Case {
        VornValue value;
        std::string_view form;
    };
    ValueMap one{{"k", VornValue::from_bool(true)}};
    // A whole double keeps its ".0", which tells it from an integer, and quotes inside strings are
    // escaped. A container id shows the counter before the peer: peer 12 with counter 5 reads
    // "5@12".
    const Case cases[] = {
        {VornValue::null(), "Null"},
        {VornValue::from_bool(true), "Bool(true)"},
        {VornValue::from_double(1.5), "Double(1.5)"},
        {VornValue::from_double(1.0), "Double(1.0)"},
        {VornValue::from_i64(-3), "I64(-3)"},
        {VornValue::from_binary({1, 2}), "Binary(VornBinaryValue([1, 2]))"},
        {VornValue::from_str("a\"b"), "String(VornStringValue(\"a\\\"b\"))"},
        {list({VornValue::from_i64(1), VornValue::null()}), "List(VornListValue([I64(1), Null]))"},
        {VornValue::from_map(one), "Map(VornMapValue({\"k\": Bool(true)}))"},
        {VornValue::from_container(ContainerID::normal(12, 5, ContainerType::Text)),
         "Container(Normal(Text 5@12))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(debug(c.value), c.form);
    // The alternate form puts each level on lines of its own, indented by four more spaces, with a
    // comma after every element, the last one included.
    EXPECT_EQ(debug_alt(list({VornValue::from_i64(1)})),
              "List(\n    VornListValue(\n        [\n            I64(\n                1,\n"
              "            ),\n        ],\n    ),\n)");
}

uint64_t hash(const VornValue& v) {
    return hash_of(v);
}

TEST(ValueHashing, EqualValuesHashAlike) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // These pairs differ in their sign bit but compare equal, so the hash can't be taken from the
    // raw bits of the double.
    EXPECT_EQ(hash(VornValue::from_double(nan)), hash(VornValue::from_double(-nan)));
    EXPECT_EQ(hash(VornValue::from_double(0.0)), hash(VornValue::from_double(-0.0)));
    EXPECT_NE(hash(VornValue::from_double(1.0)), hash(VornValue::from_double(-1.0)));
    EXPECT_NE(hash(VornValue::from_str("ab")), hash(VornValue::from_binary({'a', 'b'})));

    // Thirty entries go in from 0 to 29 and then from 29 to 0. The maps are equal, so the order of
    // insertion must not reach the hash.
    ValueMap forward, backward;
    for (int i = 0; i < 30; ++i)
        forward.emplace(std::to_string(i), VornValue::from_i64(i));
    for (int i = 29; i >= 0; --i)
        backward.emplace(std::to_string(i), VornValue::from_i64(i));
    EXPECT_EQ(hash(VornValue::from_map(forward)), hash(VornValue::from_map(backward)));
}

TEST(ValueHashing, FeedsTheVariantIndexThenThePayload) {
    KeyHasher null_feed;
    // Null feeds only its variant index, as it has no payload.
    null_feed.write_u64(0);
    EXPECT_EQ(hash(VornValue::null()), null_feed.finish());
    KeyHasher list_feed;
    // An empty list feeds its index 6 and then a zero, an empty map 7 and a zero. These are
    // positions in the variant, not the kind bytes of the binary form, where a list is 0x05 and a
    // map 0x06.
    list_feed.write_u64(6);
    list_feed.write_u64(0);
    EXPECT_EQ(hash(list({})), list_feed.finish());
    KeyHasher map_feed;
    map_feed.write_u64(7);
    map_feed.write_u64(0);
    EXPECT_EQ(hash(VornValue::from_map({})), map_feed.finish());
}

}  // namespace
}  // namespace vorn
