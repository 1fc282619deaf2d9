#pragma once

#include "account/LoginViewModel.h"

#include <QQmlEngine>
#include <qqmlregistration.h>

// The sign-in screen's model as QML sees it; the root view builds it.
struct LoginViewModelForeign {
    Q_GADGET
    QML_FOREIGN(LoginViewModel)
    QML_NAMED_ELEMENT(LoginViewModel)
    QML_UNCREATABLE("The sign-in model belongs to the root view")
};
