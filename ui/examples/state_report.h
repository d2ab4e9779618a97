// What an example shows a test that drives it from outside: named lines ("input Frost",
// "input_at 120 340") written to a file whenever they change. The file is replaced whole, so a
// reader never sees half of it.
#pragma once

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "ui/core/geometry.h"

namespace examples {

class StateReport {
public:
    explicit StateReport(std::string path) : path_(std::move(path)) {}

    void set(const std::string& name, std::string value) { lines_[name] = std::move(value); }
    // The centre of `bounds`, in whole window pixels, as "X Y".
    void set_centre(const std::string& name, ui::Bounds bounds) {
        set(name, std::to_string(std::lround(bounds.left() + bounds.size.width / 2)) + " " +
                      std::to_string(std::lround(bounds.top() + bounds.size.height / 2)));
    }

    // Writes the lines in name order when they differ from those written last.
    void write_if_changed() {
        std::string text;
        for (const auto& [name, value] : lines_)
            text += name + " " + value + "\n";
        if (text == written_) return;
        const std::string partial = path_ + ".partial";
        std::FILE* file = std::fopen(partial.c_str(), "wb");
        if (!file) return;
        const bool complete = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (std::fclose(file) == 0 && complete && std::rename(partial.c_str(), path_.c_str()) == 0)
            written_ = std::move(text);
    }

private:
    std::string path_;
    std::map<std::string, std::string> lines_;
    std::string written_;
};

}  // namespace examples
