#include "penloft/shared/export/write_files.h"

#include "penloft/core/export/entry_name.h"
#include "penloft/core/history/version_code.h"
#include "penloft/core/storage/write_replacing.h"

namespace penloft::shared::export_ {

std::string export_file_name(std::string_view title, uint64_t step_time, const mpz_class& number,
                             ExportFormat format) {
    // A title is the writer's text: nothing in it may name another folder, cut the name short
    // or push the code out of the name's room.
    std::string tail = " ";
    tail += core::versions::Code{step_time, number}.to_string();
    tail += '.';
    tail += format_extension(format);
    return core::export_::entry_name(title, tail.size()) + tail;
}

ExportReport write_files(const ExportJob& job, std::vector<ExportItem> items) {
    ExportReport report;
    for (const ExportItem& item : items) {
        std::string name = export_file_name(job.title, job.step_time, item.number, job.format);
        const auto bytes =
            core::export_::export_(job.format, *job.root, item.configuration, *job.document);
        if (!bytes) {
            report.failure = ExportFailure{std::move(name), bytes.error().message()};
            return report;
        }
        // Replacing through a sibling keeps a link in the folder from carrying the bytes
        // elsewhere, and leaves no half-written file behind a failure. The run syncs its folder
        // once at the end rather than each file.
        const auto written = core::storage::write_replacing(job.folder / name, *bytes,
                                                            core::storage::Durability::Unsynced);
        if (!written) {
            report.failure = ExportFailure{std::move(name), written.error().message()};
            return report;
        }
        ++report.written;
    }
    return report;
}

}  // namespace penloft::shared::export_
