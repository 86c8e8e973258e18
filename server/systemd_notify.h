// Tells systemd how the service is doing (sd_notify's protocol: one datagram on the unix socket
// named by NOTIFY_SOCKET), so that a Type=notify unit counts as started only once it serves.
#pragma once

#include <string>

namespace qf::server {

// Sends `state` ("READY=1", "STOPPING=1", ...) when started by systemd; does nothing otherwise.
// False when NOTIFY_SOCKET is set but the message could not be sent (`error` says why).
bool NotifySystemd(const std::string& state, std::string& error);

}  // namespace qf::server
