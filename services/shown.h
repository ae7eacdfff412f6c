#pragma once

#include <QString>

// How a sentence or a column shows a name it holds: escaped so that it cannot act on a terminal
// or split a message.
namespace texts {

// A name the operator typed or a file carries (a file, a port), shown so that it cannot act on
// a terminal or split a message: control characters as \n, \x1B, \u009B, a byte of a name that
// is no UTF-8 as \xE0 (see services::fromNativeBytes).
QString shownName(const QString& name);

} // namespace texts
