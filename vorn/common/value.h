// VornValue: what a map entry or list element holds and what a document's deep value is made
// of. Bulky payloads (bytes, text, lists, maps) are shared by reference count, so copying a
// value never copies them; a payload is copied first when a value that shares it changes it.
// Values may be copied, compared and dropped on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/container_id.h"
#include "vorn/common/debug.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/string_payload.h"

namespace vorn {

class VornValue;

using ValueMap = HashMap<std::string, VornValue>;

struct VornBinaryValue {
    std::shared_ptr<Bytes> data;
};
struct VornStringValue {
    StringPayload data;
};
struct VornListValue {
    std::shared_ptr<std::vector<VornValue>> data;
};
struct VornMapValue {
    std::shared_ptr<ValueMap> data;
};
struct Null {};

class VornValue {
public:
    // Variant indices: Null 0, Bool 1, Double 2, I64 3, Binary 4, String 5, List 6, Map 7,
    // Container 8.
    enum class Kind : uint8_t { Null, Bool, Double, I64, Binary, String, List, Map, Container };
    using Variant = std::variant<Null, bool, double, int64_t, VornBinaryValue, VornStringValue,
                                 VornListValue, VornMapValue, ContainerID>;

    VornValue() : value_(Null{}) {}
    static VornValue null() { return VornValue(); }
    static VornValue from_bool(bool v) { return VornValue(Variant(std::in_place_index<1>, v)); }
    static VornValue from_double(double v) { return VornValue(Variant(std::in_place_index<2>, v)); }
    static VornValue from_i64(int64_t v) { return VornValue(Variant(std::in_place_index<3>, v)); }
    static VornValue from_binary(Bytes bytes);
    // A String value holding a new shared copy of the text.
    static VornValue from_str(std::string_view text);
    static VornValue from_string(const std::string& text) { return from_str(text); }
    static VornValue from_list(std::vector<VornValue> values);
    static VornValue from_map(ValueMap map);
    static VornValue from_container(ContainerID id) { return VornValue(Variant(std::move(id))); }
    // A map with each key's text copied; the second form leaves out entries holding Null.
    static VornValue map_from_interned(const HashMap<InternalString, VornValue>& map);
    static VornValue map_from_interned_without_null(const HashMap<InternalString, VornValue>& map);

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const Variant& variant() const { return value_; }
    bool is_null() const { return kind() == Kind::Null; }

    // Read access; each requires the matching kind (a fatal error otherwise).
    bool as_bool() const;
    double as_double() const;
    int64_t as_i64() const;
    const Bytes& as_binary() const;
    std::string_view as_string() const;
    const std::vector<VornValue>& as_list() const;
    const ValueMap& as_map() const;
    const ContainerID& as_container() const;

    // Write access: the payload is made unique first (copied when shared, shallowly).
    Bytes& binary_mut();
    // Appends to a String value.
    void append_string(std::string_view more);
    std::vector<VornValue>& list_mut();
    ValueMap& map_mut();
    // Moves the list out when this value is its only holder, copies it otherwise.
    std::vector<VornValue> take_list() &&;

    // Deep, structural equality: a Double equals numerically (0.0 == -0.0) and NaN equals NaN;
    // payloads shared by both sides are equal without looking at them.
    friend bool operator==(const VornValue& a, const VornValue& b);

private:
    explicit VornValue(Variant v) : value_(std::move(v)) {}
    // Its spare bytes may hold a neighbour's fields (see OptionalValue, and the map register
    // that keeps its lamport after one).
    [[no_unique_address]] Variant value_;
};

// The value an empty container of that kind has.
VornValue default_value(ContainerType type);

void debug_fmt(DebugOut& out, const VornValue& value);
void debug_fmt(DebugOut& out, const VornBinaryValue& value);
void debug_fmt(DebugOut& out, const VornStringValue& value);
void debug_fmt(DebugOut& out, const VornListValue& value);
void debug_fmt(DebugOut& out, const VornMapValue& value);
// Equal values hash alike, whatever the order of their maps or the bits of their NaNs and zeros.
void hash_key(KeyHasher& h, const VornValue& value);

}  // namespace vorn
