// The program's connector: a Qt websocket on the main thread's Qt event loop. Name resolution,
// TCP connection to each resolved address, the client handshake, pings and the closing
// handshake are the websocket's business. Main thread only, under a running Qt application.
#pragma once

#include "penloft/app/sharing/transport.h"

namespace penloft::app::sharing {

// Refuses an address that is not plain "ws" with BadAddress before touching the network.
ui::Task<ConnectResult> qt_connect(std::string address);

}  // namespace penloft::app::sharing
