#pragma once

#include "account/LoginViewModel.h"

#include <QQmlEngine>
#include <qqmlregistration.h>

// The sign-in screen's model as QML sees it.
struct LoginViewModelForeign {
    Q_GADGET
    QML_FOREIGN(LoginViewModel)
    QML_NAMED_ELEMENT(LoginViewModel)
};
