/*
 * Registers the core's app-shell, store and list types with QML under fixed element names. Each
 * foreign struct is a gadget that only carries registration macros for a type defined elsewhere.
 * The uncreatable ones let views read and bind to objects handed to them, but refuse to declare
 * them as elements. The two singletons give QML whatever object their static instance field holds,
 * so that field has to be set before any view first looks up Services or AppActions.
 */
#pragma once

#include "app/ActionSheetPrompt.h"
#include "app/AppServices.h"
#include "app/ContentViewModel.h"
#include "app/Session.h"
#include "app/StartViewModel.h"
#include "app/ui/AppActions.h"
#include "lists/EntryRow.h"
#include "lists/ItemEditor.h"
#include "lists/KeyedListModel.h"
#include "lists/ScanState.h"
#include "lists/SectionSheetModel.h"
#include "store/MealPlan.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <qqmlregistration.h>

// The core's app-shell types as QML sees them. The services are built by the program's entry
// (or a test's setup) and handed over here; QML never constructs them.
struct ServicesForeign {
    Q_GADGET
    QML_FOREIGN(AppServices)
    QML_NAMED_ELEMENT(Services)
    QML_SINGLETON

public:
    // Assigned by whoever builds the services; create() returns whatever it holds when QML first
    // asks for the singleton.
    static inline AppServices* instance = nullptr;
    static AppServices* create(QQmlEngine*, QJSEngine*) {
        // C++ ownership keeps the JavaScript garbage collector from ever deleting the shared
        // services object.
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};

// This type and ContentViewModel below carry no QML_UNCREATABLE, unlike the store and list types,
// so views may declare them as ordinary elements.
struct StartViewModelForeign {
    Q_GADGET
    QML_FOREIGN(StartViewModel)
    QML_NAMED_ELEMENT(StartViewModel)
};

struct ContentViewModelForeign {
    Q_GADGET
    QML_FOREIGN(ContentViewModel)
    QML_NAMED_ELEMENT(ContentViewModel)
};

struct MealPlanForeign {
    Q_GADGET
    QML_FOREIGN(MealPlan)
    QML_NAMED_ELEMENT(MealPlan)
    QML_UNCREATABLE("The store belongs to the service graph")
};

struct SessionForeign {
    Q_GADGET
    QML_FOREIGN(Session)
    QML_NAMED_ELEMENT(Session)
    QML_UNCREATABLE("The session belongs to the service graph")
};

// The pieces both tabs share.
struct SectionSheetModelForeign {
    Q_GADGET
    QML_FOREIGN(SectionSheetModel)
    QML_NAMED_ELEMENT(SectionSheetModel)
    QML_UNCREATABLE("The section sheet belongs to its entry row")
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

struct KeyedListModelForeign {
    Q_GADGET
    QML_FOREIGN(KeyedListModel)
    QML_NAMED_ELEMENT(KeyedListModel)
    QML_UNCREATABLE("A list belongs to its tab")
};

struct ActionSheetPromptForeign {
    Q_GADGET
    QML_FOREIGN(ActionSheetPrompt)
    QML_NAMED_ELEMENT(ActionSheetPrompt)
    QML_UNCREATABLE("The action sheet's question belongs to the root view")
};

struct AppActionsForeign {
    Q_GADGET
    QML_FOREIGN(AppActions)
    QML_NAMED_ELEMENT(AppActions)
    QML_SINGLETON

public:
    static inline AppActions* instance = nullptr;
    // The same pattern as Services: the stored instance is marked C++-owned and returned, so it
    // must be set before QML first uses AppActions.
    static AppActions* create(QQmlEngine*, QJSEngine*) {
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};
