/*
 * Drives the connections screen: it chooses which of its three views shows, handles the request
 * form, and fills the list of connection rows. `request()` and `loadMyConnections()` call the
 * records asynchronously, and their callbacks drop any answer whose visit number no longer matches
 * `visit_`. `reset()` therefore bumps `visit_` before it clears the values. Loaded records are
 * kept in `connectionRows_` and turned into localized rows by `showConnections()`, which runs
 * again whenever the store's list of partners not taking changes moves. `contentChanged` is
 * re-emitted whenever an input of `content()` changes: the store's connections, `matchFound_`,
 * `addNewConnection_` or a model reset.
 */
#include "sharing/ConnectionViewModel.h"

#include "platform/AssignAndNotify.h"
#include "platform/Texts.h"
#include "store/MealPlan.h"

int MyConnectionsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: asked for the children of a valid index, it reports no rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MyConnectionsModel::data(const QModelIndex& index, int role) const {
    // An index past the rows, such as one held over a reset, yields an empty QVariant instead of
    // reaching `at()`.
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const Row& row = rows_.at(index.row());
    switch (role) {
    case UidRole:
        return row.uid;
    case MailRole:
        return row.mail;
    case StatusRole:
        return row.status;
    case WaitingRole:
        return row.waiting;
    case ActionRole:
        return row.action;
    default:
        return {};
    }
}

// Each name maps one role to one field of `Row`; these are the names the QML delegates read.
QHash<int, QByteArray> MyConnectionsModel::roleNames() const {
    return {{UidRole, "uid"},
            {MailRole, "mail"},
            {StatusRole, "status"},
            {ActionRole, "action"},
            {WaitingRole, "waiting"}};
}

