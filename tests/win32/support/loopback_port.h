// A TCP port on loopback that nobody listens on now, for a device's live stream or a player.
#pragma once

namespace test_support {

// Bound to port 0 on 127.0.0.1, read back and let go; fails the calling test when no socket
// can be bound.
int FreePort();

}  // namespace test_support
