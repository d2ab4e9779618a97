/*
 * Builds, reads, changes, compares and prints values held as a variant whose bulky kinds point at
 * reference-counted payloads. Readers go through expect, which makes the wrong kind a fatal error.
 * Writers go through expect_mut and then make the payload their own, so values that shared it do
 * not see the change. Comparison and printing recurse into nested values.
 */
#include "vorn/common/value.h"

#include <cmath>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

// Copy-on-write: the payload is shared no more once this returns.
template <class T>
T& make_unique_payload(std::shared_ptr<T>& payload) {
    // The copy goes one level deep: with two holders of [[1], [2]], the writer gets a new outer
    // list whose inner lists are still shared. Do not keep the returned reference across a copy of
    // the value: that copy shares the payload again and would see later writes.
    if (payload.use_count() != 1) payload = std::make_shared<T>(*payload);
    return *payload;
}

[[noreturn]] void wrong_kind(std::string_view wanted) {
    fatal(std::string("value is not a ") + std::string(wanted));
}

// get_if gives null on a mismatch, and wrong_kind does not return, so the dereference is reached
// only with the wanted alternative.
template <class T>
const T& expect(const VornValue::Variant& v, std::string_view wanted) {
    const T* p = std::get_if<T>(&v);
    if (p == nullptr) wrong_kind(wanted);
    return *p;
}

template <class T>
T& expect_mut(VornValue::Variant& v, std::string_view wanted) {
    T* p = std::get_if<T>(&v);
    if (p == nullptr) wrong_kind(wanted);
    return *p;
}

}  // namespace

VornValue VornValue::from_binary(Bytes bytes) {
    return VornValue(Variant(VornBinaryValue{std::make_shared<Bytes>(std::move(bytes))}));
}

VornValue VornValue::from_str(std::string_view text) {
    return VornValue(Variant(VornStringValue{StringPayload(text)}));
}

VornValue VornValue::from_list(std::vector<VornValue> values) {
    return VornValue(
        Variant(VornListValue{std::make_shared<std::vector<VornValue>>(std::move(values))}));
}

VornValue VornValue::from_map(ValueMap map) {
    return VornValue(Variant(VornMapValue{std::make_shared<ValueMap>(std::move(map))}));
}

VornValue VornValue::map_from_interned(const HashMap<InternalString, VornValue>& map) {
    ValueMap out;
    out.reserve(map.size());
    for (const auto& [key, value] : map)
        out.emplace(key.str(), value);
    return from_map(std::move(out));
}

// Only the top level is filtered: {a: Null, b: {c: Null}} becomes {b: {c: Null}}.
VornValue VornValue::map_from_interned_without_null(const HashMap<InternalString, VornValue>& map) {
    ValueMap out;
    for (const auto& [key, value] : map) {
        if (!value.is_null()) out.emplace(key.str(), value);
    }
    return from_map(std::move(out));
}

bool VornValue::as_bool() const {
    return expect<bool>(value_, "Bool");
}
// No numeric conversion takes place: an I64 of 1 is a fatal error here, not 1.0.
double VornValue::as_double() const {
    return expect<double>(value_, "Double");
}
int64_t VornValue::as_i64() const {
    return expect<int64_t>(value_, "I64");
}
const Bytes& VornValue::as_binary() const {
    return *expect<VornBinaryValue>(value_, "Binary").data;
}
// The view points into the shared cell, so an append that moves the text to a larger cell can
// leave it dangling.
std::string_view VornValue::as_string() const {
    return expect<VornStringValue>(value_, "String").data.view();
}
const std::vector<VornValue>& VornValue::as_list() const {
    return *expect<VornListValue>(value_, "List").data;
}
const ValueMap& VornValue::as_map() const {
    return *expect<VornMapValue>(value_, "Map").data;
}
const ContainerID& VornValue::as_container() const {
    return expect<ContainerID>(value_, "Container");
}

Bytes& VornValue::binary_mut() {
    return make_unique_payload(expect_mut<VornBinaryValue>(value_, "Binary").data);
}
// StringPayload::append does its own copy-on-write, so make_unique_payload is not needed here.
void VornValue::append_string(std::string_view more) {
    expect_mut<VornStringValue>(value_, "String").data.append(more);
}
std::vector<VornValue>& VornValue::list_mut() {
    return make_unique_payload(expect_mut<VornListValue>(value_, "List").data);
}
ValueMap& VornValue::map_mut() {
    return make_unique_payload(expect_mut<VornMapValue>(value_, "Map").data);
}

// The elements must be taken before value_ is reassigned, since payload is a reference into it.
// With a second holder the vector is copied and that holder keeps its elements. The value ends as
// Null, so no List with a null pointer is left for as_list to dereference.
std::vector<VornValue> VornValue::take_list() && {
    auto& payload = expect_mut<VornListValue>(value_, "List").data;
    std::vector<VornValue> out =
        payload.use_count() == 1 ? std::move(*payload) : std::vector<VornValue>(*payload);
    payload.reset();
    value_ = Null{};
    return out;
}

