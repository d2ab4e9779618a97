/*
 * Both ends of the request format, and the sending side of the exchange. A start turns its path
 * into a request, encodes it, sends it and waits for the answer; any step that fails or times out
 * gives false.
 */
#include "penloft/app/single_instance/hand_off.h"

#include <filesystem>

#include <QtNetwork/QLocalSocket>

namespace penloft::app::single_instance {

namespace {

constexpr std::string_view open_word = "open ";
constexpr std::string_view new_word = "new";
// A running program answers within this; one that does not is taken for hung, and the start
// goes on alone.
constexpr int answer_wait_ms = 10'000;

}  // namespace

// Normalising works on the text alone: "notes/../a.txt" started from /home/u becomes
// "/home/u/a.txt". If the absolute path cannot be worked out, the path stays as given.
Request request_for(const std::optional<std::string>& path) {
    if (!path) return {};
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(*path, ignored);
    return {absolute.empty() ? *path : absolute.lexically_normal().string()};
}

std::string encode(const Request& request) {
    if (!request.path) return std::string(new_word);
    return std::string(open_word) + *request.path;
}

// "new" must be the whole message, and a path must start with "/" and hold no NUL, so "new x" and
// "open a.txt" both give none.
std::optional<Request> decode(std::string_view message) {
    if (message == new_word) return Request{};
    if (!message.starts_with(open_word)) return std::nullopt;
    const std::string_view path = message.substr(open_word.size());
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return std::nullopt;
    return Request{std::string(path)};
}

bool hand_over(const std::string& name, const Request& request) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name));
    if (!socket.waitForConnected(answer_wait_ms)) return false;
    std::string message = encode(request);
    message.push_back('\0');
    socket.write(message.data(), static_cast<qint64>(message.size()));
    if (!socket.waitForBytesWritten(answer_wait_ms)) return false;
    std::string answer;
    // The answer may arrive in pieces, so reading goes on until three bytes are there. The wait
    // applies to each piece, not to the whole answer.
    while (answer.size() < taken_answer.size() && socket.waitForReadyRead(answer_wait_ms))
        answer += socket.readAll().toStdString();
    return answer.starts_with(taken_answer);
}

}  // namespace penloft::app::single_instance
