// Which hunspell dictionary the word checker loads: the language the environment asks for, and
// the folder that holds its two files. Pure functions over what they are given; any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace penloft::canvas {

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, without its encoding and
// modifier ("de_DE.UTF-8@euro" is "de_DE"); "en_US" when none is, when it is "C" or "POSIX", or
// when it is no plain language name (it becomes part of a file name).
std::string dictionary_language(std::string_view lc_all, std::string_view lc_messages,
                                std::string_view lang);

// The folders of DICPATH (separated by ':'), then /usr/share/hunspell.
std::vector<std::filesystem::path> dictionary_folders(std::string_view dicpath);

struct DictionaryFiles {
    std::filesystem::path aff;
    std::filesystem::path dic;
};

struct MissingDictionary {
    std::string language;
    std::vector<std::filesystem::path> searched;
    // "no dictionary for <language>: <language>.aff and <language>.dic are in none of <folders>"
    std::string message() const;
};

// The first folder holding both "<language>.aff" and "<language>.dic" as regular files.
std::expected<DictionaryFiles, MissingDictionary> find_dictionary(
    const std::string& language, const std::vector<std::filesystem::path>& folders);

}  // namespace penloft::canvas
