// The document read through the host: each wanted channel cropped and scaled by the host
// into its plane of the planar picture; gray and indexed documents then made into three
// colour planes here.
#include <cstdint>
#include <cstring>
#include <optional>

#include "interface/host_interface.h"
#include "module/render/planar_image.h"
#include "module/render/render_steps.h"
#include "module/shell/host_memory.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"

namespace {

using host_api::ChannelNode;
using host_api::ExportParamBlock;

constexpr int32_t kSampleBits = 8;
constexpr uint8_t kBlack = 0;
constexpr uint8_t kOpaque = 255;

// A host buffer holds whatever its memory held before, so a plane the host did not fill would
// show stale memory on the monitor: a colour plane is shown black instead, and a transparency
// plane opaque, so that the picture the colour planes hold still shows.
void FillPlanes(uint8_t* planes, const frame_math::PlanarExtent& extent, int first, int count,
                uint8_t value) {
    if (extent.planeBytes == 0) return;
    std::memset(planes + size_t(first) * extent.planeBytes, value,
                size_t(count) * extent.planeBytes);
}

// One read request, made once per reader and reused for every channel it reads.
class ChannelReader {
public:
    ChannelReader(const ExportParamBlock& block, PixelRect source, PixelRect destination,
                  const frame_math::PlanarExtent& extent)
        : readPixels_(block.channelPortProcs->readPixels),
          scaling_{source, destination},
          rowBits_(extent.width * kSampleBits) {}

    // True when the host says it filled the plane.
    bool Read(const ChannelNode& channel, uint8_t* plane) const {
        const host_api::PlaneLayout memory{plane, rowBits_, kSampleBits, 0, kSampleBits};
        PixelRect wrote{};
        return readPixels_(channel.port, &scaling_, &scaling_.destination, &memory, &wrote) ==
               host_api::kResultOk;
    }

private:
    decltype(host_api::ChannelPortProcs::readPixels) readPixels_;
    host_api::ScaleRects scaling_;
    int32_t rowBits_;
};

// The document's channels with what the readers need of the request.
struct Reading {
    PreviewSettings& settings;
    const ExportParamBlock& block;
    const host_api::DocumentDescription& document;
    const ChannelReader reader;
    uint8_t* planes;
    frame_math::PlanarExtent extent;

