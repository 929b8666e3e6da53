/*
 * Copies a service table and spoils the copy as the fault asks, leaving the original unchanged.
 * The copy belongs to the ShapedTable, so a returned pointer holds only until the next Shape call
 * on it or its end.
 */
#include "host/core/shaped_table.h"

#include <cstdint>
#include <cstring>

namespace stand_in {

namespace {

constexpr size_t kHeaderBytes = 4;

}  // namespace

const void* ShapedTable::Shape(const void* normal, size_t bytes, TableLayout layout,
                               const ServiceFault& fault) {
    if (fault.shape == ServiceShape::kMissing) return nullptr;
    // Always a copy: a module that writes into a table spoils only its own call's copy.
    const bool header = layout == TableLayout::kHeader;
    // Rounds up to whole pointers, which also aligns the table for them: 10 bytes with 4-byte
    // pointers take 3 slots.
    copy_.assign((bytes + sizeof(void*) - 1) / sizeof(void*), nullptr);
    auto* table = reinterpret_cast<uint8_t*>(copy_.data());
    std::memcpy(table, normal, bytes);
    int16_t version = 0;
    int16_t count = 0;
    if (header) {
        std::memcpy(&version, table, sizeof(version));
        std::memcpy(&count, table + 2, sizeof(count));
    }
    switch (fault.shape) {
        case ServiceShape::kWrongVersion:
            if (header) ++version;
            break;
        case ServiceShape::kShortCount:
            if (header) --count;
            break;
        case ServiceShape::kMissingOperation: {
            // With a header and 4-byte pointers, operation 2 is at 4 + 4 = 8. A number below 1 or
            // past the table's end changes nothing.
            const size_t offset =
                (header ? kHeaderBytes : 0) + sizeof(void*) * size_t(fault.missingOperation - 1);
            if (fault.missingOperation >= 1 && offset + sizeof(void*) <= bytes)
                std::memset(table + offset, 0, sizeof(void*));
            break;
        }
        default:
            break;
    }
    if (header) {
        std::memcpy(table, &version, sizeof(version));
        std::memcpy(table + 2, &count, sizeof(count));
    }
    return table;
}

}  // namespace stand_in
