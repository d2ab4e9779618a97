/*
 * Gives a document its starting settings by allocating each cell anew, so a later change reaches
 * only those who hold that DocConfig's cells.
 */
#include "vorn/doc/config.h"

namespace vorn {

DocConfig DocConfig::new_default() {
    return DocConfig{
        .text_styles = std::make_shared<StyleConfigCell>(StyleConfigMap::default_rich_text()),
        .stamp_changes = std::make_shared<std::atomic<bool>>(false),
        .change_merge_interval = std::make_shared<std::atomic<int64_t>>(1000),
        .detached_editing = std::make_shared<std::atomic<bool>>(false),
        .container_id_set = std::make_shared<ContainerIdSetCell>(),
    };
}

}  // namespace vorn
