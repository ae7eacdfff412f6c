#include "main_p.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace start {

namespace {

UINT consoleCodePage = 0; // the parent console's output code page, put back at exit

void restoreConsoleCodePage() {
    SetConsoleOutputCP(consoleCodePage);
}

// The program's folder, with its last separator: wide, so that a folder named in any
// language is found.
std::wstring programFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

std::wstring windowLibraryPath(int which) {
    const std::wstring folder = programFolder();
    return which == 0 ? folder + L"" CHEK_WINDOW_MODULE
                      : folder + L"" CHEK_WINDOW_DIR L"/" CHEK_WINDOW_MODULE;
}

} // namespace

void holdStandardStreams() {}

// The program is built for the Windows subsystem, so it has no console of its own: the command
// line writes to the console it was started from, where its output or its error is not
// redirected (a failure of "--dump x.chek > x.bin" must still be read); and the byte stream
// must pass without CR being put before each LF.
void prepareCommandLine() {
    const auto redirected = [](DWORD which) {
        return GetFileType(GetStdHandle(which)) != FILE_TYPE_UNKNOWN;
    };
    const auto console = [](DWORD which) {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(which), &mode) != 0;
    };
    const bool outRedirected = redirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = redirected(STD_ERROR_HANDLE);
    bool attached = false;
    if ((!outRedirected || !errRedirected) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!outRedirected)
            std::freopen("CONOUT$", "w", stdout);
        if (!errRedirected)
            std::freopen("CONOUT$", "w", stderr);
        attached = true;
    }
    // The texts are UTF-8; a console shows bytes in its own code page (866 on a Russian
    // system), so it is switched for the command's length and given back at exit. The console
    // may also come as the handles themselves (wine's cmd hands them on), not only attached.
    if (attached || console(STD_OUTPUT_HANDLE) || console(STD_ERROR_HANDLE)) {
        consoleCodePage = GetConsoleOutputCP();
        if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
            std::atexit(restoreConsoleCodePage);
    }
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// _isatty() is true for any character device, NUL included; only a console has a mode.
bool outputIsTerminal() {
    DWORD consoleMode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &consoleMode) != 0;
}

bool prepareWindow() {
    return true;
}

QString windowLibraryPlace(int which) {
    return QDir::cleanPath(QString::fromStdWString(windowLibraryPath(which)));
}

services::WindowLibrary openWindowLibrary(int which, ChekprintWindow& entry) {
    using Fault = services::WindowLibrary::Fault;
    const std::wstring path = windowLibraryPath(which);
    services::WindowLibrary result;
    result.path = windowLibraryPlace(which);
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        result.fault = Fault::Missing;
        return result;
    }
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        result.fault = Fault::WillNotLoad;
        result.why = QStringLiteral("код %1").arg(::GetLastError());
        return result;
    }
    // Through the function pointer that stands for any (FARPROC is one of another type).
    entry = reinterpret_cast<ChekprintWindow>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module, kWindowEntry)));
    if (!entry) {
        result.fault = Fault::NoEntry;
        result.why = QString::fromLatin1(kWindowEntry);
    }
    return result;
}

} // namespace start
