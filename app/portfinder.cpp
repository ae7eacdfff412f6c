/*
 * Builds the numbered port names afresh, their descriptions empty.
 */
#include "portfinder.h"

QList<FoundPort> knownPorts() {
    QList<FoundPort> ports;
    // Inclusive bound: n = 11 gives "COM11".
    for (int n = 1; n <= 11; ++n)
        ports.append({QStringLiteral("COM%1").arg(n), {}});
    return ports;
}
