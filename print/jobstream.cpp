#include "jobstream.h"

#include "recordinglink.h"

namespace print {

JobStream jobStream(const PrintRequest& request) {
    RecordingLink link;
    JobStream result;
    result.outcome = runPrintJob(
        link, [](std::chrono::milliseconds) {}, request);
    if (result.outcome.status == PrintOutcome::Status::Sent)
        result.bytes = std::move(link.bytes);
    return result;
}

} // namespace print
