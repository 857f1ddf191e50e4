import QtQuick

// The second page: the four shortcuts, their reset, and the five behaviour switches.
// Placed by bindings like the main page, so the off-screen instance can measure it.
Item {
    id: page
    required property QtObject model

    readonly property int blockSpacing: 12
    implicitHeight: launchSwitch.y + launchSwitch.height

    Item {
        id: header
        width: page.width
        height: Math.max(back.implicitHeight, message.implicitHeight)
        PlainButton {
            id: back
            objectName: "back"
            symbol: "chevron.left"
            text: "Back"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.model.showPage(0)
        }
        PanelText {
            id: message
            objectName: "message"
            text: page.model.message
            textStyle: "caption"
            secondary: true
            horizontalAlignment: Text.AlignRight
            anchors.left: back.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Item {
        id: shortcuts
        y: header.y + header.height + page.blockSpacing
        width: page.width
        height: resetRow.y + resetRow.height

        Repeater {
            id: rows
            model: 4
            Item {
                id: row
                required property int index
                readonly property int command: index + 1
                width: shortcuts.width
                height: cap.implicitHeight
                y: index * (height + 6)
                PanelText {
                    text: page.model.commandName(row.command)
                    textStyle: "callout"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                }
                KeyCap {
                    id: cap
                    objectName: "keyCap" + row.command
                    commandName: page.model.commandName(row.command)
                    label: page.model.shortcutLabels[String(row.command)] ?? ""
                    capturing: page.model.recording === row.command
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: page.model.startRecording(row.command)
                }
            }
        }
        Item {
            id: resetRow
            // Four rows of equal height stand above, 6 apart.
            y: 4 * (capProbe.implicitHeight + 6)
            width: shortcuts.width
            height: reset.implicitHeight
            PlainButton {
                id: reset
                objectName: "resetShortcuts"
                text: "Reset shortcuts"
                textStyle: "callout"
                secondary: true
                anchors.right: parent.right
                onClicked: page.model.resetShortcuts()
            }
        }
        // The rows' height, known without waiting for the repeater.
        KeyCap { id: capProbe; visible: false; label: "\u2318" }
    }

    Rectangle {
        id: divider
        y: shortcuts.y + shortcuts.height + page.blockSpacing
        width: page.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.16)
    }

    SwitchRow {
        id: hoverSwitch
        objectName: "hoverExpand"
        y: divider.y + divider.height + page.blockSpacing
        text: "Expand when the pointer reaches the notch"
        checked: page.model.hoverExpand
        onClicked: page.model.hoverExpand = !page.model.hoverExpand
    }
    SwitchRow {
        id: attachSwitch
        objectName: "attachToWindows"
        y: hoverSwitch.y + hoverSwitch.height + page.blockSpacing
        text: "Attach new masks to the window under them"
        checked: page.model.attachToWindows
        onClicked: page.model.attachToWindows = !page.model.attachToWindows
    }
    SwitchRow {
        id: tabsSwitch
        objectName: "followTabs"
        y: attachSwitch.y + attachSwitch.height + page.blockSpacing
        text: "Hide masks on other tabs"
        checked: page.model.followTabs
        enabled: page.model.attachToWindows
        onClicked: page.model.followTabs = !page.model.followTabs
    }
    SwitchRow {
        id: authSwitch
        objectName: "authentication"
        y: tabsSwitch.y + tabsSwitch.height + page.blockSpacing
        text: "Authenticate to reveal full-screen cover"
        checked: page.model.authentication
        onClicked: page.model.authentication = !page.model.authentication
    }
    SwitchRow {
        id: launchSwitch
        objectName: "launchAtLogin"
        y: authSwitch.y + authSwitch.height + page.blockSpacing
        text: "Launch at login"
        // Only the controller changes it, after asking the system, so a refusal flips it back.
        checked: page.model.launchAtLogin
        onClicked: page.model.setLaunchAtLogin(!page.model.launchAtLogin)
    }
}
