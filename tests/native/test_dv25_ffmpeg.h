// ffmpeg as an outside decoder and yardstick for the DV25 tests and benchmark: a scratch
// folder, shell commands with their diagnostics, our frames and ffmpeg's own DV encoding of
// the same planes decoded back into planes.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "firewire/dv/dv25.h"
#include "tests/native/test_dv25_pictures.h"

namespace dv25_test {

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A scratch folder for one program, removed at the end.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/dv25-ffmpeg-XXXXXX";
        const char* made = mkdtemp(pattern);
        folder_ = made != nullptr ? made : "";
    }
    ~Scratch() {
        if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    bool valid() const { return !folder_.empty(); }

private:
    std::string folder_;
};

inline Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

// Runs a shell command; its diagnostics land in `diagnostics`.
inline int RunTool(const std::string& command, std::string* diagnostics = nullptr) {
    const std::string log = TheScratch().Path("stderr.txt");
    const int status = std::system((command + " </dev/null 2>'" + log + "'").c_str());
    if (diagnostics != nullptr) *diagnostics = ReadText(log);
    return status;
}

inline bool FfmpegPresent() { return RunTool("ffmpeg -version >/dev/null") == 0; }

// The dv demuxer notes, for any file it cannot seek, that it estimates the duration from the
// bit rate: a remark about the container, not a problem in the frame.
inline std::string WithoutDurationRemark(const std::string& text) {
    std::istringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line)) {
        if (line.find("Estimating duration from bitrate") != std::string::npos) continue;
        if (!line.empty()) kept += line + "\n";
    }
    return kept;
}

inline const char* PixelFormat(System system) {
    return system == System::k525_60 ? "yuv411p" : "yuv420p";
}
inline const char* FrameRateText(System system) {
    return system == System::k525_60 ? "30000/1001" : "25/1";
}
inline std::string Size(System system) {
    return "720x" + std::to_string(dv25::PictureLines(system));
}

inline std::vector<uint8_t> Encode(const Picture& picture, dv25::AspectRatio aspect,
                                   dv25::EncodeReport* report = nullptr) {
    std::vector<uint8_t> frame(dv25::FrameBytes(picture.system));
    const bool done = dv25::EncodeFrame(picture.bgrBottomUp.data(), picture.system, aspect,
                                        dv25::ByteSpan(frame.data(), frame.size()), report);
    return done ? frame : std::vector<uint8_t>{};
}

// ffmpeg's decoding of a DV file into planes; diagnostics of level warning and above.
inline Planes FfmpegPlanes(System system, const std::string& dv, std::string& warnings) {
    const std::string out = dv + ".yuv";
    RunTool("ffmpeg -nostdin -y -v warning -f dv -i '" + dv +
                "' -frames:v 1 -f rawvideo -pix_fmt " + PixelFormat(system) + " '" + out + "'",
            &warnings);
    warnings = WithoutDurationRemark(warnings);
    return SplitPlanes(system, ReadFile(out));
}

// ffmpeg's DV encoder fed the very planes our encoder aims at: the yardstick.
inline std::string FfmpegBaseline(const Picture& picture, const Planes& planes) {
    const std::string yuv = TheScratch().Path("baseline-source.yuv");
    const std::string dv = TheScratch().Path("baseline.dv");
    WriteFile(yuv, planes.Concatenated());
    RunTool("ffmpeg -nostdin -y -v error -f rawvideo -pix_fmt " +
            std::string(PixelFormat(picture.system)) + " -s " + Size(picture.system) + " -r " +
            FrameRateText(picture.system) + " -i '" + yuv + "' -c:v dvvideo -frames:v 1 -f dv '" +
            dv + "'");
    return dv;
}

struct PlanePsnr {
    double y, cb, cr;
    double chroma;  // over both colour-difference planes together
};

inline PlanePsnr Compare(const Planes& decoded, const Planes& reference) {
    std::vector<uint8_t> decodedChroma(decoded.cb), referenceChroma(reference.cb);
    decodedChroma.insert(decodedChroma.end(), decoded.cr.begin(), decoded.cr.end());
    referenceChroma.insert(referenceChroma.end(), reference.cr.begin(), reference.cr.end());
    return {Psnr(decoded.y, reference.y), Psnr(decoded.cb, reference.cb),
            Psnr(decoded.cr, reference.cr), Psnr(decodedChroma, referenceChroma)};
}

// Both encoders' pictures after ffmpeg's decoder, against the exact studio-range planes.
struct BothPsnr {
    PlanePsnr ours, ffmpeg;
    bool decoded;
};

inline BothPsnr PsnrOfBoth(const Picture& picture) {
    const Planes reference = StudioPlanes(picture);
    const std::string dv = TheScratch().Path("ours.dv");
    WriteFile(dv, Encode(picture, dv25::AspectRatio::k4x3));
    std::string warnings;
    const Planes ours = FfmpegPlanes(picture.system, dv, warnings);
    const Planes theirs =
        FfmpegPlanes(picture.system, FfmpegBaseline(picture, reference), warnings);
    if (ours.y.empty() || theirs.y.empty()) return {{}, {}, false};
    return {Compare(ours, reference), Compare(theirs, reference), true};
}

}  // namespace dv25_test
