#pragma once

namespace gui {

class TForm1;

// SIGTERM, SIGINT and SIGHUP (a shutdown, Ctrl+C in the terminal the program was started from,
// that terminal closed) close the window as its close button does: a job that is running
// sends the rest of its receipt first, and the program ends once the port is closed. A
// printer left inside a part would read the next receipt as text. On Windows the system ends
// a program through its window, which comes to the same close.
void finishJobsOnTermination(TForm1& form);

} // namespace gui
