// Where document windows keep the recovery journals of documents with unsaved changes: an
// application global that start-up sets when the run has a data folder. Without it nothing is
// kept. Main thread only.
#pragma once

#include <filesystem>
#include <string_view>

namespace penloft::app::shell {

struct RecoveryFolder {
    std::filesystem::path folder;
};

// The notice of a window showing a document brought back from its journal.
inline constexpr std::string_view kRecoveredNotice =
    "Recovered: the changes Penloft had not saved when it last stopped";

}  // namespace penloft::app::shell
