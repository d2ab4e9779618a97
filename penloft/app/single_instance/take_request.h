// What the running program does with a request a later start handed over. Main thread only.
#pragma once

#include "penloft/app/open_files/open_requests.h"
#include "penloft/app/single_instance/hand_off.h"
#include "ui/core/app.h"

namespace penloft::app::single_instance {

// A path a document window shows brings that window to the front; any other path goes the way
// of the desktop's open requests (waiting until start-up has made the first window). No path
// asks for a new untitled document in a window of its own.
void take_request(ui::App& app, open_files::OpenRequests& requests, const Request& request);

}  // namespace penloft::app::single_instance
