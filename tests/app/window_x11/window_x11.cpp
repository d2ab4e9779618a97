// A document window on the desktop's display, for real X11 input: it reports, to a file rewritten
// as things change, where its menu button, name and outline split handle are, which menu is open
// and which entry is highlighted, the outline's width, the document's title, whether the name
// field is open, and the document's text (line breaks as "\n"); on request it saves what the window shows
// as a PNG file and reports chosen pixels of it.
//
//   app_window_x11 REPORT DIR   a file REPORT.shoot naming a picture asks for DIR/<name>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "penloft/app/clipboard/platform_clipboard.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/app/shell/window_opening.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/theme.h"
#include "ui/window/frame_record.h"
#include "ui/window/window.h"

namespace {

namespace fs = std::filesystem;
using namespace penloft::app;

// The fractions are cut off: an origin of 10 and a width of 25 give 22.5, reported as 22. An
// element missing from the frame gives "none", so the line is still written.
std::string centre(const ui::FrameRecord& record, std::string_view id) {
    const auto bounds = record.bounds_of(id);
    if (!bounds) return "none";
    return std::to_string(static_cast<int>(bounds->origin.x + bounds->size.width / 2)) + " " +
           std::to_string(static_cast<int>(bounds->origin.y + bounds->size.height / 2));
}

// The pixel of `image` at (x, y), as "r g b".
std::string pixel(const QImage& image, int x, int y) {
    // Covers both a failed capture and a point outside the picture, as a pixel may only be read
    // within the image.
    if (image.isNull() || !image.valid(x, y)) return "none";
    const QColor colour = image.pixelColor(x, y);
    return std::to_string(colour.red()) + " " + std::to_string(colour.green()) + " " +
           std::to_string(colour.blue());
}

// Uses the same point as centre(), so the pixel belongs to the position the report names. Frame
// coordinates are taken as image pixels without scaling.
std::string pixel_at_centre(const QImage& image, const ui::FrameRecord& record,
                            std::string_view id) {
    const auto bounds = record.bounds_of(id);
    if (!bounds) return "none";
    return pixel(image, static_cast<int>(bounds->origin.x + bounds->size.width / 2),
                 static_cast<int>(bounds->origin.y + bounds->size.height / 2));
}

// The report holds one item to a line, so a line break in the document has to become the two
// characters "\n".
std::string one_line(std::string_view text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n') line += "\\n";
        else line += c;
    }
    return line;
}

std::string rgb(ui::Hsla colour) {
    const ui::Rgba c = colour.to_rgba();
    // Adding 0.5 before the cut to int rounds to the nearest step: 0.5 * 255 is 127.5 and gives
    // 128. The form is that of pixel(), so the two can be compared as text.
    return std::to_string(static_cast<int>(c.r * 255 + 0.5f)) + " " +
           std::to_string(static_cast<int>(c.g * 255 + 0.5f)) + " " +
           std::to_string(static_cast<int>(c.b * 255 + 0.5f));
}

}  // namespace

