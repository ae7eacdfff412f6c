#include "serialport.h"

#include "portname.h"

#include <algorithm>
#include <cwctype>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace print {

namespace {

constexpr DWORD kQueueSize = 2048;
// One byte on the line: a start bit, 8 data bits and a stop bit at 9600 baud.
constexpr std::chrono::microseconds kByteTime{1042};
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

LinkError simpleError(LinkError::Kind kind, const std::string& path) {
    LinkError e;
    e.kind = kind;
    e.path = path;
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
    return handle_ != nullptr;
}

bool SerialPort::open() {
    if (isOpen())
        return true;
    lastError_ = {};
    const std::string path = windowsDevicePath(portName_);
    devicePath_ = path;
    if (path.empty()) {
        lastError_ = simpleError(LinkError::Kind::NoPortName, path);
        return false;
    }
    bool heldElsewhere = false;
    HANDLE guard = claimPort(path, heldElsewhere);
    if (heldElsewhere) {
        // What Windows reports for a file that another process holds without sharing.
        lastError_ = win32Error(ERROR_SHARING_VIOLATION, path);
        return false;
    }
    // No sharing: the port is ours alone while the job runs.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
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
    dcb.BaudRate = CBR_9600;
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
    ::PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    handle_ = h;
    guard_ = guard;
    writtenSinceRead_ = 0;
    return true;
}

bool SerialPort::writeByte(std::uint8_t byte) {
    if (!isOpen()) {
        lastError_ = simpleError(LinkError::Kind::Closed, devicePath_);
        return false;
    }
    DWORD written = 0;
    if (!::WriteFile(asHandle(handle_), &byte, 1, &written, nullptr)) {
        lastError_ = win32Error(::GetLastError(), devicePath_);
        return false;
    }
    if (written != 1) {
        lastError_ = simpleError(LinkError::Kind::WriteTimedOut, devicePath_);
        return false;
    }
    ++writtenSinceRead_;
    return true;
}

SerialLink::ReadResult SerialPort::readByte(std::uint8_t& byte) {
    if (!isOpen()) {
        lastError_ = simpleError(LinkError::Kind::Closed, devicePath_);
        return ReadResult::Failed;
    }
    // The printer answers once it has taken a part, and the wait gives the line a second:
    // what was written before has gone out.
    writtenSinceRead_ = 0;
    DWORD read = 0;
    if (!::ReadFile(asHandle(handle_), &byte, 1, &read, nullptr)) {
        lastError_ = win32Error(::GetLastError(), devicePath_);
        return ReadResult::Failed;
    }
    return read == 1 ? ReadResult::Byte : ReadResult::TimedOut;
}

bool SerialPort::drain() {
    if (!isOpen()) {
        lastError_ = simpleError(LinkError::Kind::Closed, devicePath_);
        return false;
    }
    HANDLE h = asHandle(handle_);
    DWORD errors = 0;
    COMSTAT status{};
    // A port that has gone (a USB adapter pulled out; under wine, a pseudo-terminal hung up,
    // code 21) no longer answers for its queue.
    const auto look = [&] { return ::ClearCommError(h, &errors, &status) != 0; };
    if (!look()) {
        lastError_ = win32Error(::GetLastError(), devicePath_);
        return false;
    }
    const long pending = std::max<long>(static_cast<long>(status.cbOutQue), writtenSinceRead_);
    const auto deadline = Clock::now() + pending * kByteTime + drainMargin;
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
    writtenSinceRead_ = 0;
    return true;
}

bool SerialPort::close() {
    if (!isOpen())
        return true;
    // Let the end of the receipt leave the output queue before the handle goes. On Windows
    // FlushFileBuffers waits for that, but wine's throws the queue away (tcflush), which on a
    // real cable loses the tail of part 4 (about 100 ms of it at 9600 baud): wait on the
    // queue's count first, then flush what a driver may still hold.
    HANDLE h = asHandle(handle_);
    bool drained = waitForEmptyOutput(h, outputTimeout);
    if (!drained) {
        lastError_ = simpleError(LinkError::Kind::WriteTimedOut, devicePath_);
    } else if (!::FlushFileBuffers(h)) {
        lastError_ = win32Error(::GetLastError(), devicePath_);
        drained = false;
    }
    ::CloseHandle(h);
    handle_ = nullptr;
    if (guard_)
        ::CloseHandle(asHandle(guard_));
    guard_ = nullptr;
    return drained;
}

std::string SerialPort::readWaiting() {
    std::string bytes;
    if (!isOpen())
        return bytes;
    HANDLE h = asHandle(handle_);
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(h, &errors, &status) || status.cbInQue == 0)
        return bytes;
    // With the read time-outs of open(), a read of no more than is queued returns at once.
    bytes.resize(std::min<std::size_t>(status.cbInQue, kMaxWaitingRead));
    DWORD read = 0;
    if (!::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        read = 0;
    bytes.resize(read);
    return bytes;
}

} // namespace print