// Kinds must match first, so I64 1 and Double 1.0 differ, and each std::get below names the
// alternative both sides hold.
bool operator==(const VornValue& a, const VornValue& b) {
    if (a.kind() != b.kind()) return false;
    const auto& va = a.variant();
    const auto& vb = b.variant();
    switch (a.kind()) {
        case VornValue::Kind::Null:
            return true;
        case VornValue::Kind::Bool:
            return std::get<bool>(va) == std::get<bool>(vb);
        case VornValue::Kind::Double: {
            const double x = std::get<double>(va);
            const double y = std::get<double>(vb);
            // NaN has to equal itself for the pointer shortcuts below to be right: a list holding
            // NaN then equals a copy sharing its payload, just as an element-by-element walk would
            // find.
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case VornValue::Kind::I64:
            return std::get<int64_t>(va) == std::get<int64_t>(vb);
        case VornValue::Kind::Binary: {
            const auto& x = std::get<VornBinaryValue>(va).data;
            const auto& y = std::get<VornBinaryValue>(vb).data;
            return x == y || *x == *y;
        }
        case VornValue::Kind::String: {
            const StringPayload& x = std::get<VornStringValue>(va).data;
            const StringPayload& y = std::get<VornStringValue>(vb).data;
            return x.shares_cell_with(y) || x.view() == y.view();
        }
        case VornValue::Kind::List: {
            const auto& x = std::get<VornListValue>(va).data;
            const auto& y = std::get<VornListValue>(vb).data;
            return x == y || *x == *y;
        }
        case VornValue::Kind::Map: {
            const auto& x = std::get<VornMapValue>(va).data;
            const auto& y = std::get<VornMapValue>(vb).data;
            if (x == y) return true;
            // Equal sizes make a one-way search enough, as keys are unique. Without this test {a:
            // 1} would equal {a: 1, b: 2}.
            if (x->size() != y->size()) return false;
            for (const auto& [key, value] : *x) {
                auto it = y->find(key);
                if (it == y->end() || !(it->second == value)) return false;
            }
            return true;
        }
        case VornValue::Kind::Container:
            return std::get<ContainerID>(va) == std::get<ContainerID>(vb);
    }
    return false;
}

VornValue default_value(ContainerType type) {
    switch (type.kind()) {
        case ContainerType::Kind::Text:
            return VornValue::from_str("");
        case ContainerType::Kind::Map:
            return VornValue::from_map({});
        case ContainerType::Kind::List:
        case ContainerType::Kind::MovableList:
        case ContainerType::Kind::Tree:
            return VornValue::from_list({});
        case ContainerType::Kind::Counter:
            return VornValue::from_double(0.0);
        case ContainerType::Kind::Unknown:
            return VornValue::null();
    }
    return VornValue::null();
}

void debug_fmt(DebugOut& out, const VornBinaryValue& value) {
    DebugTuple(out, "VornBinaryValue").field(*value.data).finish();
}

void debug_fmt(DebugOut& out, const VornStringValue& value) {
    DebugTuple(out, "VornStringValue").field(std::string(value.data.view())).finish();
}

void debug_fmt(DebugOut& out, const VornListValue& value) {
    DebugTuple(out, "VornListValue").field(*value.data).finish();
}

// The entries are rendered into a string first, with the outer alternate and hex settings carried
// over, then handed to the tuple as finished text.
void debug_fmt(DebugOut& out, const VornMapValue& value) {
    std::string entries;
    DebugOut nested(entries, out.alternate(), out.hex());
    DebugMap map(nested);
    for (const auto& [key, v] : *value.data)
        map.item(key, v);
    map.finish();
    DebugTuple(out, "VornMapValue").entry(entries).finish();
}

void debug_fmt(DebugOut& out, const VornValue& value) {
    switch (value.kind()) {
        case VornValue::Kind::Null:
            out.write("Null");
            return;
        case VornValue::Kind::Bool:
            DebugTuple(out, "Bool").field(value.as_bool()).finish();
            return;
        case VornValue::Kind::Double:
            DebugTuple(out, "Double").field(value.as_double()).finish();
            return;
        case VornValue::Kind::I64:
            DebugTuple(out, "I64").field(value.as_i64()).finish();
            return;
        case VornValue::Kind::Binary:
            DebugTuple(out, "Binary").field(std::get<VornBinaryValue>(value.variant())).finish();
            return;
        case VornValue::Kind::String:
            DebugTuple(out, "String").field(std::get<VornStringValue>(value.variant())).finish();
            return;
        case VornValue::Kind::List:
            DebugTuple(out, "List").field(std::get<VornListValue>(value.variant())).finish();
            return;
        case VornValue::Kind::Map:
            DebugTuple(out, "Map").field(std::get<VornMapValue>(value.variant())).finish();
            return;
        case VornValue::Kind::Container:
            DebugTuple(out, "Container").field(value.as_container()).finish();
            return;
    }
}

}  // namespace vorn
