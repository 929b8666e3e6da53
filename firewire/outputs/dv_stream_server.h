// The device's live DV stream: a TCP server that sends every player that connects (ffplay,
// VLC) the last frame shown, whole DIF frames one after another at the frame rate, as a DV
// device's output repeats its picture. One sending thread serves up to kMostPlayers players
// with non-blocking sockets: a player that reads slowly misses frames (it gets the next whole
// frame once it has taken the last one) and holds up nobody else, and the caller that shows a
// frame only swaps a pointer. Players stay connected across new frames until they leave or
// the device stops.
//
// What arrives on the port cannot stop the stream: new connections are taken at most
// kAcceptsPerPeriod a frame period, and only while a place is free (the rest wait in the
// system's queue); a player that takes no whole frame for kIdleSeconds is let go, so players
// that connect and never read cannot keep the places from one that does; a player that closes
// its end is let go at the next frame it is sent. Each of these is logged, the lines of one
// kind counted and summed up once they come faster than a few in ten seconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "firewire/dv/dv25.h"
#include "firewire/outputs/dv_frame_encoder.h"

namespace fwsim {

class DvStreamServer {
public:
    static constexpr int kMostPlayers = 16;
    static constexpr int kAcceptsPerPeriod = 4;
    static constexpr int kIdleSeconds = 5;

    // address is four decimal numbers with dots (such as 127.0.0.1); port is 1 to 65535.
    DvStreamServer(std::string address, int port);
    // When the process ends with the stream still running, logs each player let go.
    ~DvStreamServer();
    DvStreamServer(const DvStreamServer&) = delete;
    DvStreamServer& operator=(const DvStreamServer&) = delete;

    // Listens and starts the sending thread, once; what happened goes to the log. False when
    // the stream could not be started (the port is taken, no thread): the device goes on.
    bool Start();

    // Lets every player go, each logged, closes the port and ends the thread.
    void Stop();

    bool serving() const { return running_ != nullptr; }

    // What every player is sent from now on, `rate` frames a second.
    void Show(DvFrame frame, dv25::FrameRate rate);

private:
    struct Running;
    struct Player;

    void Serve();
    void TakeNewPlayers(int& acceptsLeft);
    void LetGo(Player& player, const std::string& why, const char* kind);
    void LookAfter(Player& player, bool readable, bool writable);
    void LetEveryoneGo();

    std::string address_;
    int port_;
    std::mutex mutex_;  // guards the two below, written by Show
    DvFrame frame_;
    dv25::FrameRate rate_ = dv25::FramesPerSecond(dv25::System::k525_60);
    std::atomic<bool> stopping_{false};
    std::unique_ptr<Running> running_;
};

}  // namespace fwsim
