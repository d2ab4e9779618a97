// How the list items step names the list state of the caret's block.
#include "penloft/app/tour/steps/list_items.h"

#include <gtest/gtest.h>

namespace PENLOFT_FILE_LOCAL {

using namespace penloft::app::tour;

TEST(ListItemsStep, NamesTheCaretsListState) {
    using penloft::core::MarkerKind;
    EXPECT_EQ(list_items::list_state(MarkerKind::item(false, 1)), "a bulleted item at depth 1");
    EXPECT_EQ(list_items::list_state(MarkerKind::item(true, 3)), "a numbered item at depth 3");
    EXPECT_EQ(list_items::list_state(MarkerKind::para()), "a paragraph");
    EXPECT_EQ(list_items::list_state(std::nullopt), "a paragraph");
}

}  // namespace PENLOFT_FILE_LOCAL
