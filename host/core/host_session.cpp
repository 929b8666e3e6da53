/*
 * Tracks which session's module call is in progress and hands out the descriptor suites for that
 * session. A request must first match a known suite name and version; then the fault set for the
 * service decides between null and a copy of the store's table, which the session itself holds.
 */
#include "host/core/host_session.h"

#include "host/registry/descriptor_store.h"

namespace stand_in {

namespace {

Session* current = nullptr;

bool Refuses(const ServiceFault& fault) {
    return fault.shape == ServiceShape::kWrongVersion || fault.shape == ServiceShape::kShortCount;
}

}  // namespace

ServiceFault Session::ShapeOf(const std::string& service) const {
    auto found = shapes.find(service);
    return found == shapes.end() ? ServiceFault{} : found->second;
}

const void* Session::HandOutSuite(const std::string& name, int32_t version) {
    if (!IsSuiteVersion(name, version)) return nullptr;
    if (name == host_api::kDescriptorRegistrySuiteName) {
        const ServiceFault fault = ShapeOf("registry");
        return Refuses(fault) ? nullptr
                              : ShapeTable(registryTable, *DescriptorStore::RegistrySuite(),
                                           TableLayout::kHeadless, fault);
    }
    // IsSuiteVersion let only two names through, so this can only be the action descriptor suite.
    const ServiceFault fault = ShapeOf("descriptor");
    return Refuses(fault) ? nullptr
                          : ShapeTable(descriptorTable, *DescriptorStore::DescriptorSuite(),
                                       TableLayout::kHeadless, fault);
}

bool Session::IsSuiteVersion(const std::string& name, int32_t version) const {
    return (name == host_api::kDescriptorRegistrySuiteName &&
            version == host_api::kDescriptorRegistrySuiteVersion) ||
           (name == host_api::kActionDescriptorSuiteName &&
            version == host_api::kActionDescriptorSuiteVersion);
}

int Session::AcquiredSuiteCount() const {
    int count = 0;
    // Adds up acquires, not suites: one suite acquired twice and another once give 3.
    for (const auto& entry : acquiredSuites) count += entry.second;
    return count;
}

Session* CurrentSession() { return current; }

// Scopes nest: each remembers the session it replaced, so they must end in the reverse order of
// their start.
CurrentSessionScope::CurrentSessionScope(Session& session) : previous_(current) {
    current = &session;
}

CurrentSessionScope::~CurrentSessionScope() { current = previous_; }

}  // namespace stand_in
