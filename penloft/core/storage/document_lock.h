// The lock that says a document file is open in a Penloft: an advisory lock on a hidden file
// beside it, ".Story.penloft.lock", held from opening until the last window on it closes. A
// second program (another session, another machine on a shared folder) that finds it held opens
// a copy instead of writing over the file. The lock file names its holder. Windows of one
// program share one lock. Any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::core::storage {

class DocumentLock {
public:
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
    // Removes the lock file and lets the lock go.
    ~DocumentLock();

    const std::filesystem::path& document() const { return document_; }

private:
    friend struct LockTaking;
    DocumentLock(std::filesystem::path document, std::filesystem::path lock_file, int fd)
        : document_(std::move(document)), lock_file_(std::move(lock_file)), fd_(fd) {}

    std::filesystem::path document_;
    std::filesystem::path lock_file_;
    int fd_;
};

// ".{file name}.lock" in the document's folder.
std::filesystem::path lock_file_of(const std::filesystem::path& document);

struct LockOutcome {
    // This program holds the document's lock (shared with its other windows on it).
    std::shared_ptr<DocumentLock> lock;
    // Another program holds it: "by {user} on {host}", as its lock file says.
    std::optional<std::string> held_by;
};

// Takes the document's lock, or the one this program already holds. Neither field is set when
// no lock can be made there (a folder that cannot be written, a file system without locks): the
// document then opens unlocked, as it would be saved.
LockOutcome lock_document(const std::filesystem::path& document);

// What this program writes into its lock file: "by {user} on {host}".
std::string this_holder();

}  // namespace penloft::core::storage
