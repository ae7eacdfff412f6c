#include "shown.h"

#include "files.h"

namespace texts {

QString shownName(const QString& name) {
    const auto hex = [](const char* prefix, int value, int width) {
        return QLatin1String(prefix) +
               QString::number(value, 16).toUpper().rightJustified(width, u'0');
    };
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            shown += c;
            shown += name[++i];
        } else if (const int byte = services::escapedByte(u); byte >= 0) {
            shown += hex("\\x", byte, 2);
        } else if (u == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (u == u'\r') {
            shown += QStringLiteral("\\r");
        } else if (u == u'\t') {
            shown += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7F) {
            shown += hex("\\x", u, 2);
        } else if (c.category() == QChar::Other_Control || c.isSurrogate() || u == 0x2028 ||
                   u == 0x2029 || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) {
            // C1 controls (U+009B starts a terminal's control sequence too), line separators,
            // the marks that turn text round, a surrogate without its pair: as \uXXXX, which a
            // byte never is.
            shown += hex("\\u", u, 4);
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace texts
