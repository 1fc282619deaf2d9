/*
 * Decides whether the start view shows onboarding. The first time appeared runs on a profile, it
 * stores the time and turns isFirstUse on; later launches find the key and leave it false.
 */
#include "app/StartViewModel.h"

#include "app/AppServices.h"

StartViewModel::StartViewModel(QObject* parent) : QObject(parent) {}

void StartViewModel::setServices(AppServices* services) {
    services_ = services;
    Q_EMIT servicesChanged();
}

void StartViewModel::setIsFirstUse(bool value) {
    if (isFirstUse_ == value) {
        return;
    }
    isFirstUse_ = value;
    Q_EMIT isFirstUseChanged();
}

void StartViewModel::appeared() {
    // setServices must have run before this, since services_ is used directly.
    Settings& settings = services_->settings();
    if (settings.contains(firstUsageKey)) {
        return;
    }
    settings.setValue(firstUsageKey, services_->scheduler().nowSeconds());
    setIsFirstUse(true);
}
