// The device's live DV stream: a TCP server that sends every player that connects (ffplay,
// VLC) the last frame shown, whole DIF frames one after another at the frame rate, as a DV
// device's output repeats its picture. One sending thread serves every player with
// non-blocking sockets: a player that reads slowly, or not at all, misses frames (it gets
// the next whole frame once it has taken the last one) and holds up nobody else, and the
// caller that shows a frame only swaps a pointer. A player that leaves is logged and let go.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/outputs/dv_frame_encoder.h"

namespace fwsim {

class DvStreamServer {
public:
    // address is four decimal numbers with dots (such as 127.0.0.1); port is 1 to 65535.
    DvStreamServer(std::string address, int port);
    ~DvStreamServer();
    DvStreamServer(const DvStreamServer&) = delete;
    DvStreamServer& operator=(const DvStreamServer&) = delete;

    // Listens and starts the sending thread, once; what happened goes to the log. False when
    // the stream could not be started (the port is taken, no thread): the device goes on.
    bool Start();

    // Closes every player and the port, and ends the thread.
    void Stop();

    bool serving() const { return running_ != nullptr; }

    // What every player is sent from now on, `rate` frames a second.
    void Show(DvFrame frame, dv25::FrameRate rate);

private:
    struct Running;
    struct Player;

    void Serve();
    void TakeNewPlayers(std::vector<Player>& players);
    bool Feed(Player& player);

    std::string address_;
    int port_;
    std::mutex mutex_;  // guards the two below, written by Show
    DvFrame frame_;
    dv25::FrameRate rate_ = dv25::FramesPerSecond(dv25::System::k525_60);
    std::atomic<bool> stopping_{false};
    std::unique_ptr<Running> running_;
};

}  // namespace fwsim
