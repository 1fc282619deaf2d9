#pragma once

#include "lookup/BarcodeReader.h"
#include "lookup/BarcodeScanFlow.h"

#include <qqmlregistration.h>

// The scanner's types as QML sees them.
struct BarcodeReaderForeign {
    Q_GADGET
    QML_FOREIGN(BarcodeReader)
    QML_NAMED_ELEMENT(BarcodeReader)
};

struct BarcodeScanFlowForeign {
    Q_GADGET
    QML_FOREIGN(BarcodeScanFlow)
    QML_NAMED_ELEMENT(BarcodeScanFlow)
};
