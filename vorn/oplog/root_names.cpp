/*
 * Keeps a set of root container names under a running total of their bytes; start_build, give_up
 * and reset all empty it and differ in the state they leave.
 */
#include "vorn/oplog/root_names.h"

#include "vorn/common/mergeable.h"

namespace vorn {

void RootNameIndex::start_build() {
    state_ = State::Built;
    total_ = 0;
    names_.clear();
}

void RootNameIndex::give_up() {
    state_ = State::GivenUp;
    total_ = 0;
    names_ = {};
}

void RootNameIndex::reset() {
    give_up();
    state_ = State::NotBuilt;
}

bool RootNameIndex::note(const ContainerID& container) {
    if (container.is_normal()) return true;
    const InternalString& name = container.name();
    if (is_mergeable_child_name(name.as_str())) return true;
    if (names_.contains(name)) return true;
    // total_ never passes kBudget, so the subtraction cannot wrap. With total_ at 0x3FFFF, a
    // one-byte name still fits and a two-byte name is refused.
    if (name.size() > kBudget - total_) return false;
    names_.insert(name);
    total_ += name.size();
    return true;
}

bool RootNameIndex::contains_any(const HashSet<InternalString>& names) const {
    for (const InternalString& name : names) {
        if (names_.contains(name)) return true;
    }
    return false;
}

bool is_mergeable_child_name(std::string_view name) {
    // The prefix test must come first: substr throws when the name is shorter than the prefix.
    return name.starts_with(kMergeablePrefix) &&
           parse_mergeable_name(name.substr(kMergeablePrefix.size()));
}

}  // namespace vorn
