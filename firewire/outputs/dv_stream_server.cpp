// Winsock 2 before anything that brings in windows.h.
#include "firewire/outputs/dv_stream_server.h"

#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include "firewire/library/device_log.h"
#include "firewire/library/module_pin.h"

namespace fwsim {

namespace {

using Clock = std::chrono::steady_clock;

// The kinds of line that what arrives on the port can repeat, counted once they come fast.
constexpr char kConnected[] = "stream: players connected";
constexpr char kLeft[] = "stream: players who left";
constexpr char kIdle[] = "stream: players let go for taking nothing";
constexpr char kTurnedAway[] = "stream: players turned away";

// What a player sends is not asked for; it is read and dropped, this much a turn.
constexpr int kDroppedBytesPerTurn = 4096;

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

// Why the port could not be listened on, in words a user can act on.
std::string DescribeListenError(int error, const std::string& address, int port) {
    const std::string place = "port " + std::to_string(port) + " of " + address;
    switch (error) {
        case WSAEADDRINUSE:
            return place + " is in use: another program holds it (WSAEADDRINUSE " +
                   std::to_string(error) + ")";
        case WSAEADDRNOTAVAIL:
            return "no interface of this machine has the address " + address +
                   " (WSAEADDRNOTAVAIL " + std::to_string(error) + ")";
        case WSAEACCES:
            return "the system does not let this program listen on " + place + " (WSAEACCES " +
                   std::to_string(error) + ")";
        default:
            return DescribeSocketError(error);
    }
}

bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

Clock::duration PeriodOf(dv25::FrameRate rate) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(rate.denominator) / double(rate.numerator)));
}

}  // namespace

// A place for one player; free while its socket is not valid.
struct DvStreamServer::Player {
    Socket socket;
    DvFrame sending;              // the frame on its way to the player, if any
    size_t sent = 0;              // of its bytes
    Clock::time_point lastWhole;  // when it last had nothing left to take
    bool watched = false;         // its socket is in this turn's select
    bool sendsEnded = false;      // it closed its sending side; it may still be reading
    // The name, for the log. `present` is set once the name is written and cleared before
    // the place is reused, so that the process end, which comes after the sending thread was
    // ended wherever it was, can still tell which players there were.
    char name[24] = "";
    std::atomic<bool> present{false};

    bool Pending() const { return sending && sent < sending->size(); }
};

// A loopback datagram socket connected to itself: a byte sent to it from any thread makes the
// sending thread's select() return at once, so that a new frame or the stop need not wait for
// the end of the frame period. Invalid when it could not be made; the thread then finds a new
// frame at its next period.
Socket MakeWakeSocket() {
    Socket wake(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in self = {};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof self;
    if (!wake.valid() ||
        bind(wake.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        getsockname(wake.get(), reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        connect(wake.get(), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        !MakeNonBlocking(wake.get()))
        return Socket();
    return wake;
}

void Wake(const Socket& wake) {
    if (wake.valid()) send(wake.get(), "w", 1, 0);
}

void DrainWakes(const Socket& wake) {
    char bytes[16];
    while (recv(wake.get(), bytes, sizeof bytes, 0) > 0) {
    }
}

// The pin is made first and let go of last, once the thread has ended.
struct DvStreamServer::Running {
    ModulePin pin;
    WinsockSession winsock;
    Socket listener;
    Socket wake;
    Player players[kMostPlayers];
    RepeatedLogLines lines;  // the sending thread's alone
    std::thread thread;
};

DvStreamServer::DvStreamServer(std::string address, int port)
    : address_(std::move(address)), port_(port) {}

DvStreamServer::~DvStreamServer() {
    if (running_) {
        for (const Player& p : running_->players) {
            if (p.present.load(std::memory_order_acquire))
                WriteLogLineAtProcessEnd("stream: player " + std::string(p.name) +
                                         " let go: the process ended");
        }
        WriteLogLineAtProcessEnd("stream: stopped: the process ended");
    }
    LeaveToTheProcessEnd(running_);
}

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
                     DescribeListenError(WSAGetLastError(), address_, port_) +
                     "; the device shows its frames without it");
        return false;
    }
    running->wake = MakeWakeSocket();
    stopping_ = false;
    running_ = std::move(running);
    try {
        running_->thread = std::thread(&DvStreamServer::Serve, this);
    } catch (const std::exception&) {
        running_.reset();
        WriteLogLine("stream: no stream on " + where + ": no thread could be started");
        return false;
    }
    WriteLogLine("stream: listening on " + where + " for DV players, " +
                 std::to_string(kMostPlayers) + " at a time");
    return true;
}

void DvStreamServer::Stop() {
    if (!running_) return;
    stopping_ = true;
    Wake(running_->wake);
    running_->thread.join();
    running_.reset();
    WriteLogLine("stream: stopped");
}

void DvStreamServer::Show(DvFrame frame, dv25::FrameRate rate) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = std::move(frame);
        rate_ = rate;
    }
    if (running_) Wake(running_->wake);
}

void DvStreamServer::LetGo(Player& player, const std::string& why, const char* kind) {
    player.present.store(false, std::memory_order_release);
    running_->lines.Write(kind, "stream: player " + std::string(player.name) + " " + why);
    player.socket = Socket();
    player.sending = nullptr;
    player.sent = 0;
}

