#include "serialport.h"

#include "portname.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace print {

namespace {

constexpr DWORD kQueueSize = 2048;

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
    // No sharing: the port is ours alone while the job runs.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        lastError_ = win32Error(::GetLastError(), path);
        return false;
    }
    const auto fail = [&](LinkError reason) {
        lastError_ = std::move(reason);
        ::CloseHandle(h);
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
    return true;
}

SerialLink::ReadResult SerialPort::readByte(std::uint8_t& byte) {
    if (!isOpen()) {
        lastError_ = simpleError(LinkError::Kind::Closed, devicePath_);
        return ReadResult::Failed;
    }
    DWORD read = 0;
    if (!::ReadFile(asHandle(handle_), &byte, 1, &read, nullptr)) {
        lastError_ = win32Error(::GetLastError(), devicePath_);
        return ReadResult::Failed;
    }
    return read == 1 ? ReadResult::Byte : ReadResult::TimedOut;
}

bool SerialPort::close() {
    if (!isOpen())
        return true;
    // Let the end of the receipt leave the output queue before the handle goes.
    bool drained = ::FlushFileBuffers(asHandle(handle_)) != 0;
    if (!drained)
        lastError_ = win32Error(::GetLastError(), devicePath_);
    ::CloseHandle(asHandle(handle_));
    handle_ = nullptr;
    return drained;
}

} // namespace print
