#pragma once

#include "lookup/BarcodeReader.h"

#include <QQmlEngine>
#include <qqmlregistration.h>

// The scanner's reader as QML sees it.
struct BarcodeReaderForeign {
    Q_GADGET
    QML_FOREIGN(BarcodeReader)
    QML_NAMED_ELEMENT(BarcodeReader)
};
