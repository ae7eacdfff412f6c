#include "files.h"

namespace services {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // + the byte: U+DC80..U+DCFF, lone low surrogates

// The length of the valid UTF-8 sequence at `s` (at most `left` bytes), or 0 where there is
// none: overlong forms, surrogates, code points past U+10FFFF and U+FFFD itself are none.
int utf8Sequence(const unsigned char* s, std::size_t left, char32_t& code) {
    const unsigned char lead = s[0];
    int length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (left < static_cast<std::size_t>(length))
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (s[i] & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFD)
        return 0;
    return length;
}

} // namespace

FileError::Kind fileKindFromWin32(unsigned long error) {
    // The values of winerror.h, spelled out so that this table builds and is tested anywhere.
    enum : unsigned long {
        kFileNotFound = 2,
        kPathNotFound = 3,
        kAccessDenied = 5,
        kInvalidDrive = 15,
        kWriteProtect = 19,
        kHandleDiskFull = 39,
        kBadNetPath = 53,
        kBadNetName = 67,
        kDiskFull = 112,
        kInvalidName = 123,
        kDirectory = 267, // a folder where a file was named
        kDiskQuotaExceeded = 1295,
    };
    switch (error) {
    case kFileNotFound:
    case kPathNotFound:
    case kInvalidDrive:
    case kBadNetPath:
    case kBadNetName:
    case kInvalidName:
        return FileError::Kind::NotFound;
    case kAccessDenied:
    case kWriteProtect:
        return FileError::Kind::AccessDenied;
    case kHandleDiskFull:
    case kDiskFull:
    case kDiskQuotaExceeded:
        return FileError::Kind::DiskFull;
    case kDirectory:
        return FileError::Kind::IsFolder;
    default:
        return FileError::Kind::System;
    }
}

QString fromNativeBytes(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<std::size_t>(bytes.size());
    QString name;
    name.reserve(bytes.size());
    for (std::size_t i = 0; i < size;) {
        char32_t code = 0;
        if (s[i] < 0x80) {
            name += QChar(s[i++]);
        } else if (const int n = utf8Sequence(s + i, size - i, code); n > 0) {
            name += QString::fromUcs4(&code, 1);
            i += static_cast<std::size_t>(n);
        } else {
            name += QChar(static_cast<char16_t>(kEscapeBase + s[i++]));
        }
    }
    return name;
}

QByteArray toNativeBytes(const QString& name) {
    QByteArray bytes;
    qsizetype run = 0; // start of the characters not yet encoded
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (const int byte = escapedByte(c); byte >= 0) {
            bytes += QStringView(name).mid(run, i - run).toUtf8();
            bytes += static_cast<char>(byte);
            run = i + 1;
        }
    }
    bytes += QStringView(name).mid(run).toUtf8();
    return bytes;
}

int escapedByte(char16_t c) {
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF ? c - kEscapeBase : -1;
}

} // namespace services
