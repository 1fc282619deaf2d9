#pragma once

#include "home/FridgeEditModel.h"
#include "home/IngredientsAtHomeModel.h"

#include <qqmlregistration.h>

// The at-home tab's models as QML creates them; the views inject the store and the services.
struct IngredientsAtHomeModelForeign {
    Q_GADGET
    QML_FOREIGN(IngredientsAtHomeModel)
    QML_NAMED_ELEMENT(IngredientsAtHomeModel)
};

struct FridgeEditModelForeign {
    Q_GADGET
    QML_FOREIGN(FridgeEditModel)
    QML_NAMED_ELEMENT(FridgeEditModel)
};
