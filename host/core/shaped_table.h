// A service table handed to a module in the shape a test asks for: as it is, missing, or a
// copy with a wrong version, a short count or one operation missing.
#pragma once

#include <cstddef>
#include <vector>

#include "host/core/host.h"

namespace stand_in {

enum class TableLayout {
    kHeader,    // int16 version and int16 count, then operation k at byte 4 + 4(k - 1)
    kHeadless,  // operation k at byte 4(k - 1)
};

class ShapedTable {
public:
    // Null for a missing service, otherwise a copy of the table in the shape. A headless
    // table has no version or count to spoil: those shapes give it as it is, and whoever
    // hands it out refuses it instead.
    const void* Shape(const void* normal, size_t bytes, TableLayout layout,
                      const ServiceFault& fault);

private:
    std::vector<void*> copy_;
};

template <typename Table>
const Table* ShapeTable(ShapedTable& storage, const Table& normal, TableLayout layout,
                        const ServiceFault& fault) {
    return static_cast<const Table*>(storage.Shape(&normal, sizeof(Table), layout, fault));
}

}  // namespace stand_in
