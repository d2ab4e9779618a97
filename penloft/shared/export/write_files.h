// One Export All job: writes a file per version of a document into the run's folder. Runs on a
// worker thread; several jobs may run at once over one document, which they only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmpxx.h>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/shared/export/format.h"

namespace penloft::shared::export_ {

struct ExportJob {
    std::filesystem::path folder;
    // The time part of every version code of the job, below 2^48.
    uint64_t step_time = 0;
    // The document's title; it begins every file name.
    std::string title;
    std::shared_ptr<const core::DocNode> root;
    std::shared_ptr<const core::Document> document;
    ExportFormat format = ExportFormat::Markdown;
};

// One file to write: a version's number among the document's take combinations, and its
// choice of takes.
struct ExportItem {
    mpz_class number;
    core::AltConfiguration configuration;
};

struct ExportFailure {
    // The name alone, without its folder.
    std::string file_name;
    std::string message;
    bool operator==(const ExportFailure&) const = default;
};

struct ExportReport {
    std::optional<ExportFailure> failure;
    // Files written before the job ended.
    uint64_t written = 0;
    bool operator==(const ExportReport&) const = default;
};

// The title, a space, the version code and the format's extension:
// "The Night Ferry 000000000001-0.docx". The title is made one entry of the folder, cut so
// that the whole name fits (core::export_::entry_name).
std::string export_file_name(std::string_view title, uint64_t step_time, const mpz_class& number,
                             ExportFormat format);

// Writes the items in order and stops at the first configuration the document refuses or the
// first file the platform refuses; files written stay. Each file is renamed into place without
// waiting for the device: the run syncs the folder once when its jobs are done. An existing regular file of the same
// name is replaced whole; a link there is replaced, never followed, and a folder there is a
// failure. Nothing is written outside `job.folder`.
ExportReport write_files(const ExportJob& job, std::vector<ExportItem> items);

}  // namespace penloft::shared::export_
