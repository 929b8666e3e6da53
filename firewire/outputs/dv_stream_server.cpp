// Winsock 2 before anything that brings in windows.h.
#include "firewire/outputs/dv_stream_server.h"

#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "firewire/library/device_log.h"
#include "firewire/library/module_pin.h"

namespace fwsim {

namespace {

using Clock = std::chrono::steady_clock;

// Room for the players select() watches at once, the port included.
constexpr size_t kMostPlayers = 16;

class WinsockSession {
public:
    WinsockSession() {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession() {
        if (started_) WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool started() const { return started_; }

private:
    bool started_ = false;
};

class Socket {
public:
    explicit Socket(SOCKET s = INVALID_SOCKET) : socket_(s) {}
    ~Socket() {
        if (valid()) closesocket(socket_);
    }
    Socket(Socket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
    Socket& operator=(Socket&& other) noexcept {
        std::swap(socket_, other.socket_);
        return *this;
    }
    bool valid() const { return socket_ != INVALID_SOCKET; }
    SOCKET get() const { return socket_; }

private:
    SOCKET socket_;
};

bool MakeNonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

std::string NameOf(const sockaddr_in& address) {
    return std::string(inet_ntoa(address.sin_addr)) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string DescribeSocketError(int error) {
    switch (error) {
        case WSAECONNRESET:
            return "the connection was reset, WSAECONNRESET " + std::to_string(error);
        case WSAECONNABORTED:
            return "the connection was aborted, WSAECONNABORTED " + std::to_string(error);
        case WSAESHUTDOWN:
            return "the connection was shut down, WSAESHUTDOWN " + std::to_string(error);
        default:
            return "socket error " + std::to_string(error);
    }
}

bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

Clock::duration PeriodOf(dv25::FrameRate rate) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(rate.denominator) / double(rate.numerator)));
}

}  // namespace

// The pin is made first and let go of last, once the thread has ended.
struct DvStreamServer::Running {
    ModulePin pin;
    WinsockSession winsock;
    Socket listener;
    std::thread thread;
};

struct DvStreamServer::Player {
    Socket socket;
    std::string name;
    DvFrame sending;  // the frame on its way to the player, if any
    size_t sent = 0;  // of its bytes
};

DvStreamServer::DvStreamServer(std::string address, int port)
    : address_(std::move(address)), port_(port) {}

DvStreamServer::~DvStreamServer() { LeaveToTheProcessEnd(running_); }

bool DvStreamServer::Start() {
    if (running_) return true;
    const std::string where = address_ + ":" + std::to_string(port_);
    std::unique_ptr<Running> running(new (std::nothrow) Running);
    if (!running || !running->winsock.started()) {
        WriteLogLine("stream: no stream on " + where + ": Winsock could not be started");
        return false;
    }
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(u_short(port_));
    local.sin_addr.s_addr = inet_addr(address_.c_str());
    running->listener = Socket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!running->listener.valid() ||
        bind(running->listener.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) !=
            0 ||
        listen(running->listener.get(), SOMAXCONN) != 0 ||
        !MakeNonBlocking(running->listener.get())) {
        WriteLogLine("stream: no stream on " + where + ": " +
                     DescribeSocketError(WSAGetLastError()));
        return false;
    }
    stopping_ = false;
    try {
        running->thread = std::thread(&DvStreamServer::Serve, this);
    } catch (const std::exception&) {
        WriteLogLine("stream: no stream on " + where + ": no thread could be started");
        return false;
    }
    running_ = std::move(running);
    WriteLogLine("stream: listening on " + where + " for DV players");
    return true;
}

void DvStreamServer::Stop() {
    if (!running_) return;
    stopping_ = true;
    running_->thread.join();
    running_.reset();
    WriteLogLine("stream: stopped");
}

void DvStreamServer::Show(DvFrame frame, dv25::FrameRate rate) {
    std::lock_guard<std::mutex> lock(mutex_);
    frame_ = std::move(frame);
    rate_ = rate;
}

void DvStreamServer::TakeNewPlayers(std::vector<Player>& players) {
    for (;;) {
        sockaddr_in from = {};
        int length = sizeof from;
        Socket s(accept(running_->listener.get(), reinterpret_cast<sockaddr*>(&from), &length));
        if (!s.valid()) return;  // none waiting (or a failed attempt, which the caller retries)
        const std::string name = NameOf(from);
        if (players.size() >= kMostPlayers || !MakeNonBlocking(s.get())) {
            WriteLogLine("stream: player " + name + " turned away: " +
                         std::to_string(kMostPlayers) + " players are served already");
            continue;
        }
        WriteLogLine("stream: player " + name + " connected");
        players.push_back(Player{std::move(s), name, nullptr, 0});
    }
}

// Sends what the socket takes without waiting. False, logged, when the player has gone: the
// send after a player closed its end fails (WSAECONNRESET), which is how a player leaves.
bool DvStreamServer::Feed(Player& player) {
    while (player.sending && player.sent < player.sending->size()) {
        const size_t left = player.sending->size() - player.sent;
        const int sent =
            send(player.socket.get(),
                 reinterpret_cast<const char*>(player.sending->data() + player.sent), int(left), 0);
        if (sent == SOCKET_ERROR) {
            if (WouldBlock()) return true;
            WriteLogLine("stream: player " + player.name + " left (" +
                         DescribeSocketError(WSAGetLastError()) + ")");
            return false;
        }
        player.sent += size_t(sent);
    }
    return true;
}

// Each frame period every player that has taken its last frame whole is given the current
// one; in between, select() waits for room in the players' sockets, new players and the end.
void DvStreamServer::Serve() {
    std::vector<Player> players;
    players.reserve(kMostPlayers);
    Clock::time_point due = Clock::now();
    while (!stopping_) {
        DvFrame frame;
        Clock::duration period;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frame = frame_;
            period = PeriodOf(rate_);
        }
        const Clock::time_point now = Clock::now();
        if (now >= due) {
            for (Player& p : players) {
                if (p.sending && p.sent < p.sending->size()) continue;  // slow: this one is missed
                p.sending = frame;
                p.sent = 0;
            }
            // A late turn starts the count again instead of sending a burst.
            due = due + period > now ? due + period : now + period;
        }

        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(running_->listener.get(), &readable);
        for (const Player& p : players) {
            if (p.sending && p.sent < p.sending->size()) FD_SET(p.socket.get(), &writable);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(due - Clock::now());
        const long microseconds = long(std::max<int64_t>(0, wait.count()));
        timeval timeout{microseconds / 1000000, microseconds % 1000000};
        if (select(0, &readable, &writable, nullptr, &timeout) == SOCKET_ERROR) {
            Sleep(1);  // only with nothing to wait for; the next turn tries again
            continue;
        }
        if (FD_ISSET(running_->listener.get(), &readable)) TakeNewPlayers(players);
        players.erase(std::remove_if(players.begin(), players.end(),
                                     [&](Player& p) {
                                         return FD_ISSET(p.socket.get(), &writable) && !Feed(p);
                                     }),
                      players.end());
    }
}

}  // namespace fwsim
