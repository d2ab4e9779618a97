// SharingServer: the application global that names the sharing server and how to reach it.
// Start-up installs it (the address from the command line, or the default endpoint, and the Qt
// connector); tests install an in-memory connector. Each socket reads it once, when made.
#pragma once

#include <string>

#include "penloft/app/sharing/transport.h"

namespace penloft::app::sharing {

struct SharingServer {
    std::string address;
    Connector connector;
};

// The default endpoint with the Qt connector: what a socket uses when the global is missing.
SharingServer default_sharing_server();

}  // namespace penloft::app::sharing
