/*
 * Settles the dictionary's language from three locale values, turns a colon-separated list into
 * folders, and looks through folders in order for the language's two files. dictionary_language
 * checks the characters of the name it returns, since find_dictionary joins the language into a
 * path as given. When the search fails, the error carries the language and the folders tried, and
 * its message is put together from them.
 */
#include "penloft/canvas/spelling/dictionary.h"

#include <algorithm>
#include <system_error>

namespace penloft::canvas {
namespace {

constexpr std::string_view kDefaultLanguage = "en_US";

bool plain_language_name(std::string_view name) {
    return !name.empty() && name.size() <= 32 && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

}  // namespace

std::string dictionary_language(std::string_view lc_all, std::string_view lc_messages,
                                std::string_view lang) {
    std::string_view chosen;
    for (std::string_view value : {lc_all, lc_messages, lang}) {
        if (!value.empty()) {
            chosen = value;
            break;
        }
    }
    // Only the first value that is not empty counts: LC_ALL "C" with LANG "de_DE" gives "en_US".
    // With all three empty, the name check below fails and gives the default too.
    chosen = chosen.substr(0, chosen.find_first_of(".@"));
    if (chosen == "C" || chosen == "POSIX" || !plain_language_name(chosen)) {
        return std::string(kDefaultLanguage);
    }
    return std::string(chosen);
}

std::vector<std::filesystem::path> dictionary_folders(std::string_view dicpath) {
    std::vector<std::filesystem::path> folders;
    while (!dicpath.empty()) {
        // Empty parts are skipped: "a::b" gives a, b and then the system folder.
        const size_t colon = dicpath.find(':');
        const std::string_view folder = dicpath.substr(0, colon);
        if (!folder.empty()) folders.emplace_back(folder);
        if (colon == std::string_view::npos) break;
        dicpath.remove_prefix(colon + 1);
    }
    folders.emplace_back("/usr/share/hunspell");
    return folders;
}

std::string MissingDictionary::message() const {
    std::string text = "no dictionary for " + language + ": " + language + ".aff and " + language +
                       ".dic are in none of ";
    for (size_t i = 0; i < searched.size(); ++i) {
        if (i > 0) text += ", ";
        text += searched[i].string();
    }
    return text;
}

std::expected<DictionaryFiles, MissingDictionary> find_dictionary(
    const std::string& language, const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        DictionaryFiles files{folder / (language + ".aff"), folder / (language + ".dic")};
        // With an error code, a folder that cannot be read counts as one without the file and the
        // search goes on; the overload without it would throw.
        std::error_code error;
        if (std::filesystem::is_regular_file(files.aff, error) &&
            std::filesystem::is_regular_file(files.dic, error)) {
            return files;
        }
    }
    return std::unexpected(MissingDictionary{language, folders});
}

}  // namespace penloft::canvas