// Takes waiting connections into free places, at most `acceptsLeft` of them; a failed accept
// counts too, so that a listener that keeps failing cannot keep the thread from sending.
void DvStreamServer::TakeNewPlayers(int& acceptsLeft) {
    Player* const end = running_->players + kMostPlayers;
    while (acceptsLeft > 0) {
        Player* place =
            std::find_if(running_->players, end, [](const Player& p) { return !p.socket.valid(); });
        if (place == end) return;
        sockaddr_in from = {};
        int length = sizeof from;
        Socket s(accept(running_->listener.get(), reinterpret_cast<sockaddr*>(&from), &length));
        if (!s.valid() && WouldBlock()) return;
        --acceptsLeft;
        if (!s.valid()) return;
        const std::string name = NameOf(from);
        if (!MakeNonBlocking(s.get())) {
            running_->lines.Write(kTurnedAway, "stream: player " + name +
                                                   " turned away: its connection could not be "
                                                   "made non-blocking");
            continue;
        }
        place->socket = std::move(s);
        place->sending = nullptr;
        place->sent = 0;
        place->lastWhole = Clock::now();
        place->watched = false;
        place->sendsEnded = false;
        std::snprintf(place->name, sizeof place->name, "%s", name.c_str());
        place->present.store(true, std::memory_order_release);
        running_->lines.Write(kConnected, "stream: player " + name + " connected");
    }
}

// A readable player sent bytes, which are dropped, closed its sending side, which some
// players do and go on reading, or had its connection reset; a writable one is sent what its
// socket takes without waiting. The send after a player closed its end fails
// (WSAECONNRESET), which is how a player that left is seen to have gone.
void DvStreamServer::LookAfter(Player& player, bool readable, bool writable) {
    if (readable) {
        char dropped[kDroppedBytesPerTurn];
        const int got = recv(player.socket.get(), dropped, sizeof dropped, 0);
        if (got == 0) player.sendsEnded = true;
        if (got == SOCKET_ERROR && !WouldBlock())
            return LetGo(player, "left (" + DescribeSocketError(WSAGetLastError()) + ")", kLeft);
    }
    while (writable && player.Pending()) {
        const size_t left = player.sending->size() - player.sent;
        const int sent =
            send(player.socket.get(),
                 reinterpret_cast<const char*>(player.sending->data() + player.sent), int(left), 0);
        if (sent == SOCKET_ERROR) {
            if (WouldBlock()) break;
            return LetGo(player, "left (" + DescribeSocketError(WSAGetLastError()) + ")", kLeft);
        }
        player.sent += size_t(sent);
    }
    const Clock::time_point now = Clock::now();
    if (!player.Pending()) {
        player.lastWhole = now;
    } else if (now - player.lastWhole >= std::chrono::seconds(kIdleSeconds)) {
        LetGo(player, "let go: it took no whole frame in " + std::to_string(kIdleSeconds) + " s",
              kIdle);
    }
}

// Each frame period every player that has taken its last frame whole is given the current
// one, and up to kAcceptsPerPeriod new players may come in; in between, select() waits for
// room in the players' sockets, bytes or ends from them, new players, a new frame and the
// end. A new frame starts a period at once, so that players see it without waiting for the
// current period to end.
void DvStreamServer::Serve() {
    Running& r = *running_;
    Clock::time_point due = Clock::now();
    int acceptsLeft = kAcceptsPerPeriod;
    DvFrame handedOut;
    while (!stopping_) {
        DvFrame frame;
        Clock::duration period;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frame = frame_;
            period = PeriodOf(rate_);
        }
        const Clock::time_point now = Clock::now();
        if (frame != handedOut) due = std::min(due, now);
        if (now >= due) {
            for (Player& p : r.players) {
                if (!p.socket.valid() || p.Pending()) continue;  // slow: this one is missed
                p.sending = frame;
                p.sent = 0;
            }
            handedOut = frame;
            acceptsLeft = kAcceptsPerPeriod;
            // A late turn starts the count again instead of sending a burst.
            due = due + period > now ? due + period : now + period;
        }

        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        const bool placeFree = std::any_of(std::begin(r.players), std::end(r.players),
                                           [](const Player& p) { return !p.socket.valid(); });
        const bool listening = acceptsLeft > 0 && placeFree;
        if (listening) FD_SET(r.listener.get(), &readable);
        if (r.wake.valid()) FD_SET(r.wake.get(), &readable);
        for (Player& p : r.players) {
            p.watched = p.socket.valid();
            if (!p.watched) continue;
            if (!p.sendsEnded) FD_SET(p.socket.get(), &readable);
            if (p.Pending()) FD_SET(p.socket.get(), &writable);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(due - Clock::now());
        const long microseconds = long(std::max<int64_t>(0, wait.count()));
        timeval timeout{microseconds / 1000000, microseconds % 1000000};
        if (select(0, &readable, &writable, nullptr, &timeout) == SOCKET_ERROR) {
            // Only with nothing to watch (no wake socket, no player, and no new one may come
            // in this period); the next turn tries again.
            Sleep(1);
            FD_ZERO(&readable);
            FD_ZERO(&writable);
        }
        if (r.wake.valid() && FD_ISSET(r.wake.get(), &readable)) DrainWakes(r.wake);
        if (listening && FD_ISSET(r.listener.get(), &readable)) TakeNewPlayers(acceptsLeft);
        for (Player& p : r.players) {
            if (!p.watched || !p.socket.valid()) continue;
            LookAfter(p, FD_ISSET(p.socket.get(), &readable) != 0,
                      FD_ISSET(p.socket.get(), &writable) != 0);
        }
        r.lines.Flush();
    }
    LetEveryoneGo();
}

// At the stop: a line for each player, not counted, since there are kMostPlayers at most.
void DvStreamServer::LetEveryoneGo() {
    for (Player& p : running_->players) {
        if (!p.socket.valid()) continue;
        p.present.store(false, std::memory_order_release);
        WriteLogLine("stream: player " + std::string(p.name) + " let go: the device stopped");
        p.socket = Socket();
    }
    running_->lines.Flush(true);
}

}  // namespace fwsim
