/*
 * Drives runPrintJob() with a recording link and a pause that returns at once, and hands over the
 * recorded bytes only when the outcome is Sent.
 */
#include "jobstream.h"

#include "recordinglink.h"

namespace print {

JobStream jobStream(const PrintRequest& request) {
    RecordingLink link;
    JobStream result;
    const auto noPause = [](std::chrono::milliseconds) {}; // no line that needs time
    result.outcome = runPrintJob(link, noPause, request);
    if (result.outcome.status == PrintOutcome::Status::Sent)
        result.bytes = std::move(link.bytes);
    return result;
}

} // namespace print
