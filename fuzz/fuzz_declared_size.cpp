// The host's reader of the size a JPEG or TIFF declares, over arbitrary bytes: any image file
// named on the command line supplies them. It must never read outside the bytes, and a size it
// finds is one the header's fields can hold.
#include <cstddef>
#include <cstdint>

#include "host/document/declared_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t width = -1, height = -1;
    if (stand_in::JpegDeclaredSize(data, size, width, height) &&
        (width < 0 || width > 0xFFFF || height < 1 || height > 0xFFFF))
        __builtin_trap();
    width = height = -1;
    if (stand_in::TiffDeclaredSize(data, size, width, height) &&
        (width < 0 || width > 0xFFFFFFFFll || height < 0 || height > 0xFFFFFFFFll))
        __builtin_trap();
    return 0;
}
