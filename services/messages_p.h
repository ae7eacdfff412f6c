#pragma once

#include <QChar>
#include <QList>
#include <QString>

#include <string>
#include <utility>

namespace services {
struct FileError;
} // namespace services

// The pieces of sentences that the messages of more than one subject use (messages_*.cpp).
namespace texts::detail {

inline QString utf8(const std::string& s) {
    return QString::fromStdString(s);
}

// In messages_files.cpp: a file's name as the operator should look for it, and why it could
// not be read or written.
QString shownFile(const QString& path);
QString fileReason(const services::FileError& e);

// In messages_print.cpp: "символ", "символа" or "символов" for a count.
QString characterWord(long long n);
// A Windows-1251 character as a message quotes it; a control character as a dot.
QString quoted(QChar c);
QString quoted(unsigned char byte);
// "«У» вместо «“», «Ф» вместо «”»": what comes out on the paper and what was typed.
QString instead(const QList<std::pair<QString, QString>>& pairs);

} // namespace texts::detail
