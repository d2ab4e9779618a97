/*
 * Performs blocking HTTP requests through libcurl under its own address, redirect and time rules.
 * perform checks the address and runs perform_once for each hop, which shares one Transfer with
 * three callbacks: on_header notes that an answer has begun, on_body passes successful bodies to
 * the caller's sink, and on_progress ends waits that last too long. The callbacks leave their
 * reason in the Transfer's flags, which perform_once reads afterwards to choose the kind of
 * HttpFailure.
 */
#include "penloft/app/updates/http.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "penloft/core/fatal.h"

namespace penloft::app::updates {

namespace {

constexpr int kRedirectLimit = 5;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A part that is absent or cannot be read comes back as an empty string, which matches no accepted
// scheme or host.
std::string url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

bool loopback_host(std::string host) {
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The IPv6 form is compared with its brackets because libcurl keeps them in the host part.
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8 written as a dotted quad.
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 &&
           b < 256 && c < 256 && d < 256;
}

enum class AddressKind : uint8_t { Https, LocalHttp };

// Sorts an address into one of the two allowed kinds, or gives the reason for refusal. Plain http
// passes only when the host is written as a loopback one; no name is looked up.
std::expected<AddressKind, std::string> address_kind(std::string_view text) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) fatal("libcurl makes a URL handle");
    const std::string copy(text);
    if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) {
        return std::unexpected(fmt::format("{} is not an address", text));
    }
    std::string scheme = url_part(url.get(), CURLUPART_SCHEME);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "https") return AddressKind::Https;
    if (scheme == "http" && loopback_host(url_part(url.get(), CURLUPART_HOST))) return AddressKind::LocalHttp;
    return std::unexpected(
        fmt::format("{} is refused: only https, or http to this machine, is allowed", text));
}

// State of one perform_once call, shared with the callbacks by pointer, so it has to outlive
// curl_easy_perform. At most one of the three stop flags explains an aborted transfer.
struct Transfer {
    const BodySink* sink = nullptr;
    CURL* easy = nullptr;
    std::chrono::steady_clock::time_point started;
    std::chrono::milliseconds answer_wait{0};
    std::chrono::milliseconds stall_limit{0};
    curl_off_t received = 0;
    // The default time point means that no progress has been seen since the answer began.
    std::chrono::steady_clock::time_point last_received;
    bool answered = false;
    bool answer_timed_out = false;
    bool stalled = false;
    bool sink_stopped = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    // Redirects and errors are judged by their status alone.
    if (status < 200 || status > 299) return bytes;
    if (!(*transfer.sink)(std::string_view(data, bytes))) {
        transfer.sink_stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

size_t on_header(char*, size_t size, size_t count, void* user) {
    // Runs for each header line, the status line first, so the answer wait ends with the first
    // line received.
    static_cast<Transfer*>(user)->answered = true;
    return size * count;
}

// Two waits follow each other: until a header arrives the answer wait counts from the start,
// afterwards the stall limit counts from the last change in received bytes. A limit of 0 turns
// that wait off. A non-zero return makes libcurl abort.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (!transfer.answered) {
        if (transfer.answer_wait.count() == 0 || now - transfer.started < transfer.answer_wait) return 0;
        transfer.answer_timed_out = true;
        return 1;
    }
    // The first call after the answer only starts the stall clock, so time spent waiting for the
    // headers is not charged to the body. Each later change in the byte count restarts it.
    if (received != transfer.received || transfer.last_received == std::chrono::steady_clock::time_point()) {
        transfer.received = received;
        transfer.last_received = now;
        return 0;
    }
    if (transfer.stall_limit.count() == 0 || now - transfer.last_received < transfer.stall_limit) return 0;
    transfer.stalled = true;
    return 1;
}

std::string wait_text(std::chrono::milliseconds wait) {
    // Whole seconds are shown as such: 60000 ms becomes "60s", while 1500 ms stays "1500ms".
    if (wait.count() % 1000 == 0) return fmt::format("{}s", wait.count() / 1000);
    return fmt::format("{}ms", wait.count());
}

