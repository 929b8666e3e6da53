// The binary interface between Imagewerk (or any host) and an export module, and the
// functions of the host library PLUGIN.dll. The module and the stand-in host both build
// against this one header, so the layout below is the single statement of the contract.
//
// Every function that crosses a DLL boundary uses the C calling convention and is exported
// under its plain name. The offsets asserted below hold for the 32-bit Windows build.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "pixel_rect.h"

static_assert(sizeof(void*) == 4, "the host interface is the 32-bit one");

#define HOSTAPI __cdecl

namespace host_api {

// ---- Selectors and result codes ----------------------------------------------------------

enum Selector : int16_t {
    kSelectorAbout = 0,
    kSelectorStart = 1,
    kSelectorContinue = 2,
    kSelectorFinish = 3,
    kSelectorPrepare = 4,
};

constexpr int16_t kResultOk = 0;
constexpr int16_t kResultMissingService = -30900;
constexpr int16_t kResultUnexpectedException = -30200;
constexpr int16_t kResultOutOfMemory = -108;
// A call whose arguments cannot be used as they are: a null pointer, a bad key or request.
constexpr int16_t kResultBadArgument = -50;
constexpr int16_t kResultContinueEnds = -128;
constexpr int16_t kResultDeviceLibraryMissing = 16389;  // low 16 bits of E_FAIL

using EntryPoint = void(HOSTAPI*)(int16_t selector, void* paramBlock, intptr_t* data,
                                  int16_t* result);

// ---- Host services -----------------------------------------------------------------------
// Handle, buffer, property and channel-port services open with a version and a count;
// operation k then lies at byte 4 + 4(k - 1).

struct HandleProcs {
    int16_t version;  // 1
    int16_t count;
    void*(HOSTAPI* newHandle)(int32_t size);
    void(HOSTAPI* disposeHandle)(void* handle);
    int32_t(HOSTAPI* getSize)(void* handle);
    int16_t(HOSTAPI* setSize)(void* handle, int32_t size);
    void*(HOSTAPI* lockHandle)(void* handle, uint8_t moveHigh);
    void(HOSTAPI* unlockHandle)(void* handle);
};
constexpr int16_t kHandleProcsVersion = 1;

struct BufferProcs {
    int16_t version;  // 2
    uint16_t count;
    int16_t(HOSTAPI* allocate)(int32_t size, void** bufferHandle);
    void*(HOSTAPI* lock)(void* bufferHandle, uint8_t moveHigh);
    void(HOSTAPI* unlock)(void* bufferHandle);
    void(HOSTAPI* free)(void* bufferHandle);
    int32_t(HOSTAPI* spaceAvailable)(void);
};
constexpr int16_t kBufferProcsVersion = 2;

struct PropertyProcs {
    int16_t version;
    int16_t count;
    int16_t(HOSTAPI* getProperty)(uint32_t signature, uint32_t key, int32_t index,
                                  int32_t* simpleValue, void** complexValue);
};

struct ScaleRects {
    PixelRect source;
    PixelRect destination;
};

// data addresses the write rectangle's top-left sample: the sample at (row y, column x)
// lies at data + ((y - top) * rowBits + (x - left) * colBits + bitOffset) / 8.
struct PlaneLayout {
    void* data;
    int32_t rowBits;
    int32_t colBits;
    int32_t bitOffset;
    int32_t depth;
};

struct ChannelPortProcs {
    int16_t version;
    int16_t count;
    int16_t(HOSTAPI* readPixels)(void* port, const ScaleRects* scaling,
                                 const PixelRect* writeRect, const PlaneLayout* memory,
                                 PixelRect* wroteRect);
};

// The basic suite and the suites it hands out have no header: operation k at byte 4(k - 1).
struct BasicSuite {
    int32_t(HOSTAPI* acquireSuite)(const char* name, int32_t version, const void** suite);
    int32_t(HOSTAPI* releaseSuite)(const char* name, int32_t version);
};

constexpr char kDescriptorRegistrySuiteName[] = "61e608b0-40fd-11d1-8da3-00c04fd5f7ee";
constexpr int32_t kDescriptorRegistrySuiteVersion = 1;
constexpr char kActionDescriptorSuiteName[] = "df135115-c769-11d0-8079-00c04fd7ec47";
constexpr int32_t kActionDescriptorSuiteVersion = 2;

using Descriptor = void*;

struct DescriptorRegistrySuite {
    int16_t(HOSTAPI* registerDescriptor)(const char* key, Descriptor descriptor,
                                         uint8_t persistent);
    int16_t(HOSTAPI* eraseDescriptor)(const char* key);
    int16_t(HOSTAPI* getDescriptor)(const char* key, Descriptor* descriptor);
};

// Positions the module does not use may be null.
struct ActionDescriptorSuite {
    int16_t(HOSTAPI* make)(Descriptor* descriptor);                           // 1
    int16_t(HOSTAPI* free)(Descriptor descriptor);                            // 2
    void* unused3to9[7];                                                      // 3-9
    int16_t(HOSTAPI* putInteger)(Descriptor, uint32_t key, int32_t value);    // 10
    void* unused11to13[3];                                                    // 11-13
    int16_t(HOSTAPI* putBoolean)(Descriptor, uint32_t key, uint8_t value);    // 14
    void* unused15to22[8];                                                    // 15-22
    int16_t(HOSTAPI* getInteger)(Descriptor, uint32_t key, int32_t* value);   // 23
    void* unused24to27[4];                                                    // 24-27
    int16_t(HOSTAPI* getBoolean)(Descriptor, uint32_t key, uint8_t* value);   // 28
};

// ---- Parameter blocks --------------------------------------------------------------------

struct PlatformData {
    HWND hostWindow;
};

struct AboutParamBlock {
    const PlatformData* platform;
    const BasicSuite* basicSuite;
};

// The requested rectangle: four 16-bit values, unlike PixelRect.
struct RequestRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

struct ChannelNode {
    int32_t reserved0;
    int32_t reserved4;
    ChannelNode* next;         // 8
    void* port;                // 12
    uint8_t reserved16[38];
    int16_t channelType;       // 54
    uint8_t reserved56[8];
};

enum ChannelType : int16_t {
    kChannelRed = 1,
    kChannelGreen = 2,
    kChannelBlue = 3,
    kChannelGray = 7,
    kChannelIndex = 12,
};

enum ImageMode : int32_t {
    kModeGrayscale = 1,
    kModeIndexed = 2,
    kModeRGB = 3,
    kModeCMYK = 4,
    kModeLab = 9,
    kModeGray16 = 10,
    kModeRGB48 = 11,
};

struct DocumentDescription {
    int32_t reserved0;
    int32_t reserved4;
    int32_t imageMode;               // 8
    uint8_t reserved12[808];
    ChannelNode* compositeChannels;  // 820
    ChannelNode* transparency;       // 824
    uint8_t reserved828[36];
};

struct ExportParamBlock {
    int32_t reserved0[3];
    int32_t prepareField;            // 12: set to 0 at Prepare
    int16_t reserved16;
    int16_t rows;                    // 18
    int16_t columns;                 // 20
    uint8_t reserved22[14];
    uint8_t redLUT[256];             // 36
    uint8_t greenLUT[256];           // 292
    uint8_t blueLUT[256];            // 548
    RequestRect requested;           // 804
    uint8_t reserved812[336];
    const PlatformData* platform;    // 1148
    BufferProcs* bufferProcs;        // 1152
    void* reserved1156[3];
    HandleProcs* handleProcs;        // 1168
    void* reserved1172[9];
    PropertyProcs* propertyProcs;    // 1208
    void* reserved1212[2];
    ChannelPortProcs* channelPortProcs;  // 1220
    DocumentDescription* documentInfo;   // 1224
    const BasicSuite* basicSuite;        // 1228
    uint8_t reserved1232[48];
};

// The property the module asks for: the document's pixel aspect ratio as 16.16.
constexpr uint32_t kHostSignature = FourCharCode("QXVT");
constexpr uint32_t kPropPixelAspect = FourCharCode("pxsf");
constexpr int32_t kPixelAspectOne = 65536;

// ---- PLUGIN.dll ----------------------------------------------------------------------------

extern "C" {
// Non-zero is failure.
int32_t HOSTAPI InitializePIExpressDialogs(const void* basicSuite);
int32_t HOSTAPI DeinitializePIExpressDialogs(const void* basicSuite);
// Writes a length byte, at most 255 characters and a NUL: 257 bytes at most.
int16_t HOSTAPI PIZGetIndStringPreferred(HINSTANCE module, unsigned char* buffer, int32_t listId,
                                         int32_t index);
int16_t HOSTAPI PIZLoadString(HINSTANCE module, int32_t id, char* buffer, int32_t size);
}

constexpr size_t kIndexedStringBufferBytes = 257;

// ---- Layout checks -------------------------------------------------------------------------

static_assert(offsetof(HandleProcs, newHandle) == 4, "handle op 1");
static_assert(offsetof(HandleProcs, lockHandle) == 20, "handle op 5");
static_assert(offsetof(HandleProcs, unlockHandle) == 24, "handle op 6");
static_assert(offsetof(BufferProcs, allocate) == 4, "buffer op 1");
static_assert(offsetof(BufferProcs, free) == 16, "buffer op 4");
static_assert(offsetof(BufferProcs, spaceAvailable) == 20, "buffer op 5");
static_assert(offsetof(PropertyProcs, getProperty) == 4, "property op 1");
static_assert(offsetof(ChannelPortProcs, readPixels) == 4, "channel port op 1");
static_assert(sizeof(ScaleRects) == 32, "source then destination");
static_assert(sizeof(PlaneLayout) == 20, "five 32-bit fields");
static_assert(offsetof(BasicSuite, releaseSuite) == 4, "basic op 2");
static_assert(offsetof(DescriptorRegistrySuite, getDescriptor) == 8, "registry op 3");
static_assert(offsetof(ActionDescriptorSuite, free) == 4, "descriptor op 2");
static_assert(offsetof(ActionDescriptorSuite, putInteger) == 36, "descriptor op 10");
static_assert(offsetof(ActionDescriptorSuite, putBoolean) == 52, "descriptor op 14");
static_assert(offsetof(ActionDescriptorSuite, getInteger) == 88, "descriptor op 23");
static_assert(offsetof(ActionDescriptorSuite, getBoolean) == 108, "descriptor op 28");
static_assert(offsetof(AboutParamBlock, basicSuite) == 4, "about block");
static_assert(offsetof(ChannelNode, next) == 8, "channel node next");
static_assert(offsetof(ChannelNode, port) == 12, "channel node port");
static_assert(offsetof(ChannelNode, channelType) == 54, "channel node type");
static_assert(offsetof(DocumentDescription, imageMode) == 8, "document mode");
static_assert(offsetof(DocumentDescription, compositeChannels) == 820, "composite list");
static_assert(offsetof(DocumentDescription, transparency) == 824, "transparency list");
static_assert(offsetof(ExportParamBlock, prepareField) == 12, "export block 12");
static_assert(offsetof(ExportParamBlock, rows) == 18, "rows");
static_assert(offsetof(ExportParamBlock, columns) == 20, "columns");
static_assert(offsetof(ExportParamBlock, redLUT) == 36, "red table");
static_assert(offsetof(ExportParamBlock, greenLUT) == 292, "green table");
static_assert(offsetof(ExportParamBlock, blueLUT) == 548, "blue table");
static_assert(offsetof(ExportParamBlock, requested) == 804, "requested rectangle");
static_assert(offsetof(ExportParamBlock, platform) == 1148, "platform data");
static_assert(offsetof(ExportParamBlock, bufferProcs) == 1152, "buffer service");
static_assert(offsetof(ExportParamBlock, handleProcs) == 1168, "handle service");
static_assert(offsetof(ExportParamBlock, propertyProcs) == 1208, "property service");
static_assert(offsetof(ExportParamBlock, channelPortProcs) == 1220, "channel port service");
static_assert(offsetof(ExportParamBlock, documentInfo) == 1224, "document description");
static_assert(offsetof(ExportParamBlock, basicSuite) == 1228, "basic suite");

}  // namespace host_api
