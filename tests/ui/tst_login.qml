import QtQuick
import QtTest
import Kestrova
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account
import KestrovaTest

// The sign-in screen: typing, the busy state while the server answers, its refusals shown in the
// user's language, and the end of the flow.
Item {
    id: window
    width: 390
    height: 844

    // The root view's sign-in model, as the root view hands it to the screen.
    ContentViewModel {
        id: rootModel
        services: Services
    }

    Component {
        id: loginComponent
        LoginView { width: 390; height: 844; model: rootModel.login }
    }

    TestCase {
        name: "LoginView"
        when: windowShown

        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function fill(view, email, password) {
            mouseClick(findChild(view, "emailField"))
            type(email)
            mouseClick(findChild(view, "passwordField"))
            type(password)
        }

        function test_refusalsAreShownAndTheFormStaysUsable_data() {
            return [
                { tag: "wrong password", button: "signInButton", error: "INVALID_LOGIN_CREDENTIALS",
                  text: "The e-mail address or the password is wrong." },
                { tag: "e-mail used", button: "createAccountButton", error: "EMAIL_EXISTS",
                  text: "An account with this e-mail address already exists. Sign in instead." },
                { tag: "weak password", button: "createAccountButton", error: "WEAK_PASSWORD",
                  text: "The password needs at least 6 characters." },
                { tag: "too many", button: "signInButton", error: "TOO_MANY_ATTEMPTS_TRY_LATER",
                  text: "Too many attempts. Please wait a few minutes and try again." },
                { tag: "offline", button: "signInButton", error: "NETWORK_ERROR",
                  text: "The server cannot be reached. Check your connection and try again." },
                { tag: "anything else", button: "signInButton", error: "HTTP_500",
                  text: "That did not work. Please try again." },
            ]
        }
        function test_refusalsAreShownAndTheFormStaysUsable(data) {
            const view = createTemporaryObject(loginComponent, window)
            const finished = createTemporaryObject(signalSpy, window, { target: view, signalName: "finished" })
            const signIn = findChild(view, "signInButton")
            verify(!signIn.enabled, "nothing to send yet")
            fill(view, "anna@example.com", "secret1")
            verify(signIn.enabled)

            mouseClick(findChild(view, data.button))
            verify(TestAuth.pending)
            compare(TestAuth.lastRequest,
                    (data.button === "signInButton" ? "signIn" : "signUp") + " anna@example.com")
            // Busy: the indicator turns and nothing can be sent twice.
            verify(findChild(view, "busyIndicator").running)
            verify(!signIn.enabled)
            verify(!findChild(view, "emailField").enabled)

            TestAuth.answer(data.error)
            TestClock.runDue()
            const error = findChild(view, "errorText")
            verify(error.visible)
            compare(error.text, data.text)
            verify(!findChild(view, "busyIndicator").running)
            verify(signIn.enabled, "the user can try again")
            compare(finished.count, 0, "a refusal keeps the screen open")
        }

        function test_aSignInEndsTheFlow() {
            const view = createTemporaryObject(loginComponent, window)
            const finished = createTemporaryObject(signalSpy, window, { target: view, signalName: "finished" })
            fill(view, "  anna@example.com ", "secret1")
            keyClick(Qt.Key_Return)
            compare(TestAuth.lastRequest, "signIn anna@example.com", "the address is sent trimmed")
            TestAuth.answer("")
            TestClock.runDue()
            compare(finished.count, 1)
            compare(finished.signalArguments[0][0], true)
            compare(findChild(view, "errorText").visible, false)
        }

        function test_cancelEndsTheFlowSignedOut() {
            const view = createTemporaryObject(loginComponent, window)
            const finished = createTemporaryObject(signalSpy, window, { target: view, signalName: "finished" })
            mouseClick(findChild(view, "closeButton"))
            compare(finished.count, 1)
            compare(finished.signalArguments[0][0], false)
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
