/*
 * Builds a DirectShow graph around one DV device, changes its state and reports whether the device
 * still takes samples. Build runs Assemble, which finds the device, encodes a black first frame in
 * its standard, creates the push source with matching types, then adds and connects the filters.
 * The optional renderer comes last and shows the same source's picture pin. Afterwards Show feeds
 * the source, ChangeState drives the graph through IMediaControl, and Health drains the event
 * queue and then asks the source about failed deliveries. The graph must be stopped before its
 * filters are removed, which the destructor sees to.
 */
#include "firewire/directshow/dv_graph.h"

#include <evcode.h>

#include <vector>

#include "common/utf8_text.h"
#include "firewire/directshow/device_finder.h"
#include "firewire/directshow/dv_format.h"
#include "firewire/directshow/media_type.h"
#include "firewire/directshow/sample_times.h"
#include "firewire/dv/dv25.h"
#include "firewire/library/device_log.h"
#include "firewire/library/device_states.h"
#include "firewire/library/device_status.h"

namespace fwsim {

namespace {

constexpr wchar_t kSourceName[] = L"Video Preview DV source";
constexpr wchar_t kRendererName[] = L"Video Preview picture";

// How long a state change may take to complete, as a device finishing its pause.
constexpr LONG kStateWaitMs = 5000;

// The picture the device shows until the first frame: black, encoded as the device's
// standard; its packs are what the interleaved DV type carries.
HRESULT EncodeStartPicture(VideoStandard standard, DisplayAspect aspect, SourceFrame& start,
                           DVINFO& info) {
    const dv25::System system = DvSystemOf(standard);
    // Zero in each RGB byte is black, so the buffer needs no drawing.
    auto picture = std::make_shared<std::vector<uint8_t>>(dv25::PictureBytes(system), 0);
    auto frame = std::make_shared<std::vector<uint8_t>>(dv25::FrameBytes(system));
    const dv25::AspectRatio ratio =
        aspect == DisplayAspect::kWidescreen ? dv25::AspectRatio::k16x9 : dv25::AspectRatio::k4x3;
    if (!dv25::EncodeFrame(picture->data(), system, ratio, {frame->data(), frame->size()}))
        return kUnexpected;
    DvInfoPacks packs;
    // The packs are read back from the encoded frame, so the format block offered to the device
    // agrees with the data it will receive.
    if (!ReadDvInfoPacks(frame->data(), frame->size(), packs)) return kUnexpected;
    info = DVINFO{};
    info.dwDVAAuxSrc = packs.audioSource;
    info.dwDVAAuxCtl = packs.audioControl;
    info.dwDVAAuxSrc1 = packs.audioSource1;
    info.dwDVAAuxCtl1 = packs.audioControl1;
    info.dwDVVAuxSrc = packs.videoSource;
    info.dwDVVAuxCtl = packs.videoControl;
    // The outputs in `start` are set only once encoding and pack reading have succeeded.
    start.dv = std::move(frame);
    start.picture = std::move(picture);
    return S_OK;
}

// Takes the first pin that reports itself as an input; a pin whose direction cannot be read is
// passed over.
HRESULT FirstInputPin(IBaseFilter& filter, common::ComPtr<IPin>& input) {
    common::ComPtr<IEnumPins> pins;
    HRESULT hr = filter.EnumPins(pins.Out());
    if (FAILED(hr)) return hr;
    common::ComPtr<IPin> pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_INPUT) {
            input = pin;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// Used for log text only. ConnectionMediaType fills in a format block that the caller owns, so it
// is freed once described.
std::string ConnectedType(IPin& pin) {
    AM_MEDIA_TYPE type{};
    if (FAILED(pin.ConnectionMediaType(&type))) return "an unknown type";
    std::string text = DescribeMediaType(type);
    FreeMediaTypeFormat(type);
    return text;
}

}  // namespace

HRESULT DvGraph::Build(const DeviceSettings& settings, std::unique_ptr<DvGraph>& graph) {
    // The constructor is private, which rules out make_unique. If Assemble fails, `made` is
    // destroyed half built and `graph` keeps its former value.
    std::unique_ptr<DvGraph> made(new DvGraph);
    const HRESULT hr = made->Assemble(settings);
    if (FAILED(hr)) return hr;
    graph = std::move(made);
    return S_OK;
}

HRESULT DvGraph::Assemble(const DeviceSettings& settings) {
    FoundDevice found;
    HRESULT hr = FindDvDevice(settings.directShowDevice, found);
    if (hr != S_OK) return hr;
    standard_ = found.standard;
    // Kept as a member so that the destructor can take the device out of the graph.
    device_ = found.filter;

    SourceFrame start;
    DVINFO info{};
    hr = EncodeStartPicture(standard_, settings.aspect, start, info);
    if (FAILED(hr)) return hr;
    MediaType dvType, pictureType;
    if (!InterleavedDvType(standard_, info, dvType)) return E_OUTOFMEMORY;
    const bool picture = settings.renderer != PictureRenderer::kNone;
    if (picture && !RgbPictureType(standard_, pictureType)) return E_OUTOFMEMORY;
    // A null picture type stands for no renderer; hasPicture later tells GraphSink whether to copy
    // pictures at all.
    hr = PushSource::Create(standard_, dvType, picture ? &pictureType : nullptr, source_);
    if (FAILED(hr)) return hr;

    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          builder_.OutVoid());
    // Each step runs only if the one before succeeded, so `hr` ends up holding the first failure
    // for the single log line below.
    if (SUCCEEDED(hr)) hr = builder_.As(IID_IMediaControl, control_);
    if (SUCCEEDED(hr)) hr = builder_.As(IID_IMediaEvent, events_);
    // Both filters have to be in the graph before ConnectDirect can join their pins.
    if (SUCCEEDED(hr)) hr = builder_->AddFilter(source_.get(), kSourceName);
    if (SUCCEEDED(hr)) hr = builder_->AddFilter(device_.get(), found.name.c_str());
    if (FAILED(hr)) {
        WriteLogLine("graph: the filter graph could not be made: " + DescribeStatus(hr));
        return hr;
    }
    // ConnectDirect puts no converter between the pins, so the device either takes this very type
    // or the build fails.
    hr = builder_->ConnectDirect(source_->dvPin(), found.input.get(), &dvType.get());
    if (FAILED(hr)) {
        WriteLogLine("graph: \"" + common::Utf8(found.name) + "\" refused " +
                     DescribeMediaType(dvType.get()) + ": " + DescribeStatus(hr));
        // The device's own status goes to the log only; the caller gets the one code for a refused
        // connection.
        return kGraphCannotConnect;
    }
    WriteLogLine("graph: connected to \"" + common::Utf8(found.name) + "\" with " +
                 ConnectedType(*source_->dvPin()));
    // Without a renderer nobody reads the RGB picture, so its buffer is let go and only the DV
    // frame is kept.
    if (!picture) start.picture.reset();
    // The start frame is in place before any state change, so the source has something to send
    // from the first sample.
    source_->Show(std::move(start));
    if (picture) return AddRenderer(settings);
    return S_OK;
}

HRESULT DvGraph::AddRenderer(const DeviceSettings& settings) {
    // Assemble calls this only when a renderer is wanted, so whatever is not VMR-9 here means the
    // plain Video Renderer.
    const bool vmr9 = settings.renderer == PictureRenderer::kVmr9;
    const char* name = vmr9 ? "VMR-9" : "the Video Renderer";
    HRESULT hr = CoCreateInstance(vmr9 ? CLSID_VideoMixingRenderer9 : CLSID_VideoRenderer, nullptr,
                                  CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer_.OutVoid());
    common::ComPtr<IPin> input;
    if (SUCCEEDED(hr)) hr = builder_->AddFilter(renderer_.get(), kRendererName);
    if (SUCCEEDED(hr)) hr = FirstInputPin(*renderer_.get(), input);
    MediaType pictureType;
    if (SUCCEEDED(hr) && !RgbPictureType(standard_, pictureType)) hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = builder_->ConnectDirect(source_->picturePin(), input.get(), &pictureType.get());
    // One exit serves all the steps above; Build then discards the whole graph, device connection
    // included.
    if (FAILED(hr)) {
        WriteLogLine(std::string("graph: ") + name + " could not be added: " + DescribeStatus(hr));
        return kGraphCannotConnect;
    }
    WriteLogLine(std::string("graph: ") + name + " shows the picture, " +
                 ConnectedType(*source_->picturePin()));
    return S_OK;
}

// Assembly may have ended at any step, so each member is tested first. Stopping comes before
// removal because removing a filter disconnects its pins, and OutputPin::Disconnect refuses while
// the source is not stopped.
DvGraph::~DvGraph() {
    if (control_) control_->Stop();
    if (builder_) {
        if (renderer_) builder_->RemoveFilter(renderer_.get());
        if (device_) builder_->RemoveFilter(device_.get());
        if (source_) builder_->RemoveFilter(source_.get());
    }
}

// `state` must be 0, 1 or 2, matching the OAFilterState values, since it is compared with what
// GetState reports.
HRESULT DvGraph::ChangeState(int32_t state, std::string& note) {
    HRESULT hr = state == State_Stopped  ? control_->Stop()
                 : state == State_Paused ? control_->Pause()
                                         : control_->Run();
    if (FAILED(hr)) return hr;
    OAFilterState reached = State_Stopped;
    // A zero timeout returns at once, which shows whether the change is still under way; only then
    // does the second call wait, for up to 5000 ms. A slow pause leaves the note "intermediate,
    // then paused".
    hr = control_->GetState(0, &reached);
    if (hr == VFW_S_STATE_INTERMEDIATE) {
        note = std::string("intermediate, then ");
        hr = control_->GetState(kStateWaitMs, &reached);
    }
    // Still intermediate after the full wait counts as a failure, though the status itself is a
    // success code.
    if (hr == VFW_S_STATE_INTERMEDIATE) {
        note += std::string("still not ") + StateName(state) + " after " +
                std::to_string(kStateWaitMs) + " ms";
        return kWrongState;
    }
    if (FAILED(hr)) return hr;
    // Other success codes reach this point, so the state actually reported decides the result.
    if (reached != state) {
        note += std::string("the graph is ") + StateName(reached);
        return kWrongState;
    }
    note += StateName(state);
    return S_OK;
}

// A loss is sticky: once `lost_` is set, later calls read no more events and repeat the same
// answer.
HRESULT DvGraph::Health(std::string& note) {
    long code = 0;
    LONG_PTR first = 0, second = 0;
    // The zero timeout makes this a poll that ends when the queue is empty, so the caller is not
    // held up.
    while (lost_ == S_OK && events_->GetEvent(&code, &first, &second, 0) == S_OK) {
        // EC_DEVICE_LOST is also sent when a device comes back, with a second parameter of 1; only
        // 0 means removal.
        if (code == EC_DEVICE_LOST && second == 0) {
            lost_ = kDeviceNotConnected;
        } else if (code == EC_ERRORABORT) {
            // The first parameter is the status behind the abort. One that is no failure, such as
            // 0, becomes E_FAIL, as S_OK in `lost_` would read as healthy.
            lost_ = FAILED(static_cast<HRESULT>(first)) ? static_cast<HRESULT>(first) : E_FAIL;
        }
        // Event parameters may own memory, so they are freed for every event read, including those
        // ignored here.
        events_->FreeEventParams(code, first, second);
    }
    if (lost_ != S_OK) {
        note = lost_ == kDeviceNotConnected ? "the device went away" : "the graph stopped";
        return lost_;
    }
    // Asked only when no event explains a loss, so a removed device is reported as removed and not
    // as a refused sample.
    const HRESULT refused = source_->deliveryFailure();
    if (refused != S_OK) note = "the device took no more samples";
    return refused;
}

}  // namespace fwsim
