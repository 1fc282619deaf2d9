/*
 * Makes the store and the list parts known to QML under their own names, each through a gadget
 * that names the foreign type. The named ones are uncreatable: QML can use instances handed to it
 * and read their properties but not construct them, and the reason string is the error QML reports
 * on an attempt.
 */
#pragma once

#include "lists/EntryRow.h"
#include "lists/GroupedListModel.h"
#include "lists/ItemEditor.h"
#include "lists/KeyedListModel.h"
#include "lists/ScanState.h"
#include "lists/SectionSheetModel.h"
#include "store/MealPlan.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <qqmlregistration.h>

// The store and the parts both tabs share, as QML sees them; the parts belong to their tabs.

struct MealPlanForeign {
    Q_GADGET
    QML_FOREIGN(MealPlan)
    QML_NAMED_ELEMENT(MealPlan)
    QML_UNCREATABLE("The store belongs to the service graph")
};

struct EntryRowForeign {
    Q_GADGET
    QML_FOREIGN(EntryRow)
    QML_NAMED_ELEMENT(EntryRow)
    QML_UNCREATABLE("The entry row belongs to its tab")
};

struct ScanStateForeign {
    Q_GADGET
    QML_FOREIGN(ScanState)
    QML_NAMED_ELEMENT(ScanState)
    QML_UNCREATABLE("The scan state belongs to its tab")
};

struct ItemEditorForeign {
    Q_GADGET
    QML_FOREIGN(ItemEditor)
    QML_NAMED_ELEMENT(ItemEditor)
    QML_UNCREATABLE("An editor belongs to its tab")
};

// Anonymous: QML learns the base's `count` property and `countChanged` signal for the derived
// models without a type name to write.
struct StableListModelForeign {
    Q_GADGET
    QML_FOREIGN(StableListModel)
    QML_ANONYMOUS
};

struct GroupedListModelForeign {
    Q_GADGET
    QML_FOREIGN(GroupedListModel)
    QML_NAMED_ELEMENT(GroupedListModel)
    QML_UNCREATABLE("A list belongs to its tab")
};

struct KeyedListModelForeign {
    Q_GADGET
    QML_FOREIGN(KeyedListModel)
    QML_NAMED_ELEMENT(KeyedListModel)
    QML_UNCREATABLE("A list belongs to its tab")
};

struct SectionSheetModelForeign {
    Q_GADGET
    QML_FOREIGN(SectionSheetModel)
    QML_NAMED_ELEMENT(SectionSheetModel)
    QML_UNCREATABLE("The section sheet belongs to its entry row")
};
