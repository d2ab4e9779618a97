/*
 * Runs for as long as the application does and calls reload whenever the folder may have changed.
 * While the folder is missing or cannot be watched it polls on a timer; otherwise it sleeps until
 * the watch puts a token. A burst of events is gathered into one reload by waiting a settle time
 * first.
 */
#include "penloft/app/settings/watch/watcher_task.h"

#include <memory>
#include <optional>
#include <system_error>

#include "penloft/app/settings/store.h"
#include "penloft/app/settings/watch/folder_watch.h"
#include "ui/core/app.h"
#include "ui/core/oneshot.h"

namespace penloft::app::settings::watch {
namespace {

// Tokens from the folder watch; both sides live on the main thread.
class Tokens {
public:
    void put() {
        ++count_;
        // waiting_ is emptied before the send, so a sender is used once and a next call made from
        // there finds the slot free.
        if (waiting_) std::exchange(waiting_, std::nullopt)->send(true);
    }
    // Resolved at once when a token is waiting.
    ui::OneshotReceiver<bool> next() {
        auto [sender, receiver] = ui::oneshot<bool>();
        // The count is left alone here; only take_all clears it, once the settle time is over.
        if (count_ > 0) {
            sender.send(true);
        } else {
            waiting_.emplace(std::move(sender));
        }
        return std::move(receiver);
    }
    void take_all() { count_ = 0; }

private:
    size_t count_ = 0;
    std::optional<ui::OneshotSender<bool>> waiting_;
};

bool is_folder(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

}  // namespace

ui::Task<void> watcher_task(std::filesystem::path folder, ui::AsyncApp cx) {
    std::unique_ptr<FolderWatch> watch;
    auto tokens = std::make_shared<Tokens>();
    while (true) {
        // The event that marks the watch lost also puts a token, so the loop wakes and gets here
        // to drop it.
        if (watch && watch->lost()) watch.reset();
        if (!is_folder(folder)) {
            watch.reset();
            co_await cx.foreground().timer(kPollInterval);
            cx.update([](ui::App& app) { reload(app); });
            continue;
        }
        if (!watch) {
            auto started = FolderWatch::start(folder, [tokens] { tokens->put(); });
            if (!started) {
                co_await cx.foreground().timer(kPollInterval);
                cx.update([](ui::App& app) { reload(app); });
                continue;
            }
            watch = std::move(*started);
            // The file may have changed while nothing watched it.
            cx.update([](ui::App& app) { reload(app); });
        }
        auto token = tokens->next();
        co_await token.receive();
        co_await cx.foreground().timer(kSettleTime);
        // Three events within the settle time are cleared together and cost one reload; a later
        // one counts anew and brings another.
        tokens->take_all();
        cx.update([](ui::App& app) { reload(app); });
    }
}

}  // namespace penloft::app::settings::watch
