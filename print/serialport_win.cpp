#include "serialport.h"

#include "portname.h"
#include "serialport_p.h"

#include <algorithm>
#include <cwctype>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace print {

namespace {

constexpr DWORD kQueueSize = 2048;
using Clock = std::chrono::steady_clock;

// The system's own text for a code, in UTF-8.
std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0,
                                               nullptr, nullptr);
        out.resize(static_cast<std::size_t>(size));
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), size, nullptr,
                              nullptr);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
            out.pop_back();
    }
    ::LocalFree(text);
    return out;
}

LinkError win32Error(DWORD error, const std::string& path) {
    LinkError e;
    e.kind = kindFromWin32(error);
    e.code = static_cast<int>(error);
    e.path = path;
    e.systemMessage = systemMessage(error);
    return e;
}

HANDLE asHandle(void* h) {
    return static_cast<HANDLE>(h);
}

// A named object that lives while one of our ports has the device open. Windows itself refuses
// a second open of a COM port (share mode 0: ERROR_ACCESS_DENIED), but wine does not check the
// share mode of a device at all, so there two copies of the program would both send into one
// port. The object's name is the device, in capitals, with the one character a name may not
// hold replaced.
HANDLE claimPort(const std::string& path, bool& heldElsewhere) {
    std::wstring name = L"Local\\chekprint-port-";
    for (const char c : path) {
        const wchar_t w = static_cast<wchar_t>(static_cast<unsigned char>(c));
        name += w == L'\\' ? L'/' : static_cast<wchar_t>(std::towupper(w));
    }
    HANDLE guard = ::CreateMutexW(nullptr, FALSE, name.c_str());
    heldElsewhere = guard != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (heldElsewhere) {
        ::CloseHandle(guard);
        return nullptr;
    }
    return guard;
}

// One overlapped operation, waited for. The port is opened for overlapped input and output so
// that the watch's read and the job's writes go on at once: on a handle opened for synchronous
// input and output Windows does one operation at a time, and a read that waits for the
// printer would hold every write behind it.
class Operation {
  public:
    Operation() { overlapped_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Operation() {
        if (overlapped_.hEvent)
            ::CloseHandle(overlapped_.hEvent);
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    bool ready() const { return overlapped_.hEvent != nullptr; }
    OVERLAPPED* get() { return &overlapped_; }
    HANDLE event() const { return overlapped_.hEvent; }
    // Once ReadFile or WriteFile has been called: true when it went, with the bytes it moved.
    bool finish(HANDLE h, BOOL started, DWORD& moved) {
        if (!started && ::GetLastError() != ERROR_IO_PENDING)
            return false;
        return ::GetOverlappedResult(h, &overlapped_, &moved, TRUE) != 0;
    }

  private:
    OVERLAPPED overlapped_{};
};

// The watch's wait for bytes (LineWatch::Device::readSome). A read of one byte returns as soon
// as one is there and otherwise waits up to the input time-out (the read time-outs of open()),
// under wine too, where a longer read waits for all it asked for; what came with it is read
// after it by the count ClearCommError gives. `wake` ends the wait.
long readSome(HANDLE h, HANDLE wake, const std::string& path, char* buffer, std::size_t size,
              LinkError& error) {
    const auto failed = [&](DWORD code) {
        error = win32Error(code, path);
        return -1L;
    };
    Operation first;
    if (!first.ready())
        return failed(::GetLastError());
    DWORD got = 0;
    if (!::ReadFile(h, buffer, 1, nullptr, first.get())) {
        if (::GetLastError() != ERROR_IO_PENDING)
            return failed(::GetLastError());
        const HANDLE either[2] = {first.event(), wake};
        if (::WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0) {
            ::CancelIoEx(h, first.get());
            // The read is over before its buffer goes; a byte it took still counts.
            ::GetOverlappedResult(h, first.get(), &got, TRUE);
            return static_cast<long>(got);
        }
    }
    if (!::GetOverlappedResult(h, first.get(), &got, TRUE))
        return ::GetLastError() == ERROR_OPERATION_ABORTED ? 0 : failed(::GetLastError());
    if (got == 0) {
        // The time-out ran out: a nap, should a port ever return at once with nothing.
        ::WaitForSingleObject(wake, 1);
        return 0;
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(h, &errors, &status) || status.cbInQue == 0)
        return static_cast<long>(got);
    Operation rest;
    DWORD more = 0;
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(status.cbInQue, size - got));
    if (rest.ready() &&
        rest.finish(h, ::ReadFile(h, buffer + got, count, nullptr, rest.get()), more))
        got += more;
    return static_cast<long>(got);
}

// What waits in the input queue of a port just opened (SerialLink::waitingAtOpen): the count
// ClearCommError gives, of which the first kMaxWaitingRead bytes are read (a read of no more than
// is there returns at once under the read time-outs of open(), under wine too) and the rest
// purged. What comes after the count was taken stays for the watch, with the time it takes it.
WaitingAtOpen readWaitingAtOpen(HANDLE h) {
    WaitingAtOpen waiting;
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(h, &errors, &status)) {
        // No count to read by: emptied unseen, as it must be all the same.
        ::PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR);
        return waiting;
    }
    if (status.cbInQue == 0)
        return waiting;
    const DWORD count = std::min(status.cbInQue, static_cast<DWORD>(kMaxWaitingRead));
    waiting.bytes.resize(count);
    Operation read;
    DWORD got = 0;
    if (!read.ready() ||
        !read.finish(h, ::ReadFile(h, waiting.bytes.data(), count, nullptr, read.get()), got))
        got = 0;
    waiting.bytes.resize(got);
    if (status.cbInQue > got) {
        ::PurgeComm(h, PURGE_RXCLEAR);
        waiting.beyond = status.cbInQue - got;
    }
    return waiting;
}

