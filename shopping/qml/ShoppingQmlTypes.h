/*
 * Registers ShoppingListModel, ShoppingPhotos and ShoppingEditModel with QML through foreign
 * gadgets under their own names. QML can refer to each type but create none of them; each refusal
 * message names the object that owns it.
 */
#pragma once

#include "shopping/ShoppingEditModel.h"
#include "shopping/ShoppingListModel.h"

#include <QQmlEngine>
#include <qqmlregistration.h>

// The shopping tab's models as QML sees them; the root view builds them.
struct ShoppingListModelForeign {
    Q_GADGET
    QML_FOREIGN(ShoppingListModel)
    QML_NAMED_ELEMENT(ShoppingListModel)
    QML_UNCREATABLE("The shopping tab belongs to its root view")
};

struct ShoppingPhotosForeign {
    Q_GADGET
    QML_FOREIGN(ShoppingPhotos)
    QML_NAMED_ELEMENT(ShoppingPhotos)
    QML_UNCREATABLE("The photos belong to the shopping tab")
};

struct ShoppingEditModelForeign {
    Q_GADGET
    QML_FOREIGN(ShoppingEditModel)
    QML_NAMED_ELEMENT(ShoppingEditModel)
    QML_UNCREATABLE("The editor belongs to its ShoppingListModel")
};
