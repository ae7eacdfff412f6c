#pragma once

#include "printjob.h"

#include <string>

namespace print {

// What "Печать" would send for this request, without a port: the job itself, run against a
// link that only records and never waits. `outcome` is Sent, or PartTooLong with no bytes.
struct JobStream {
    PrintOutcome outcome;
    std::string bytes;
};
JobStream jobStream(const PrintRequest& request);

} // namespace print