// Waits until the output queue is empty, giving up when it has not shrunk for `timeout`: the
// printer took no byte for that long, as a write would give up.
bool waitForEmptyOutput(HANDLE h, std::chrono::milliseconds timeout) {
    DWORD queued = MAXDWORD;
    DWORD lastProgress = ::GetTickCount();
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(h, &errors, &status))
            return true; // no count to wait on: FlushFileBuffers alone has to do
        if (status.cbOutQue == 0)
            return true;
        const DWORD now = ::GetTickCount();
        if (status.cbOutQue < queued) {
            queued = status.cbOutQue;
            lastProgress = now;
        } else if (now - lastProgress > static_cast<DWORD>(timeout.count())) {
            return false;
        }
        ::Sleep(2); // a byte takes 1.04 ms at 9600 baud
    }
}

} // namespace

bool SerialPort::isOpen() const {
    return system_->handle != nullptr;
}

std::string systemDevicePath(const std::string& name) {
    return windowsDevicePath(name);
}

bool SerialPort::openDevice(const std::string& path) {
    bool heldElsewhere = false;
    HANDLE guard = claimPort(path, heldElsewhere);
    if (heldElsewhere) {
        // What Windows reports for a file that another process holds without sharing.
        lastError_ = win32Error(ERROR_SHARING_VIOLATION, path);
        return false;
    }
    // No sharing: the port is ours alone while the job runs.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        lastError_ = win32Error(error, path);
        // A COM port that another program holds is refused as access denied, as is one this
        // user may not open.
        if (error == ERROR_ACCESS_DENIED)
            lastError_.kind = LinkError::Kind::BusyOrDenied;
        if (guard)
            ::CloseHandle(guard);
        return false;
    }
    const auto fail = [&](LinkError reason) {
        lastError_ = std::move(reason);
        ::CloseHandle(h);
        if (guard)
            ::CloseHandle(guard);
        return false;
    };
    // Never write a receipt into a file or a pipe that happens to bear the name.
    if (::GetFileType(h) != FILE_TYPE_CHAR)
        return fail(simpleError(LinkError::Kind::NotSerialPort, path));
    if (!::SetupComm(h, kQueueSize, kQueueSize))
        return fail(win32Error(::GetLastError(), path));

    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(h, &dcb))
        return fail(simpleError(LinkError::Kind::NotSerialPort, path));
    dcb.BaudRate = kBaudRate; // CBR_9600 is 9600 itself
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(h, &dcb))
        return fail(win32Error(::GetLastError(), path));

    // A read returns at once when a byte is there, otherwise waits up to the input time-out.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(inputTimeout.count());
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(outputTimeout.count());
    if (!::SetCommTimeouts(h, &timeouts))
        return fail(win32Error(::GetLastError(), path));

    ::EscapeCommFunction(h, SETDTR);
    ::EscapeCommFunction(h, SETRTS);
    HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wake)
        return fail(win32Error(::GetLastError(), path));
    // Only what came in before the job is stale (SerialLink::open): read for the log, it leaves
    // the input queue empty. The output queue holds nothing of ours after our drain at close,
    // and under wine emptying it empties the pseudo-terminal's, the end of the previous receipt
    // that its reader has not taken yet.
    waitingAtOpen_ = readWaitingAtOpen(h);
    system_->handle = h;
    system_->guard = guard;
    system_->wake = wake;
    writtenSinceRead_ = 0;
    lastArrival_ = {};
    watch_.start({[h, wake, path](char* buffer, std::size_t size, LinkError& error) {
                      return readSome(h, wake, path, buffer, size, error);
                  },
                  [wake] { ::SetEvent(wake); }});
    return true;
}

