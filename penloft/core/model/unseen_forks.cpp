// The forks noted on choice points that changes they did not see reached since a repair last
// looked: what the repairs that keep a fork's whole nodes walk after each import.
#include <algorithm>
#include <utility>

#include "penloft/core/model/peer.h"

namespace penloft::core {

Result<void> Peer::visit_forks_with_unseen_changes(
    vorn::HashMap<vorn::ID, vorn::VersionVector>& checked, const UnseenForkVisit& visit) const {
    const vorn::TreeHandler nodes = tree();
    std::vector<vorn::TreeID> holders;
    if (note_holders_) holders.assign(note_holders_->all.begin(), note_holders_->all.end());
    std::ranges::sort(holders);
    for (const vorn::TreeID alt : holders) {
        const auto meta = nodes.meta_map(alt);
        if (!meta) continue;
        const vorn::VornValue value = meta->get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) continue;
        for (const auto& [key, entry] : value.as_map()) {
            const auto fork = fork_of_key(key);
            if (!fork) continue;
            vorn::VersionVector& seen = checked[*fork];
            const vorn::VersionVector unaware = version_without(doc_, seen, *fork);
            if (unaware == seen) continue;
            const vorn::VersionVector from = std::exchange(seen, unaware);
            TRY(visit(alt, *fork, from, unaware));
        }
    }
    return {};
}

}  // namespace penloft::core
