import QtQuick
import QtTest
import Kestrova
import Kestrova.Platform
import Kestrova.Sharing
import KestrovaTest

// The connections screen: the form's errors, the request and its confirmation, the list with its
// rows and their actions, and the form over the list.
Item {
    id: window
    width: 390
    height: 844

    Component {
        id: screenComponent
        ConnectionView { width: 390; height: 844; model: TestSharing.view }
    }

    TestCase {
        name: "ConnectionView"
        when: windowShown

        function init() {
            TestSharing.signIn("bert", "bert@example.com")
            TestSharing.setPartnersNotTakingChanges([])
            TestSharing.setConnections([])
            TestSharing.setValue("connections", null)
            TestSharing.setValue("userbuckets/an/anna", "anna@example.com")
            TestSharing.setValue("userbuckets/be/bert", "bert@example.com")
        }
        function open() {
            const view = createTemporaryObject(screenComponent, window)
            waitForRendering(view)
            return view
        }
        function ask(view, mail) {
            const field = findChild(view, "mailField")
            mouseClick(field)
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (let i = 0; i < mail.length; ++i)
                keyClick(mail[i])
            mouseClick(findChild(view, "okButton"))
            TestClock.runUntilIdle()
        }

        function test_formErrors_data() {
            return [
                { tag: "no @", mail: "anna", text: "Please enter a valid e-mail address." },
                { tag: "no bucket", mail: "zoe@example.com",
                  text: "The lookup failed. Check the address and try again." },
                { tag: "unknown", mail: "ann@example.com",
                  text: "There is no Kestrova user with this e-mail address." },
                { tag: "oneself", mail: "Bert@example.com",
                  text: "You can't connect with yourself." },
            ]
        }
        function test_formErrors(data) {
            const view = open()
            compare(TestSharing.view.content, "form")
            ask(view, data.mail)
            const error = findChild(view, "errorText")
            compare(error.text, data.text)
            verify(error.visible)
            compare(TestSharing.text("connections/bert/anna/status"), "")
            // "cancel" with no list under the form closes the screen.
            const closed = signalSpy.createObject(view, { target: view, signalName: "closed" })
            mouseClick(findChild(view, "cancelButton"))
            compare(closed.count, 1)
        }

        function test_aRequestShowsTheConfirmation() {
            const view = open()
            ask(view, "ANNA@example.com  ")
            compare(TestSharing.view.content, "confirmation")
            verify(findChild(view, "confirmationText").visible)
            compare(TestSharing.text("connections/bert/anna/status"), "requested")
            compare(TestSharing.text("connections/anna/bert/status"), "pending")
        }

        function test_theConfirmationGivesWayToTheListWhenThePartnerApproves() {
            const view = open()
            ask(view, "anna@example.com")
            compare(TestSharing.view.content, "confirmation")
            // Anna approves on her phone; the connections watcher reports it.
            TestSharing.setValue("connections/bert/anna/status", "approved")
            TestSharing.setConnections(["anna"])
            TestClock.runUntilIdle()
            compare(TestSharing.view.content, "list")
            tryCompare(findChild(view, "connectionRows"), "count", 1)
            tryCompare(findChild(view, "rowStatus0"), "text", "Connected")
        }

        function test_aPartnerWhosePhoneTakesNoChangesIsShownSo() {
            TestSharing.setValue("connections/bert/anna",
                                 { status: "approved", user_to: "anna", user_to_mail: "anna@example.com" })
            TestSharing.setValue("connections/bert/dora",
                                 { status: "pending", user_to: "dora", user_to_mail: "dora@example.com" })
            TestSharing.setConnections(["anna"])
            const view = open()
            TestClock.runUntilIdle()
            tryCompare(findChild(view, "connectionRows"), "count", 2)
            compare(findChild(view, "rowStatus0").text, "Connected")
            // Anna's queue is full: her row says so, in a colour of its own, until it drains.
            TestSharing.setPartnersNotTakingChanges(["anna", "dora"])
            tryCompare(findChild(view, "rowStatus0"), "text", "Not taking changes")
            verify(findChild(view, "rowStatus0").color !== findChild(view, "rowStatus1").color)
            compare(findChild(view, "rowStatus1").text, "Pending")
            waitForRendering(view)
            TestSharing.setPartnersNotTakingChanges([])
            tryCompare(findChild(view, "rowStatus0"), "text", "Connected")
            compare(findChild(view, "rowStatus0").color, findChild(view, "rowStatus1").color)
        }

        function test_theListShowsEachRecordWithItsAction() {
            TestSharing.setValue("connections/bert/anna",
                                 { status: "approved", user_to: "anna", user_to_mail: "anna@example.com" })
            TestSharing.setValue("connections/bert/dora",
                                 { status: "pending", user_to: "dora", user_to_mail: "dora@example.com" })
            TestSharing.setValue("connections/bert/erik",
                                 { status: "disapproved", user_to: "erik", user_to_mail: "erik@example.com" })
            TestSharing.setConnections(["anna"])
            const view = open()
            compare(TestSharing.view.content, "list")
            TestClock.runUntilIdle()
            const rows = findChild(view, "connectionRows")
            tryCompare(rows, "count", 3)
            waitForRendering(view)
            const anna = findChild(view, "rowAction0")
            compare(anna.text, "End")
            compare(findChild(view, "rowAction1").text, "Decline")
            verify(!findChild(view, "rowAction2").visible)

            // Ending asks first; "No" (which has the focus) keeps the connection.
            const question = findChild(view, "endConnectionQuestion")
            mouseClick(anna)
            tryVerify(() => question.opened)
            compare(findChild(question.contentItem, "endConnectionText").text,
                    Texts.tr("end_connection_question").arg("anna@example.com"))
            keyClick(Qt.Key_Return)
            tryVerify(() => !question.visible)
            TestClock.runUntilIdle()
            compare(TestSharing.text("connections/bert/anna/status"), "approved")

            mouseClick(anna)
            tryVerify(() => question.opened)
            mouseClick(findChild(question.contentItem, "endConnectionYes"))
            TestClock.runUntilIdle()
            compare(TestSharing.text("connections/bert/anna/status"), "disapproved")
            compare(TestSharing.text("connections/anna/bert/status"), "disapproved")
            tryVerify(() => !findChild(view, "rowAction0").visible)
            // The last connection ended: the list stays, with the new status, not an empty form.
            TestSharing.setConnections([])
            compare(TestSharing.view.content, "list")

            // "+" opens the form over the list; its "cancel" goes back to the list.
            mouseClick(findChild(view, "addButton"))
            compare(TestSharing.view.content, "form")
            mouseClick(findChild(view, "cancelButton"))
            compare(TestSharing.view.content, "list")
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