int main(int argc, char** argv) {
    // The exit code is 2 for wrong arguments, 1 if the window can't be opened and 0 once it has
    // been closed.
    if (argc != 3) {
        std::fprintf(stderr, "usage: app_window_x11 REPORT DIR\n");
        return 2;
    }
    const fs::path report = argv[1];
    const fs::path pictures = argv[2];
    // A count of 1 shows Qt the program name alone, so REPORT and DIR aren't taken for its
    // options.
    int qt_argc = 1;
    auto platform = ui::backend_qt::make_qt_platform(qt_argc, argv, {});
    ui::App app(*platform);
    ui::init(app);
    app.bind_keys(keymap::application_bindings());
    clipboard::install_clipboard(app);
    auto opened = shell::open_document_window(
        app, penloft::shared::document::OpenDocument::new_untitled(1), shell::Opening{});
    if (!opened) return 1;
    ui::Window& window = *app.find_window(opened->window);
    // The positions in the report come from these frame records.
    window.record_frames(true);

    std::string last;
    // Never cleared, so the results of earlier pictures stay in each later report.
    std::string shots;
    while (app.find_window(opened->window) != nullptr) {
        ui::backend_qt::process_events_for(std::chrono::milliseconds(20));
        const ui::FrameRecord* record = window.frame_record();
        // With no frame yet there is nothing to report, and a waiting picture request stays in
        // place for a later pass.
        if (record == nullptr) continue;
        std::ostringstream out;
        out << "menu_button_at " << centre(*record, "application-menu-button") << '\n';
        out << "name_at " << centre(*record, "title-bar-name") << '\n';
        // The handle is taken 2 units right of the pane's edge at half its height, so an edge at
        // 240 gives 242. Without a pane both lines are left out rather than reported as "none".
        if (const auto pane = record->bounds_of("outline-pane")) {
            out << "handle_at " << static_cast<int>(pane->right() + 2) << ' '
                << static_cast<int>(pane->origin.y + pane->size.height / 2) << '\n';
            out << "outline_width " << static_cast<int>(pane->size.width) << '\n';
        }
        (void)app.update_window(opened->window, [&](ui::Window& w, ui::App& cx) {
            // Writes to the same stream as the lines above, so the order of the calls is the order
            // of the report.
            opened->shell.update(cx, [&](shell::Shell& s, ui::Context<shell::Shell>& scx) {
                out << "title " << s.document().title() << '\n';
                out << "name_field " << (s.name_field() ? "open" : "closed") << '\n';
                const penloft::core::Document& document =
                    s.document_view().read(cx).session().document();
                out << "text "
                    << one_line(penloft::core::text_of_nodes(document.root, document.configuration)
                                    .value_or("unreadable"))
                    << '\n';
                const auto open = s.open_menu();
                if (!open) {
                    out << "menu closed\n";
                    // Leaves only this callback; the picture request and the report are still
                    // dealt with below.
                    return;
                }
                out << "menu open " << *open << '\n';
                const auto& menus = s.window_menus(w, scx);
                // The open menu is an index, so it is checked against the list before use. The
                // highlight line is missing while no entry is highlighted.
                if (*open < menus.size()) {
                    if (const auto lit = menus[*open].popup.read(cx).highlighted()) {
                        out << "highlight " << *lit << '\n';
                    }
                }
            });
        });
        const fs::path request = fs::path(report.string() + ".shoot");
        if (fs::exists(request)) {
            std::string name;
            // Reads up to the first white space, so a picture's name can't contain any.
            std::ifstream(request) >> name;
            // Removed so that one request gives one picture. The stream above is a temporary and
            // is already closed here.
            fs::remove(request);
            const QImage image = ui::backend_qt::current_frame(window.platform_window());
            // Qt picks the picture format from the name's suffix, so the name has to end in one,
            // such as ".png".
            image.save(QString::fromStdString((pictures / name).string()));
            const ui::ThemeColors& colours = ui::theme(app).colors;
            shots += "shot " + name + "\n";
            shots += "pixel menu_button " +
                     pixel_at_centre(image, *record, "application-menu-button") + "\n";
            if (const auto pane = record->bounds_of("outline-pane")) {
                shots += "pixel handle " +
                         pixel(image, static_cast<int>(pane->right() + 2),
                               static_cast<int>(pane->origin.y + pane->size.height / 2)) +
                         "\n";
            }
            // The theme's own colours stand beside the measured pixels, so a reader can compare
            // them without knowing the theme.
            shots += "colour title_bar " + rgb(colours.title_bar_background) + "\n";
            shots += "colour border " + rgb(colours.border) + "\n";
        }
        out << shots;
        if (out.str() != last) {
            last = out.str();
            // Written in full under another name and then renamed, so a reader of REPORT doesn't
            // meet a half-written file. The temporary stream is closed at the end of its
            // statement, before the rename.
            const fs::path partial = fs::path(report.string() + ".part");
            std::ofstream(partial) << last;
            fs::rename(partial, report);
        }
    }
    return 0;
}
