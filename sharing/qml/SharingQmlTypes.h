#pragma once

#include "sharing/ConnectionViewModel.h"

#include <QQmlEngine>
#include <qqmlregistration.h>

// The connections screen's models as QML sees them; the root view builds them.
struct ConnectionViewModelForeign {
    Q_GADGET
    QML_FOREIGN(ConnectionViewModel)
    QML_NAMED_ELEMENT(ConnectionViewModel)
    QML_UNCREATABLE("The connections screen's model belongs to the root view")
};

struct MyConnectionsModelForeign {
    Q_GADGET
    QML_FOREIGN(MyConnectionsModel)
    QML_NAMED_ELEMENT(MyConnectionsModel)
    QML_UNCREATABLE("The rows belong to the connections screen's model")
};
