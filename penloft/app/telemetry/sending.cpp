/*
 * Delivers finished days to the server and removes them from the tally. sending_task sleeps
 * between wake-ups and starts send_reports unless a pass is already busy; each round of that pass
 * builds one body on the main thread, posts it in the background and acts on the outcome. A day
 * leaves the tally only after the server has accepted or refused it, so a failed post loses
 * nothing. The Counting can change or go away while a pass is suspended, so it is looked up again
 * rather than held. However the loop of a pass is left, end_pass clears the busy flag.
 */
#include "penloft/app/telemetry/sending.h"

#include <cstdio>

#include <fmt/format.h>

#include "penloft/app/telemetry/counting.h"
#include "penloft/app/telemetry/report.h"
#include "penloft/app/telemetry/usage_log.h"
#include "penloft/app/updates/build_info.h"
#include "penloft/app/updates/http.h"
#include "penloft/app/updates/server.h"

namespace penloft::app::telemetry {

namespace {

void print_line(std::string_view line) {
    fmt::print(stderr, "{}\n", line);
}

// The Counting while the settings allow sending, or null.
Counting* sending_counting(ui::App& app) {
    // The settings are asked afresh on each call, so turning telemetry off is noticed at the next
    // check within a running pass.
    Counting* counting = Counting::global(app);
    if (!counting || !counting->settings(app).allows_telemetry()) return nullptr;
    return counting;
}

void end_pass(ui::App& app) {
    // Looks up the global itself rather than through sending_counting: the flag must be cleared
    // also when sending was turned off during the pass, or no later pass could start.
    if (Counting* counting = Counting::global(app); counting && counting->sending) {
        app.update_global<Counting>([](Counting& global, ui::App&) { global.sending->busy = false; });
    }
}

}  // namespace

ReportOutcome post_report(std::string_view server, std::string_view version, std::string_view body,
                          const std::function<void(std::string_view)>& log) {
    updates::HttpRequest request;
    request.method = "POST";
    request.url = updates::service_url(server, "/api/telemetry/penloft");
    request.headers = {"content-type: application/json"};
    request.body = std::string(body);
    request.user_agent = fmt::format("Penloft/{}", version);
    request.timeout = std::chrono::seconds(30);
    auto answered = updates::perform(request, [](std::string_view) { return true; });
    if (!answered) {
        log(fmt::format("telemetry: the report could not be sent: {}; kept for the next try", answered.error().text));
        return ReportOutcome::Kept;
    }
    // Only 204 counts as delivered. Another success such as 200 falls through to Kept, and a later
    // pass posts the day again.
    if (answered->status == 204) return ReportOutcome::Sent;
    if (answered->status == 400) return ReportOutcome::Refused;
    log(fmt::format("telemetry: the report was answered {}; kept for the next try", answered->status));
    return ReportOutcome::Kept;
}

std::chrono::nanoseconds until_next_wakeup(std::chrono::system_clock::time_point now) {
    // The floor is midnight UTC. At 23:59:30 the wait is 90 seconds; at 00:00:30 it is 24 hours
    // and 30 seconds, because the target is the next day's 00:01.
    const auto tomorrow = std::chrono::floor<std::chrono::days>(now) + std::chrono::days(1);
    const auto wait = tomorrow + std::chrono::minutes(1) - now;
    if (wait.count() < 0) return std::chrono::seconds(60);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(wait);
}

ui::Task<void> send_reports(ui::AsyncApp cx) {
    while (true) {
        ui::App& app = cx.app();
        Counting* counting = sending_counting(app);
        if (!counting || !counting->sending) break;
        const Date today = counting->tally.today();
        // Today is left out because its counts can still grow.
        if (days_before(counting->tally.days, today).empty()) break;
        const ReportFacts facts = gather_facts(app, counting->settings(app));

        counting = sending_counting(app);
        if (!counting) break;
        // Read again after gather_facts instead of reusing the check above. These are copies, so
        // moving the counts out leaves the day in the tally until the server has answered.
        auto finished = days_before(counting->tally.days, today);
        if (finished.empty()) break;
        const Date day = finished.front().first;
        const DayCounts counts = std::move(finished.front().second);
        std::string body;
        // build_report may add a cohort and save, so it works on the global inside an update.
        app.update_global<Counting>([&](Counting& global, ui::App&) {
            body = build_report(global.tally, day, counts, facts);
        });
        counting = Counting::global(app);
        if (!counting || !counting->sending) break;
        // Copied, as the body is, because the job runs on a background thread and must not reach
        // into the Counting.
        const std::string server = counting->sending->server;

        // Built before its co_await: g++ 12 mishandles a lambda made inside one.
        auto post_job = cx.background().spawn([server, body] {
            return post_report(server, updates::kVersion, body, print_line);
        });
        const ReportOutcome outcome = co_await std::move(post_job);

        // The main thread went on during the wait, so a Counting pointer from before the co_await
        // may be stale.
        ui::App& after = cx.app();
        counting = Counting::global(after);
        if (!counting || outcome == ReportOutcome::Kept) break;
        if (outcome == ReportOutcome::Refused) {
            print_line(fmt::format("telemetry: Kilnhouse refused the report of {}; it is not sent again",
                                   updates::format_date(day)));
        }
        if (outcome == ReportOutcome::Sent && counting->sending && counting->sending->usage_log) {
            append_usage_log(*counting->sending->usage_log, counting->tally.today(), body);
        }
        // Sent and Refused both remove the day, which is what moves the loop on to the next one.
        // The day may already be gone if the tally was cleared during the post, and then there is
        // nothing to save.
        after.update_global<Counting>([&](Counting& global, ui::App&) {
            if (global.tally.days.erase(day) > 0) global.tally.save();
        });
    }
    end_pass(cx.app());
}

ui::Task<void> sending_task(ui::AsyncApp cx) {
    while (true) {
        ui::App& app = cx.app();
        Counting* counting = sending_counting(app);
        if (counting && counting->sending && !counting->sending->busy) {
            app.update_global<Counting>([](Counting& global, ui::App& inner) {
                const Date today = global.tally.today();
                if (!global.tally.days.contains(today)) {
                    // Enters today with empty counts, so that a day without events is still
                    // reported once it is over.
                    global.tally.days[today];
                    global.tally.save();
                }
                // Set before the spawn, so that a wake-up during a long pass does not start a
                // second one posting the same days.
                global.sending->busy = true;
                inner.spawn([](ui::AsyncApp acx) { return send_reports(std::move(acx)); }).detach();
            });
        }
        const auto now = Counting::global(app) ? Counting::global(app)->wall_clock()
                                               : std::chrono::system_clock::now();
        // The wait comes also when sending is off or a pass is busy; the conditions are looked at
        // again on the next wake-up.
        co_await cx.foreground().timer(until_next_wakeup(now));
    }
}

}  // namespace penloft::app::telemetry