bool SerialPort::writeToDevice(std::uint8_t byte) {
    HANDLE h = asHandle(system_->handle);
    Operation write;
    DWORD written = 0;
    if (!write.ready() ||
        !write.finish(h, ::WriteFile(h, &byte, 1, nullptr, write.get()), written)) {
        lastError_ = win32Error(::GetLastError(), devicePath_);
        return false;
    }
    if (written != 1) {
        lastError_ = simpleError(LinkError::Kind::WriteTimedOut, devicePath_);
        return false;
    }
    return true;
}

bool SerialPort::drainDevice() {
    HANDLE h = asHandle(system_->handle);
    DWORD errors = 0;
    COMSTAT status{};
    // A port that has gone (a USB adapter pulled out; under wine, a pseudo-terminal hung up,
    // code 21) no longer answers for its queue.
    const auto look = [&] { return ::ClearCommError(h, &errors, &status) != 0; };
    if (!look()) {
        lastError_ = win32Error(::GetLastError(), devicePath_);
        return false;
    }
    const auto deadline = drainDeadline(static_cast<long>(status.cbOutQue));
    // A queue found empty right after the bytes were written was never counted: a virtual pair
    // (com0com, a pseudo-terminal under wine) or a driver that hides its buffer. It tells
    // nothing of what the far end took, so the bytes get the time a real line needs, and only
    // a failure within it counts.
    const bool counted = status.cbOutQue > 0 || writtenSinceRead_ == 0;
    while (counted ? status.cbOutQue > 0 : Clock::now() < deadline) {
        if (counted && Clock::now() >= deadline) {
            lastError_ = simpleError(LinkError::Kind::WriteTimedOut, devicePath_);
            return false;
        }
        ::Sleep(2); // a byte takes 1.04 ms at 9600 baud
        if (!look()) {
            lastError_ = win32Error(::GetLastError(), devicePath_);
            return false;
        }
    }
    // What the driver no longer counts may still be in the device: Windows's FlushFileBuffers
    // waits for it (wine's throws the output queue away, which is empty by now).
    if (!::FlushFileBuffers(h)) {
        lastError_ = win32Error(::GetLastError(), devicePath_);
        return false;
    }
    return true;
}

bool SerialPort::close() {
    if (!isOpen())
        return true;
    // Let the end of the receipt leave the output queue before the handle goes. On Windows
    // FlushFileBuffers waits for that, but wine's throws the queue away (tcflush), which on a
    // real cable loses the tail of part 4 (about 100 ms of it at 9600 baud): wait on the
    // queue's count first, then flush what a driver may still hold.
    HANDLE h = asHandle(system_->handle);
    bool drained = waitForEmptyOutput(h, outputTimeout);
    if (!drained) {
        lastError_ = simpleError(LinkError::Kind::WriteTimedOut, devicePath_);
    } else if (!::FlushFileBuffers(h)) {
        lastError_ = win32Error(::GetLastError(), devicePath_);
        drained = false;
    }
    // What came until now is noted; the watch lets go of the handle before it closes.
    watch_.stop();
    ::CloseHandle(asHandle(system_->wake));
    system_->wake = nullptr;
    ::CloseHandle(h);
    system_->handle = nullptr;
    if (system_->guard)
        ::CloseHandle(asHandle(system_->guard));
    system_->guard = nullptr;
    return drained;
}

} // namespace print