    uint8_t* Plane(int index) const { return planes + size_t(index) * extent.planeBytes; }
    void ClearPlane(int index) const { FillPlanes(planes, extent, index, 1, kBlack); }
    void ClearColorPlanes() const {
        FillPlanes(planes, extent, 0, frame_math::kColorPlaneCount, kBlack);
    }
    frame_math::ByteSpan ColorPlanes() const {
        return frame_math::ByteSpan{planes, frame_math::kColorPlaneCount * extent.planeBytes};
    }
};

template <typename Visit>
void ForEachChannel(const ChannelNode* head, Visit visit) {
    for (const ChannelNode* node = head; node != nullptr; node = node->next) visit(*node);
}

void ReadTransparencyPlane(const Reading& reading) {
    PreviewSettings& settings = reading.settings;
    settings.hasTransparency = 0;
    ForEachChannel(reading.document.transparency, [&](const ChannelNode& node) {
        if (!reading.reader.Read(node, reading.Plane(frame_math::kTransparencyPlane)))
            FillPlanes(reading.planes, reading.extent, frame_math::kTransparencyPlane, 1, kOpaque);
        settings.hasTransparency = 1;
    });
}

int PlaneOfColorChannel(int16_t channelType) {
    switch (channelType) {
        case host_api::kChannelRed:
            return 0;
        case host_api::kChannelGreen:
            return 1;
        case host_api::kChannelBlue:
            return 2;
        default:
            return -1;
    }
}

void ReadRGBPlanes(const Reading& reading) {
    bool filled[frame_math::kColorPlaneCount] = {};
    ForEachChannel(reading.document.compositeChannels, [&](const ChannelNode& node) {
        const int plane = PlaneOfColorChannel(node.channelType);
        if (plane >= 0 && reading.reader.Read(node, reading.Plane(plane))) filled[plane] = true;
    });
    for (int plane = 0; plane < frame_math::kColorPlaneCount; ++plane)
        if (!filled[plane]) reading.ClearPlane(plane);
    ReadTransparencyPlane(reading);
}

void ReadGrayPlanes(const Reading& reading) {
    bool filled = false;
    ForEachChannel(reading.document.compositeChannels, [&](const ChannelNode& node) {
        if (node.channelType == host_api::kChannelGray &&
            reading.reader.Read(node, reading.Plane(0)))
            filled = true;
    });
    if (!filled) reading.ClearPlane(0);
    frame_math::ExpandGrayPlanes(reading.ColorPlanes(), reading.extent.planeBytes);
    ReadTransparencyPlane(reading);
}

// The indices go to a host buffer of one plane; gives the allocation's code, 0 included. A
// buffer of some bytes that locks to no address is memory the host does not have.
int16_t ReadIndexedPlanes(const Reading& reading) {
    HostBuffer indexBuffer(reading.block.bufferProcs);
    const int16_t code = indexBuffer.Allocate(static_cast<int32_t>(reading.extent.planeBytes));
    if (code != host_api::kResultOk) {
        reading.ClearColorPlanes();
        return code;
    }
    if (!indexBuffer.Lock()) {
        indexBuffer.Free();
        reading.ClearColorPlanes();
        return host_api::kResultOutOfMemory;
    }
    uint8_t* indices = indexBuffer.address();
    bool filled = false;
    ForEachChannel(reading.document.compositeChannels, [&](const ChannelNode& node) {
        if (node.channelType == host_api::kChannelIndex && reading.reader.Read(node, indices))
            filled = true;
    });
    if (filled) {
        const frame_math::ColorTables tables{reading.block.redLUT, reading.block.greenLUT,
                                             reading.block.blueLUT};
        frame_math::ApplyColorTables(frame_math::ConstByteSpan{indices, reading.extent.planeBytes},
                                     tables, reading.ColorPlanes(), reading.extent.planeBytes);
    } else {
        reading.ClearColorPlanes();
    }
    indexBuffer.Unlock();
    indexBuffer.Free();
    reading.settings.hasTransparency = 0;
    return code;
}

}  // namespace

int16_t ReadDocumentPlanes(PluginGlobals& globals, PreviewSettings& settings, uint8_t* planes,
                           PixelRect source, PixelRect destination) {
    const ExportParamBlock& block = *globals.paramBlock;
    const std::optional<frame_math::PlanarExtent> extent = frame_math::ReadExtentOf(destination);
    // A rectangle the planar buffer cannot have been sized for is not handed to the host.
    if (!extent || block.channelPortProcs == nullptr ||
        block.channelPortProcs->readPixels == nullptr) {
        return host_api::kResultOk;
    }
    // Without a description there is nothing to read: the picture shows black, as after any
    // read the host could not make.
    if (block.documentInfo == nullptr) {
        FillPlanes(planes, *extent, 0, frame_math::kColorPlaneCount, kBlack);
        return host_api::kResultOk;
    }
    const Reading reading{
        settings, block,  *block.documentInfo, ChannelReader(block, source, destination, *extent),
        planes,   *extent};
    switch (block.documentInfo->imageMode) {
        case host_api::kModeGrayscale:
        case host_api::kModeGray16:
            ReadGrayPlanes(reading);
            break;
        case host_api::kModeIndexed:
            return ReadIndexedPlanes(reading);
        case host_api::kModeRGB:
        case host_api::kModeRGB48:
            ReadRGBPlanes(reading);
            break;
        default:
            reading.ClearColorPlanes();
            break;
    }
    return host_api::kResultOk;
}
