#include "serialport.h"

#include "portname.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace print {

namespace {

constexpr DWORD kQueueSize = 2048;

std::string systemReason(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "нет такого устройства";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return "порт занят";
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
        return "устройство отключено";
    default:
        return "системная ошибка " + std::to_string(error);
    }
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
    lastError_.clear();
    const std::string path = windowsDevicePath(portName_);
    if (path.empty()) {
        lastError_ = "не указан порт";
        return false;
    }
    // No sharing: the port is ours alone while the job runs.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        lastError_ = systemReason(::GetLastError());
        return false;
    }
    const auto fail = [&](std::string reason) {
        lastError_ = std::move(reason);
        ::CloseHandle(h);
        return false;
    };
    // Never write a receipt into a file or a pipe that happens to bear the name.
    if (::GetFileType(h) != FILE_TYPE_CHAR)
        return fail("это не последовательный порт");
    if (!::SetupComm(h, kQueueSize, kQueueSize))
        return fail(systemReason(::GetLastError()));

    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(h, &dcb))
        return fail("это не последовательный порт");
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
        return fail(systemReason(::GetLastError()));

    // A read returns at once when a byte is there, otherwise waits up to the input time-out.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(inputTimeout.count());
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(outputTimeout.count());
    if (!::SetCommTimeouts(h, &timeouts))
        return fail(systemReason(::GetLastError()));

    ::EscapeCommFunction(h, SETDTR);
    ::EscapeCommFunction(h, SETRTS);
    ::PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    handle_ = h;
    return true;
}

bool SerialPort::writeByte(std::uint8_t byte) {
    if (!isOpen()) {
        lastError_ = "порт закрыт";
        return false;
    }
    DWORD written = 0;
    if (!::WriteFile(asHandle(handle_), &byte, 1, &written, nullptr)) {
        lastError_ = systemReason(::GetLastError());
        return false;
    }
    if (written != 1) {
        lastError_ = "принтер не принимает данные";
        return false;
    }
    return true;
}

SerialLink::ReadResult SerialPort::readByte(std::uint8_t& byte) {
    if (!isOpen()) {
        lastError_ = "порт закрыт";
        return ReadResult::Failed;
    }
    DWORD read = 0;
    if (!::ReadFile(asHandle(handle_), &byte, 1, &read, nullptr)) {
        lastError_ = systemReason(::GetLastError());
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
        lastError_ = systemReason(::GetLastError());
    ::CloseHandle(asHandle(handle_));
    handle_ = nullptr;
    return drained;
}

} // namespace print
