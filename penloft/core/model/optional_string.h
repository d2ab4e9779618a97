// OptionalString: a text that may be absent, read and written as a std::optional<std::string>,
// held in one pointer. For fields that are rarely set in records that are many, as an alt's
// name is. Plain value; copies copy the text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace penloft::core {

// Keeps the text in a heap string owned by one pointer, and a null pointer is the only mark of
// absence. Each constructor settles that pointer, and the accessors, conversions and comparisons
// read it back. An empty string is still a value: it gets its own allocation and differs from
// absent.
class OptionalString {
public:
    OptionalString() = default;
    OptionalString(std::nullopt_t) {}
    OptionalString(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}
    // The pointer must not be null, since std::string is built from it; pass std::nullopt for an
    // absent text.
    OptionalString(const char* text) : OptionalString(std::string(text)) {}
    OptionalString(std::optional<std::string> text) {
        if (text) text_ = std::make_unique<std::string>(std::move(*text));
    }
    OptionalString(const OptionalString& other)
        : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
    // Moving hands over the pointer, so the source ends up absent, whereas a moved-from
    // std::optional still has a value.
    OptionalString(OptionalString&&) noexcept = default;
    OptionalString& operator=(const OptionalString& other) {
        // The copy is made before this object changes, so a failed allocation leaves the old text
        // in place and self-assignment works.
        OptionalString(other).swap(*this);
        return *this;
    }
    OptionalString& operator=(OptionalString&&) noexcept = default;
    ~OptionalString() = default;
    void swap(OptionalString& other) noexcept { text_.swap(other.text_); }

    bool has_value() const { return text_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    // Each requires a value.
    const std::string& operator*() const { return *text_; }
    std::string& operator*() { return *text_; }
    const std::string* operator->() const { return text_.get(); }
    std::string* operator->() { return text_.get(); }
    const std::string& value() const { return *text_; }
    std::string value_or(std::string_view otherwise) const {
        return text_ ? *text_ : std::string(otherwise);
    }
    // The view borrows the held string: it dangles after reset, assignment or destruction, and
    // editing the text may invalidate it.
    std::optional<std::string_view> view() const {
        return text_ ? std::optional<std::string_view>(*text_) : std::nullopt;
    }
    void reset() { text_.reset(); }
    operator std::optional<std::string>() const {
        return text_ ? std::optional<std::string>(*text_) : std::nullopt;
    }

    // Presence is compared first, so neither side is dereferenced when absent; two absent texts
    // are equal.
    friend bool operator==(const OptionalString& a, const OptionalString& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OptionalString& a, const std::optional<std::string>& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OptionalString& a, std::nullopt_t) { return !a.has_value(); }
    // Absent equals no string, not even "".
    friend bool operator==(const OptionalString& a, const std::string& b) { return a && *a == b; }
    friend bool operator==(const OptionalString& a, const char* b) { return a && *a == b; }

private:
    std::unique_ptr<std::string> text_;
};
static_assert(sizeof(OptionalString) == sizeof(void*));

}  // namespace penloft::core
