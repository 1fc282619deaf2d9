/*
 * Registers ShoppingListModel with QML under its own name, and ShoppingEditModel as a QML type
 * that QML can name but cannot create, through foreign gadgets.
 */
#pragma once

#include "shopping/ShoppingEditModel.h"
#include "shopping/ShoppingListModel.h"

#include <qqmlregistration.h>

// The shopping screen's models as QML sees them.
struct ShoppingListModelForeign {
    Q_GADGET
    QML_FOREIGN(ShoppingListModel)
    QML_NAMED_ELEMENT(ShoppingListModel)
};

struct ShoppingEditModelForeign {
    Q_GADGET
    QML_FOREIGN(ShoppingEditModel)
    QML_NAMED_ELEMENT(ShoppingEditModel)
    QML_UNCREATABLE("The editor belongs to its ShoppingListModel")
};
