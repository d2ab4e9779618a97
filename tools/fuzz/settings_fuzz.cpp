// Arbitrary bytes as "settings.json": the reader refuses them or reads them; the tokens always give
// the text back byte for byte; and writing a key into a text that reads never breaks it: the result
// reads, with the key at its new value and every other key as it was. A text that does not read is
// never written.
#include <cstdlib>
#include <string>
#include <string_view>

#include "penloft/app/settings/jsonc/tree.h"
#include "penloft/app/settings/settings.h"

namespace {

using namespace penloft::app::settings;

void check(bool holds) {
    if (!holds) std::abort();
}

void tokens_give_the_text_back(std::string_view text) {
    auto tokens = jsonc::tokenize(text);
    if (!tokens) return;
    size_t at = 0;
    for (const auto& token : *tokens) {
        check(token.begin == at && token.end > token.begin);
        at = token.end;
    }
    check(at == text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the key and the value; the rest is the file.
    const uint8_t choice = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    tokens_give_the_text_back(text);

    const auto read = parse(text);
    const char* keys[] = {"appearance", "composer_font_family", "telemetry", "show_welcome",
                          "show_context_bar", "zoom"};
    const std::string_view key = keys[choice % 6];
    const bool flag = (choice & 0x80) != 0;
    const std::string family = (choice & 0x40) ? "Odd \"Mono\" \\ \n" : "DejaVu Sans Mono";
    Settings expected = read ? *read : Settings{};
    std::expected<std::string, std::string> written;
    if (key == "appearance") {
        const Appearance appearance = static_cast<Appearance>((choice >> 3) % 3);
        written = write_string_key(text, key, file_word(appearance));
        expected.appearance = appearance;
    } else if (key == "composer_font_family") {
        written = write_string_key(text, key, family);
        expected.composer_font_family = family;
    } else {
        written = write_bool_key(text, key, flag);
        if (key == "telemetry") expected.telemetry = flag;
        if (key == "show_welcome") expected.show_welcome = flag;
        if (key == "show_context_bar") expected.show_context_bar = flag;
    }
    if (!read) {
        check(!written && written.error() == read.error());
        return 0;
    }
    check(written.has_value() && written->ends_with('\n'));
    const auto again = parse(*written);
    check(again.has_value() && *again == expected);
    return 0;
}
