// Clients of the device's live DV stream on loopback, for the tests and the benchmark: a
// player's socket, a free port, connections that never read, and a connect-and-close flood.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace test_support {

// A socket on loopback, owned; a player or a squatter on a port.
class Endpoint {
public:
    Endpoint();
    ~Endpoint() { Close(); }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    void Close();
    bool Connect(int port);
    // Connects without blocking and waits at most that long (under a second) for it.
    bool ConnectWithin(int port, long microseconds);
    // Holds the port, as another program listening on it would.
    bool Listen(int port);
    int LocalPort() const;
    // Closes the sending side only, as some players do once they have asked for the stream.
    void ShutdownSends();
    // Shrinks the socket's receive buffer, as a player that takes nothing would have it.
    void TakeLittle();
    // Exactly `count` bytes, or fewer when the time or the connection ran out.
    std::vector<uint8_t> Read(size_t count, int seconds);

    // Bytes that have come and wait to be read.
    size_t Waiting() const;

private:
    uintptr_t socket_;  // a SOCKET, which is pointer-sized
};

// A port nobody listens on now; 0 when none could be found.
int FreePort();

// `count` connections to the port that never read, open until the object ends.
class IdleConnections {
public:
    IdleConnections(int port, int count);
    int connected() const { return connected_; }
    // Waits until every connection was made and has bytes waiting in it, which shows that
    // the server took each one in; false when the time ran out first.
    bool AllServed(int seconds) const;

private:
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    int connected_ = 0;
};

// A thread that connects to the port and closes at once, again and again, for at most
// `seconds` or until the object ends; each connection attempt waits a moment only.
class ConnectFlood {
public:
    ConnectFlood(int port, double seconds);
    ~ConnectFlood();
    ConnectFlood(const ConnectFlood&) = delete;
    ConnectFlood& operator=(const ConnectFlood&) = delete;

    // Ends the flood and gives the number of connections it made and closed.
    uint64_t Stop();

private:
    void Run(int port, double seconds);

    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> connections_{0};
    std::thread thread_;
};

}  // namespace test_support
