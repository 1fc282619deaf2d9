#pragma once

#include "onboarding/ReviewPrompt.h"

#include <QQmlEngine>
#include <qqmlregistration.h>

// The review prompt as views see it: the service graph owns it, views call it.
struct ReviewPromptForeign {
    Q_GADGET
    QML_FOREIGN(ReviewPrompt)
    QML_NAMED_ELEMENT(ReviewPrompt)
    QML_UNCREATABLE("The review prompt belongs to the service graph")
};
