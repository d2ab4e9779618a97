// The sharing server's address for this run: the --server address when it is a loopback one,
// else the local default. An application global set once at start-up.
#pragma once

#include <string>

namespace penloft::app::startup {

struct SharingServer {
    std::string address;
};

}  // namespace penloft::app::startup