// One request to one address, without following redirects.
std::expected<HttpStatus, HttpFailure> perform_once(const HttpRequest& request,
                                                   const std::string& url, const BodySink& sink,
                                                   std::string& redirect) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) fatal("libcurl makes a handle once started");
    Transfer transfer;
    transfer.sink = &sink;
    transfer.easy = easy.get();
    transfer.started = std::chrono::steady_clock::now();
    transfer.answer_wait = request.answer_wait;
    transfer.stall_limit = request.stall_limit;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& header : request.headers) {
        // The append returns the head of the same list, so ownership is released first; otherwise
        // reset would free the list it is about to keep.
        headers.reset(curl_slist_append(headers.release(), header.c_str()));
    }
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for timeouts, which does not suit a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // libcurl must not follow redirects itself, because perform has to check each target before it
    // is contacted.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // Progress calls are off by default; without this line on_progress would not run and neither
    // wait would be enforced.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (request.timeout.count() > 0) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    }
    if (request.method == "POST") {
        // libcurl does not copy this data, so request.body must stay unchanged until the transfer
        // ends. The explicit size lets the body contain zero bytes. Setting the fields also makes
        // the request a POST; other method values are sent as a GET.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The flags are tested before the code, because a stop by a callback reaches here only as a
    // general abort or write error. What remains is a timeout, a body broken off after a 2xx
    // status, or else a connection failure.
    if (code != CURLE_OK) {
        if (transfer.answer_timed_out) {
            return std::unexpected(HttpFailure{HttpFailure::Kind::TimedOut,
                                               fmt::format("no response within {}", wait_text(request.answer_wait)),
                                               url});
        }
        if (transfer.stalled) {
            return std::unexpected(HttpFailure{HttpFailure::Kind::TimedOut,
                                               fmt::format("no data for {}", wait_text(request.stall_limit)), url});
        }
        if (transfer.sink_stopped) {
            return std::unexpected(HttpFailure{HttpFailure::Kind::SinkStopped, "the body was refused", url});
        }
        const auto kind = code == CURLE_OPERATION_TIMEDOUT ? HttpFailure::Kind::TimedOut
                          : status >= 200 && status <= 299 ? HttpFailure::Kind::Body
                                                           : HttpFailure::Kind::Connect;
        return std::unexpected(HttpFailure{kind, curl_easy_strerror(code), url});
    }
    if (status >= 300 && status <= 399) {
        // libcurl gives the target as a full address even when the header was relative. The string
        // belongs to the handle, so it is copied before the handle goes. Without a target,
        // `redirect` stays empty and the 3xx status is returned as the answer.
        char* location = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        if (location != nullptr) redirect = location;
    }
    return HttpStatus{status, url};
}

}  // namespace

// May be called before each request and from several threads: the first call does the work and the
// others wait for it. sodium_init returns 1 when it was already started, so only a negative result
// is a failure.
void start_network_libraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fatal("libcurl starts");
        if (sodium_init() < 0) fatal("libsodium starts");
    });
}

std::expected<void, std::string> check_address(std::string_view text) {
    auto kind = address_kind(text);
    if (!kind) return std::unexpected(std::move(kind.error()));
    return {};
}

std::expected<void, std::string> check_redirect(std::string_view from, std::string_view to) {
    auto target = address_kind(to);
    if (!target) return std::unexpected(std::move(target.error()));
    const auto origin = address_kind(from);
    // An outside server may not steer the request to a service on this machine. Loopback http may
    // redirect to loopback http or to https; an origin that cannot be judged counts as outside.
    if (*target == AddressKind::LocalHttp && (!origin || *origin != AddressKind::LocalHttp)) {
        return std::unexpected(fmt::format("a redirect from {} to {} on this machine is refused", from, to));
    }
    return {};
}

std::expected<HttpStatus, HttpFailure> perform(const HttpRequest& request, const BodySink& sink) {
    start_network_libraries();
    std::string url = request.url;
    for (int hop = 0;; ++hop) {
        if (auto allowed = check_address(url); !allowed) {
            return std::unexpected(HttpFailure{HttpFailure::Kind::Refused, allowed.error(), url});
        }
        std::string redirect;
        auto answered = perform_once(request, url, sink, redirect);
        if (!answered || redirect.empty()) return answered;
        // Hops count from 0, so five redirects are followed and six requests made at most; a
        // redirect in the sixth answer is refused.
        if (hop == kRedirectLimit) {
            return std::unexpected(HttpFailure{HttpFailure::Kind::Refused,
                                               fmt::format("more than {} redirects", kRedirectLimit), url});
        }
        if (auto allowed = check_redirect(url, redirect); !allowed) {
            return std::unexpected(HttpFailure{HttpFailure::Kind::Refused, allowed.error(), redirect});
        }
        url = std::move(redirect);
    }
}

}  // namespace penloft::app::updates
