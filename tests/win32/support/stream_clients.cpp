#include "tests/win32/support/stream_clients.h"

#include <winsock2.h>

#include <chrono>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// How long one connection of the flood may take to be made.
constexpr long kFloodConnectMicroseconds = 200000;

// Winsock for the whole program, started before the first socket is made.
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

}  // namespace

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

bool Endpoint::ConnectWithin(int port, long microseconds) {
    u_long on = 1;
    if (ioctlsocket(socket_, FIONBIO, &on) != 0) return false;
    const sockaddr_in address = Loopback(port);
    connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(socket_, &writable);
    timeval wait{0, microseconds};
    return select(0, nullptr, &writable, nullptr, &wait) == 1;
}

bool Endpoint::Listen(int port) {
    const sockaddr_in address = Loopback(port);
    return bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           listen(socket_, 1) == 0;
}

size_t Endpoint::Waiting() const {
    u_long waiting = 0;
    return ioctlsocket(socket_, FIONREAD, &waiting) == 0 ? size_t(waiting) : 0;
}

int Endpoint::LocalPort() const {
    sockaddr_in address = {};
    int length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void Endpoint::ShutdownSends() { shutdown(socket_, SD_SEND); }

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
    return probe.Listen(0) ? probe.LocalPort() : 0;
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
        for (const std::unique_ptr<Endpoint>& e : endpoints_) all = all && e->Waiting() > 0;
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
    while (!stop_ && Clock::now() < end) {
        Endpoint e;
        if (e.ConnectWithin(port, kFloodConnectMicroseconds)) ++connections_;
    }
}

}  // namespace test_support
