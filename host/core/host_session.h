// What the host's service tables reach while a module runs: the tables carry no context, so
// the host that runs a call makes itself the process's current session for that time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/core/document_binding.h"
#include "host/core/host.h"
#include "host/core/shaped_table.h"

namespace stand_in {

struct Session {
    DocumentBinding binding;
    std::map<std::string, ServiceFault> shapes;  // by service name, as SetServiceFault takes it
    std::map<std::string, int> acquiredSuites;   // by suite name: acquires without releases
    ShapedTable registryTable;
    ShapedTable descriptorTable;
    // The source and destination of every channel read of the running command, in order.
    std::vector<host_api::ScaleRects> channelReads;

    ServiceFault ShapeOf(const std::string& service) const;
    // The suite the basic suite hands out for a name and version, or null when it refuses.
    const void* HandOutSuite(const std::string& name, int32_t version);
    bool IsSuiteVersion(const std::string& name, int32_t version) const;
    int AcquiredSuiteCount() const;
};

// Null while no host is running a module.
Session* CurrentSession();

// Makes a session current for one call of a module, and the previous one again afterwards.
class CurrentSessionScope {
public:
    explicit CurrentSessionScope(Session& session);
    ~CurrentSessionScope();
    CurrentSessionScope(const CurrentSessionScope&) = delete;
    CurrentSessionScope& operator=(const CurrentSessionScope&) = delete;

private:
    Session* previous_;
};

}  // namespace stand_in
