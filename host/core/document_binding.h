// The host's description of the current document as a module reads it: the document
// description with its merged composite and transparency channel lists, and one read port per
// channel that the channel-port service resolves back to (document, channel).
#pragma once

#include <deque>
#include <vector>

#include "host/document/document.h"
#include "host/document/plane_reader.h"
#include "interface/host_interface.h"

namespace stand_in {

// Channel index of the transparency channel; composite channels are indices into
// Document::composite.
constexpr int kTransparencyChannel = kTransparencyChannelIndex;

struct ChannelPort {
    const Document* document;
    int channel;
};

class DocumentBinding {
public:
    DocumentBinding() = default;
    DocumentBinding(const DocumentBinding&) = delete;
    DocumentBinding& operator=(const DocumentBinding&) = delete;

    // Describes the document; every node and port of an earlier binding becomes invalid.
    void Bind(const Document& document);

    host_api::DocumentDescription* description() { return &description_; }
    const Document* document() const { return document_; }
    // The port's (document, channel), or null for an address that is not one of this
    // binding's ports.
    const ChannelPort* Resolve(const void* port) const;

private:
    host_api::DocumentDescription description_{};
    std::vector<host_api::ChannelNode> composite_;
    std::vector<host_api::ChannelNode> transparency_;
    std::deque<ChannelPort> ports_;  // a deque keeps the ports' addresses while it grows
    const Document* document_ = nullptr;
};

// The channel types of a document's composite list, one per composite plane.
std::vector<int16_t> CompositeChannelTypes(const Document& document);

}  // namespace stand_in
