#include "tests/win32/support/stream_clients.h"

#include <chrono>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// How long one connection of the flood may take to be made.
constexpr long kFloodConnectMicroseconds = 200000;

}  // namespace

void UseWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    static_cast<void>(started);
}

sockaddr_in Loopback(int port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(u_short(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

Endpoint::Endpoint() {
    UseWinsock();
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

void Endpoint::Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

bool Endpoint::Connect(int port) {
    const sockaddr_in address = Loopback(port);
    return connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

int Endpoint::LocalPort() const {
    sockaddr_in address = {};
    int length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void Endpoint::TakeLittle() {
    const int smallest = 1;
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&smallest),
               sizeof smallest);
}

std::vector<uint8_t> Endpoint::Read(size_t count, int seconds) {
    const DWORD timeoutMs = DWORD(seconds) * 1000;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
               sizeof timeoutMs);
    std::vector<uint8_t> bytes(count);
    size_t got = 0;
    while (got < count) {
        const int n =
            recv(socket_, reinterpret_cast<char*>(bytes.data() + got), int(count - got), 0);
        if (n <= 0) break;
        got += size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

int FreePort() {
    Endpoint probe;
    sockaddr_in address = Loopback(0);
    if (bind(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 0;
    int length = sizeof address;
    getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

IdleConnections::IdleConnections(int port, int count) {
    for (int i = 0; i < count; ++i) {
        endpoints_.push_back(std::make_unique<Endpoint>());
        endpoints_.back()->TakeLittle();
        if (endpoints_.back()->Connect(port)) ++connected_;
    }
}

bool IdleConnections::AllServed(int seconds) const {
    if (connected_ != int(endpoints_.size())) return false;
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);;) {
        bool all = true;
        for (const std::unique_ptr<Endpoint>& e : endpoints_) {
            u_long waiting = 0;
            all = all && ioctlsocket(e->get(), FIONREAD, &waiting) == 0 && waiting > 0;
        }
        if (all) return true;
        if (Clock::now() > end) return false;
        Sleep(20);
    }
}

ConnectFlood::ConnectFlood(int port, double seconds)
    : thread_(&ConnectFlood::Run, this, port, seconds) {}

ConnectFlood::~ConnectFlood() { Stop(); }

uint64_t ConnectFlood::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return connections_;
}

void ConnectFlood::Run(int port, double seconds) {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    const sockaddr_in address = Loopback(port);
    while (!stop_ && Clock::now() < end) {
        Endpoint e;
        u_long on = 1;
        ioctlsocket(e.get(), FIONBIO, &on);
        connect(e.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(e.get(), &writable);
        timeval wait{0, kFloodConnectMicroseconds};
        if (select(0, nullptr, &writable, nullptr, &wait) == 1) ++connections_;
    }
}

}  // namespace test_support
