// A minisign key pair made for one test run in a temporary folder (no password), and signing
// with it through the minisign program, as a release publisher would.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/support/temp_folder.h"

namespace penloft::app::testing {

class Signer {
public:
    Signer() {
        run("minisign -G -W -p " + quoted(folder_ / "key.pub") + " -s " + quoted(folder_ / "key.sec"));
    }

    // The key file as minisign wrote it, and its key line.
    std::string key_file() const { return read_file(folder_ / "key.pub"); }
    std::string key_line() const {
        std::string text = key_file();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }

    // The signature text of `file`, prehashed unless `legacy`.
    std::string sign(const std::filesystem::path& file, const std::string& trusted_comment, bool legacy = false) const {
        const auto signature = folder_ / "last.minisig";
        run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + quoted(folder_ / "key.sec") + " -x " +
            quoted(signature) + " -t " + quoted(trusted_comment) + " -m " + quoted(file));
        return read_file(signature);
    }

private:
    static std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
    static void run(const std::string& command) {
        if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) std::abort();
    }

    TempFolder folder_;
};

}  // namespace penloft::app::testing
