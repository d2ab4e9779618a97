// The running program's end of the local socket: it listens under the session's name and
// passes each request a later start hands over to its handler. Main thread, on the Qt event
// loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "penloft/app/single_instance/hand_off.h"

class QLocalServer;

namespace penloft::app::single_instance {

class Listener {
public:
    using Handler = std::function<void(const Request&)>;

    // Listens under `name`, taking the name over from a program that is gone. None when a live
    // program listens there already, or the socket cannot be made.
    static std::unique_ptr<Listener> listen(const std::string& name, Handler handler);
    ~Listener();

    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    explicit Listener(Handler handler);
    void take_connection();

    Handler handler_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace penloft::app::single_instance
