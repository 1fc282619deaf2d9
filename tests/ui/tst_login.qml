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
    AppController {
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

        function test_providerButtonsFollowTheFormInOrder() {
            const view = createTemporaryObject(loginComponent, window)
            const google = findChild(view, "signInWith_google")
            const apple = findChild(view, "signInWith_apple")
            verify(google && apple)
            compare(google.contentItem.text, "Sign in with Google")
            compare(apple.contentItem.text, "Sign in with Apple")
            const create = findChild(view, "createAccountButton")
            verify(google.mapToItem(view, 0, 0).y > create.mapToItem(view, 0, 0).y,
                   "below the e-mail form")
            verify(apple.mapToItem(view, 0, 0).y > google.mapToItem(view, 0, 0).y)
        }

        function test_aProviderSignInIsBusyUntilItEnds_data() {
            return [
                { tag: "signed in", provider: "google", browser: "", server: "", signedIn: true },
                { tag: "declined in the browser", provider: "apple", browser: "CANCELLED",
                  server: null, signedIn: false },
                { tag: "refused by the server", provider: "google", browser: "",
                  server: "INVALID_IDP_RESPONSE", signedIn: false },
            ]
        }
        function test_aProviderSignInIsBusyUntilItEnds(data) {
            TestAuth.forgetUser()
            const view = createTemporaryObject(loginComponent, window)
            const finished = createTemporaryObject(signalSpy, window, { target: view, signalName: "finished" })
            mouseClick(findChild(view, "signInWith_" + data.provider))
            verify(TestProviderSignIn.pending)
            compare(TestProviderSignIn.lastProvider, data.provider)
            verify(findChild(view, "busyIndicator").running)
            verify(!findChild(view, "signInWith_google").enabled, "one sign-in at a time")
            verify(!findChild(view, "emailField").enabled)
            verify(findChild(view, "closeButton").enabled, "the browser part can be cancelled")

            TestProviderSignIn.answer(data.browser)
            TestClock.runDue()
            if (data.server !== null) {
                compare(TestAuth.lastRequest, "signInWithIdp id-token-of-" + data.provider)
                verify(findChild(view, "busyIndicator").running, "busy while the server answers")
                verify(!findChild(view, "closeButton").enabled)
                TestAuth.answer(data.server)
                TestClock.runDue()
            }
            compare(finished.count, 1, "the flow ends either way")
            compare(finished.signalArguments[0][0], data.signedIn)
            verify(!findChild(view, "busyIndicator").running)
            compare(findChild(view, "errorText").visible, false, "an error is not shown")
            TestAuth.forgetUser()
        }

        function test_cancelWhileTheBrowserIsOpenEndsTheFlow() {
            const view = createTemporaryObject(loginComponent, window)
            const finished = createTemporaryObject(signalSpy, window, { target: view, signalName: "finished" })
            mouseClick(findChild(view, "signInWith_google"))
            verify(TestProviderSignIn.pending)
            mouseClick(findChild(view, "closeButton"))
            verify(!TestProviderSignIn.pending, "the flow was cancelled")
            compare(finished.count, 1)
            compare(finished.signalArguments[0][0], false)
            verify(!findChild(view, "busyIndicator").running)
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
