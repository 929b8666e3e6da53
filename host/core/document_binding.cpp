/*
 * Builds the channel lists a module walks from a document's planes, and maps a port address back
 * to its document and channel. Each Bind empties the previous lists and ports, so one binding can
 * serve many documents in turn. The document is kept by pointer and must stay alive while the
 * binding is in use.
 */
#include "host/core/document_binding.h"

namespace stand_in {

namespace {

// Channels of modes the module does not read carry a type it does not look for.
constexpr int16_t kOtherChannelType = 0;
// The merged transparency is read whatever its type.
constexpr int16_t kTransparencyChannelType = 0;

// The bound is written as i + 1 < size because size - 1 would wrap around for an empty list. With
// three nodes, 0 points to 1 and 1 points to 2.
void Link(std::vector<host_api::ChannelNode>& nodes) {
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
}

}  // namespace

std::vector<int16_t> CompositeChannelTypes(const Document& document) {
    using namespace host_api;
    const size_t planes = document.composite.size();
    switch (document.mode) {
        case kModeGrayscale:
        case kModeGray16:
            return std::vector<int16_t>(planes, kChannelGray);
        case kModeIndexed:
            return std::vector<int16_t>(planes, kChannelIndex);
        case kModeRGB:
        case kModeRGB48: {
            const int16_t rgb[] = {kChannelRed, kChannelGreen, kChannelBlue};
            std::vector<int16_t> types;
            // An RGB document with four composite planes gets red, green, blue and then
            // kOtherChannelType for index 3.
            for (size_t i = 0; i < planes; ++i) types.push_back(i < 3 ? rgb[i] : kOtherChannelType);
            return types;
        }
        default:
            return std::vector<int16_t>(planes, kOtherChannelType);
    }
}

void DocumentBinding::Bind(const Document& document) {
    document_ = &document;
    ports_.clear();
    composite_.clear();
    transparency_.clear();
    description_ = host_api::DocumentDescription{};
    description_.imageMode = document.mode;

    const std::vector<int16_t> types = CompositeChannelTypes(document);
    for (size_t i = 0; i < types.size(); ++i) {
        ports_.push_back(ChannelPort{&document, int(i)});
        host_api::ChannelNode node{};
        node.port = &ports_.back();
        node.channelType = types[i];
        composite_.push_back(node);
    }
    if (document.hasTransparency()) {
        ports_.push_back(ChannelPort{&document, kTransparencyChannel});
        host_api::ChannelNode node{};
        node.port = &ports_.back();
        node.channelType = kTransparencyChannelType;
        transparency_.push_back(node);
    }
    // Linking waits until both vectors have their final size: a push_back may move the nodes and
    // would leave earlier next pointers dangling.
    Link(composite_);
    Link(transparency_);
    description_.compositeChannels = composite_.empty() ? nullptr : composite_.data();
    description_.transparency = transparency_.empty() ? nullptr : transparency_.data();
}

// Compares addresses without reading through the argument, so null or a foreign pointer simply
// matches nothing.
const ChannelPort* DocumentBinding::Resolve(const void* port) const {
    for (const ChannelPort& candidate : ports_)
        if (&candidate == port) return &candidate;
    return nullptr;
}

}  // namespace stand_in
