#pragma once

#include <QList>
#include <QString>

// A port the operator may choose: `name` is exactly what opens it when typed into the port box,
// `description` what the system tells of the device (maker, product, USB ids, serial number).
struct FoundPort {
    QString name;
    QString description;
    friend bool operator==(const FoundPort&, const FoundPort&) = default;
};

// The ports as the port box lists them: "COM1" to "COM11" first and in order, then the serial
// ports present on this machine now, found afresh at each call.
QList<FoundPort> knownPorts();
