#pragma once

#include "home/FridgeEditModel.h"
#include "home/IngredientsAtHomeModel.h"

#include <QQmlEngine>
#include <qqmlregistration.h>

// The at-home tab's models as QML sees them; the root view builds them.
struct IngredientsAtHomeModelForeign {
    Q_GADGET
    QML_FOREIGN(IngredientsAtHomeModel)
    QML_NAMED_ELEMENT(IngredientsAtHomeModel)
    QML_UNCREATABLE("The at-home tab belongs to its root view")
};

struct FridgeEditModelForeign {
    Q_GADGET
    QML_FOREIGN(FridgeEditModel)
    QML_NAMED_ELEMENT(FridgeEditModel)
    QML_UNCREATABLE("The editor belongs to its IngredientsAtHomeModel")
};
