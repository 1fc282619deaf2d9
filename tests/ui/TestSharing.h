#pragma once

#include "platform/InMemoryDatabase.h"
#include "sharing/ConnectionRecords.h"
#include "sharing/ConnectionViewModel.h"
#include "store/MealPlan.h"

#include <QJSValue>
#include <QObject>

// The connections screen's model over an in-memory tree, for the QML tests: users and records
// are written by the test, and the screen's writes can be read back.
class TestSharing : public QObject {
    Q_OBJECT
    Q_PROPERTY(ConnectionViewModel* view READ view CONSTANT)

public:
    TestSharing(Scheduler& scheduler, MealPlan& store, const Texts& texts)
        : database_(scheduler)
        , store_(store)
        , records_(database_, store)
        , view_(&records_, store, texts) {}

    ConnectionViewModel* view() { return &view_; }

    // The store's user, as the startup sequence hands it over after a sign-in.
    Q_INVOKABLE void signIn(const QString& uid, const QString& email) {
        store_.setUid(uid);
        store_.setEmail(email);
    }
    // A JavaScript object arrives as a script value; the tree holds maps.
    Q_INVOKABLE void setValue(const QString& path, const QVariant& value) {
        database_.setValue(path, value.userType() == qMetaTypeId<QJSValue>()
                                     ? value.value<QJSValue>().toVariant()
                                     : value);
    }
    Q_INVOKABLE QString text(const QString& path) const { return database_.valueAt(path).text(); }
    Q_INVOKABLE void setConnections(const QStringList& uids) { store_.setConnections(uids); }
    // What sync reports of partners whose message queue is full.
    Q_INVOKABLE void setPartnersNotTakingChanges(const QStringList& uids) {
        store_.setPartnersNotTakingChanges(uids);
    }

private:
    InMemoryDatabase database_;
    MealPlan& store_;
    ConnectionRecords records_;
    ConnectionViewModel view_;
};
