#include "app/ContentViewModel.h"

#include "app/AppServices.h"
#include "app/Session.h"
#include "platform/Delays.h"
#include "store/MealPlan.h"

ContentViewModel::ContentViewModel(QObject* parent) : QObject(parent) {}

void ContentViewModel::setServices(AppServices* services) {
    if (services_ || !services) {
        return;
    }
    services_ = services;
    connect(&services_->store(), &MealPlan::saveFailed, this, [this] { setShowAlertToast(true); });
    Q_EMIT servicesChanged();
}

void ContentViewModel::runStartupSequence() {
    if (!services_) {
        return;
    }
    if (services_->review().checkReviewSchedule()) {
        setShowReviewPopup(true);
    }

    Session& session = services_->session();
    session.readCurrentUser();

    const QString relayDomain = services_->config().privateRelayDomain();
    const QString relayKey = QStringLiteral("privaterelay");
    if (session.email() && !relayDomain.isEmpty() && session.email()->contains(relayDomain) &&
        !services_->settings().contains(relayKey)) {
        services_->settings().setValue(relayKey, true);
        setShowAnonymousToast(true);
    }

    handOverSignedInUser();
    QPointer<ContentViewModel> self(this);
    services_->scheduler().onMainAfter(Delays::repeatedUserHandOver, [self] {
        if (self) {
            self->handOverSignedInUser();
        }
    });

    if (requestUserDelete_) {
        services_->account().deleteAccount(true);
        setRequestUserDelete(false);
    }

    if (!downloadPerformed_) {
        setDownloadCompleted(false);
        services_->store().loadLocalData([self](const MealPlanSnapshot& loaded) {
            if (self) {
                self->initialLoadFinished(loaded);
            }
        });
        setDownloadPerformed(true);
    }
}

void ContentViewModel::handOverSignedInUser() {
    MealPlan& store = services_->store();
    const Session& session = services_->session();
    if (session.uid() == store.uid()) {
        return;
    }
    store.setUid(session.uid());
    store.setEmail(session.email());
    if (const auto stamp = services_->settings().integer(LocalFiles::timestampKey)) {
        store.internalTimestamp = *stamp;
    }
    if (downloadCompleted_) {
        store.watchBackupTimestamp();
        QPointer<ContentViewModel> self(this);
        store.watchConnections([self](const QString& uid, const QString& email) {
            if (self) {
                self->presentConnectionRequest(uid, email);
            }
        });
    }
    if (linkPartnerRequested_) {
        setLinkPartnerRequested(false);
        QPointer<ContentViewModel> self(this);
        services_->scheduler().onMainAfter(Delays::deferredConnectionsScreen, [self] {
            if (self) {
                self->setRequestLinkPartner(true);
            }
        });
    }
}

void ContentViewModel::initialLoadFinished(const MealPlanSnapshot& loaded) {
    MealPlan& store = services_->store();
    store.takeOverLists(loaded);
    store.setShoppingUpdated(true);
    QPointer<MealPlan> pulsed(&store);
    services_->scheduler().onMainAfter(Delays::shoppingUpdatedPulse, [pulsed] {
        if (pulsed) {
            pulsed->setShoppingUpdated(false);
        }
    });
    QPointer<ContentViewModel> self(this);
    store.watchConnections([self](const QString& uid, const QString& email) {
        if (self) {
            self->presentConnectionRequest(uid, email);
        }
    });
    setDownloadCompleted(true);
}

void ContentViewModel::presentConnectionRequest(const QString& uid, const QString& email) {
    setConnectionRequestUid(uid);
    setConnectionRequestEMail(email);
    setConnectionRequest(true);
    setShowActionSheet(true);
}

void ContentViewModel::enteredBackground() {
    if (services_) {
        services_->store().uploadBackup();
    }
}

void ContentViewModel::deleteAccount(bool retry) {
    if (services_) {
        services_->account().deleteAccount(retry);
    }
}

void ContentViewModel::setDownloadPerformed(bool value) {
    if (downloadPerformed_ == value) {
        return;
    }
    downloadPerformed_ = value;
    Q_EMIT downloadPerformedChanged();
}

void ContentViewModel::setDownloadCompleted(bool value) {
    if (downloadCompleted_ == value) {
        return;
    }
    downloadCompleted_ = value;
    Q_EMIT downloadCompletedChanged();
}

void ContentViewModel::setSelection(int value) {
    if (selection_ == value) {
        return;
    }
    selection_ = value;
    Q_EMIT selectionChanged();
}

void ContentViewModel::setStartLogin(bool value) {
    if (startLogin_ == value) {
        return;
    }
    startLogin_ = value;
    Q_EMIT startLoginChanged();
}

void ContentViewModel::setRequestUserDelete(bool value) {
    if (requestUserDelete_ == value) {
        return;
    }
    requestUserDelete_ = value;
    Q_EMIT requestUserDeleteChanged();
}

void ContentViewModel::setConfirmDelete(bool value) {
    if (confirmDelete_ == value) {
        return;
    }
    confirmDelete_ = value;
    Q_EMIT confirmDeleteChanged();
}

void ContentViewModel::setLinkPartnerRequested(bool value) {
    if (linkPartnerRequested_ == value) {
        return;
    }
    linkPartnerRequested_ = value;
    Q_EMIT linkPartnerRequestedChanged();
}

void ContentViewModel::setRequestLinkPartner(bool value) {
    if (requestLinkPartner_ == value) {
        return;
    }
    requestLinkPartner_ = value;
    Q_EMIT requestLinkPartnerChanged();
}

void ContentViewModel::setConnectionRequest(bool value) {
    if (connectionRequest_ == value) {
        return;
    }
    connectionRequest_ = value;
    Q_EMIT connectionRequestChanged();
}

void ContentViewModel::setConnectionRequestEMail(const QString& value) {
    if (connectionRequestEMail_ == value) {
        return;
    }
    connectionRequestEMail_ = value;
    Q_EMIT connectionRequestEMailChanged();
}

void ContentViewModel::setConnectionRequestUid(const QString& value) {
    if (connectionRequestUid_ == value) {
        return;
    }
    connectionRequestUid_ = value;
    Q_EMIT connectionRequestUidChanged();
}

void ContentViewModel::setShowAlertToast(bool value) {
    if (showAlertToast_ == value) {
        return;
    }
    showAlertToast_ = value;
    Q_EMIT showAlertToastChanged();
}

void ContentViewModel::setShowActionSheet(bool value) {
    if (showActionSheet_ == value) {
        return;
    }
    showActionSheet_ = value;
    Q_EMIT showActionSheetChanged();
}

void ContentViewModel::setShowReviewPopup(bool value) {
    if (showReviewPopup_ == value) {
        return;
    }
    showReviewPopup_ = value;
    Q_EMIT showReviewPopupChanged();
}

void ContentViewModel::setShowAnonymousToast(bool value) {
    if (showAnonymousToast_ == value) {
        return;
    }
    showAnonymousToast_ = value;
    Q_EMIT showAnonymousToastChanged();
}
