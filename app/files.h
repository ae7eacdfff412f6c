#pragma once

#include <QString>

#include <optional>
#include <string>

// A whole file in, a whole file out. Each returns the system's reason when it fails.
std::optional<QString> readWholeFile(const QString& path, std::string& content);

// A regular file is written beside itself and put in place only once everything is on disk,
// so a failed save never destroys what was there. A device (say a printer's /dev/lp0, or
// /dev/full) is written directly: it cannot be replaced, and must not be.
std::optional<QString> writeWholeFile(const QString& path, const std::string& content);
