/*
 * Pairs the default address with a connector that forwards each call to qt_connect, moving the
 * address into the task.
 */
#include "penloft/app/sharing/sharing_server.h"

#include "penloft/app/sharing/endpoint.h"
#include "penloft/app/sharing/qt_transport.h"

namespace penloft::app::sharing {

SharingServer default_sharing_server() {
    return SharingServer{std::string(default_server_address),
                         [](std::string address) { return qt_connect(std::move(address)); }};
}

}  // namespace penloft::app::sharing
