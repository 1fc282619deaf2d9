#pragma once

#include "app/ActionSheetPrompt.h"
#include "app/AppActions.h"
#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/Session.h"
#include "app/StartViewModel.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <qqmlregistration.h>

// The app shell's types as QML sees them. The services are built by the program's entry (or a
// test's setup) and handed over here; QML never constructs them.
struct ServicesForeign {
    Q_GADGET
    QML_FOREIGN(AppServices)
    QML_NAMED_ELEMENT(Services)
    QML_SINGLETON

public:
    static inline AppServices* instance = nullptr;
    static AppServices* create(QQmlEngine*, QJSEngine*) {
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};

struct AppActionsForeign {
    Q_GADGET
    QML_FOREIGN(AppActions)
    QML_NAMED_ELEMENT(AppActions)
    QML_SINGLETON

public:
    static inline AppActions* instance = nullptr;
    static AppActions* create(QQmlEngine*, QJSEngine*) {
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};

struct StartViewModelForeign {
    Q_GADGET
    QML_FOREIGN(StartViewModel)
    QML_NAMED_ELEMENT(StartViewModel)
};

// The root view's controller as the root view declares it: its first startup sequence runs once
// the root view around it is built, as the shopping tab's content first appears.
class RootViewController : public AppController, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(AppController)

public:
    using AppController::AppController;
    void classBegin() override {}
    void componentComplete() override { runStartupSequence(); }
};

struct SessionForeign {
    Q_GADGET
    QML_FOREIGN(Session)
    QML_NAMED_ELEMENT(Session)
    QML_UNCREATABLE("The session belongs to the service graph")
};

struct ActionSheetPromptForeign {
    Q_GADGET
    QML_FOREIGN(ActionSheetPrompt)
    QML_NAMED_ELEMENT(ActionSheetPrompt)
    QML_UNCREATABLE("The action sheet's question belongs to the root view")
};