void MyConnectionsModel::setRows(const QList<Row>& rows) {
    // A loaded list replaces the rows as a whole; each load is a new set of rows.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

ConnectionViewModel::ConnectionViewModel(ConnectionRecords* records, MealPlan& store,
                                         const Texts& texts, QObject* parent)
    : QObject(parent)
    , records_(records)
    , store_(store)
    , texts_(texts)
    , myConnections_(new MyConnectionsModel(this)) {
    // `content()` reads the store's connections, so a change there can switch between "list" and
    // "form".
    connect(&store_, &MealPlan::connectionsChanged, this, &ConnectionViewModel::contentChanged);
    connect(&store_, &MealPlan::connectionsChanged, this,
            &ConnectionViewModel::followConnectionChanges);
    // The waiting flags depend on this list, so the rows are rebuilt from the kept records without
    // a new load.
    connect(&store_, &MealPlan::partnersNotTakingChangesChanged, this,
            &ConnectionViewModel::showConnections);
    connect(this, &ConnectionViewModel::matchFoundChanged, this,
            &ConnectionViewModel::contentChanged);
    connect(this, &ConnectionViewModel::addNewConnectionChanged, this,
            &ConnectionViewModel::contentChanged);
    // A reset can take `rowCount()` from 0 to above 0, which `content()` reads.
    connect(myConnections_, &QAbstractItemModel::modelReset, this,
            &ConnectionViewModel::contentChanged);
}

void ConnectionViewModel::setConnectionMail(const QString& value) {
    assignAndNotify(this, connectionMail_, value, &ConnectionViewModel::connectionMailChanged);
}

void ConnectionViewModel::setError(const QString& value) {
    assignAndNotify(this, error_, value, &ConnectionViewModel::errorChanged);
}

void ConnectionViewModel::setMatchFound(bool value) {
    assignAndNotify(this, matchFound_, value, &ConnectionViewModel::matchFoundChanged);
}

void ConnectionViewModel::setAddNewConnection(bool value) {
    assignAndNotify(this, addNewConnection_, value, &ConnectionViewModel::addNewConnectionChanged);
}

void ConnectionViewModel::setBusy(bool value) {
    assignAndNotify(this, busy_, value, &ConnectionViewModel::busyChanged);
}

// The checks run in order and the first match wins. With `matchFound_` set and three rows, the
// screen still shows "confirmation". With rows and `addNewConnection_` set, it falls through to
// "form".
QString ConnectionViewModel::content() const {
    if (matchFound_) {
        return QStringLiteral("confirmation");
    }
    // The rows shown stay on screen after the last connection ended (with their new status),
    // rather than giving way to an empty form.
    if ((!store_.connections().isEmpty() || myConnections_->rowCount() > 0) && !addNewConnection_) {
        return QStringLiteral("list");
    }
    return QStringLiteral("form");
}

void ConnectionViewModel::reset() {
    // Bumping first makes the callbacks still pending from the old visit return early. For
    // example, a load started at visit 3 that answers after the reset (visit 4) is ignored.
    ++visit_;
    setConnectionMail(QString());
    setError(QString());
    setMatchFound(false);
    setAddNewConnection(false);
    setBusy(false);
    // Emptying the rows also resets the model, which re-emits `contentChanged`.
    myConnections_->setRows({});
}

void ConnectionViewModel::request() {
    setError(QString());
    // Without records no request can go out: the login failure text shows, and busy is never set.
    if (!records_) {
        setError(texts_.tr(QStringLiteral("login_failed")));
        return;
    }
    setBusy(true);
    const int visit = visit_;
    // The QPointer becomes null if the view model is destroyed before the answer arrives, so the
    // callback then returns without touching it.
    QPointer<ConnectionViewModel> self(this);
    records_->requestConnection(connectionMail_, [self, visit](const QString& errorKey) {
        if (!self || self->visit_ != visit) {
            return;
        }
        self->setBusy(false);
        // An empty key means success. When the form was opened over the list, success closes the
        // form and reloads the rows; otherwise success shows the confirmation.
        if (!errorKey.isEmpty()) {
            self->setError(self->texts_.tr(errorKey));
        } else if (self->addNewConnection_) {
            self->setConnectionMail(QString());
            self->setAddNewConnection(false);
            self->loadMyConnections();
        } else {
            self->setMatchFound(true);
        }
    });
}

void ConnectionViewModel::cancel() {
    if (addNewConnection_) {
        setAddNewConnection(false);
        setError(QString());
        return;
    }
    Q_EMIT closeRequested();
}

void ConnectionViewModel::loadMyConnections() {
    // Without records nothing loads, and the rows shown stay as they are.
    if (!records_) {
        return;
    }
    const int visit = visit_;
    QPointer<ConnectionViewModel> self(this);
    records_->loadMyConnections([self, visit](const QList<ConnectionRecords::Row>& rows) {
        if (!self || self->visit_ != visit) {
            return;
        }
        // The raw records are kept so that `showConnections()` can rebuild the rows when the
        // waiting partners change, without a reload.
        self->connectionRows_ = rows;
        self->showConnections();
    });
}

void ConnectionViewModel::followConnectionChanges() {
    // A partner answered (or ended a connection) while the screen is open: the confirmation
    // gives way to the list, and the list shows the new statuses.
    if (!matchFound_ && myConnections_->rowCount() == 0) {
        return;
    }
    setMatchFound(false);
    loadMyConnections();
}

void ConnectionViewModel::showConnections() {
    // A connected user whose phone takes no changes now is shown so: what this phone changes
    // waits for them.
    const QStringList& full = store_.partnersNotTakingChanges();
    QList<MyConnectionsModel::Row> shown;
    for (const ConnectionRecords::Row& row : std::as_const(connectionRows_)) {
        // Only approved connections whose uid is in the store's list are waiting. Their status
        // text becomes "not_taking_changes" instead of the record's own status key.
        const bool waiting = row.status == ConnectionStatus::Approved && full.contains(row.uid);
        shown << MyConnectionsModel::Row{
            row.uid, row.mail,
            texts_.tr(waiting ? QStringLiteral("not_taking_changes") : row.statusKey),
            row.actionKey.isEmpty() ? QString() : texts_.tr(row.actionKey), waiting};
    }
    myConnections_->setRows(shown);
}

void ConnectionViewModel::endConnection(int row) {
    // The index is checked against the rows shown, and the uid is read from the shown row, not
    // from `connectionRows_`.
    if (!records_ || row < 0 || row >= myConnections_->rows().size()) {
        return;
    }
    records_->endConnection(myConnections_->rows().at(row).uid);
    // The row shows its new status at once (the read follows the writes on the same client).
    loadMyConnections();
}
