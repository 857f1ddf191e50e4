import QtQuick

// The button that shows a command's shortcut and starts capturing a new one.
PanelButton {
    id: control
    // The command's user-visible name, for the accessible name.
    property string commandName
    property string label
    property bool capturing: false

    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8
    text: capturing ? "Press keys\u2026  Esc cancels" : label
    // The text gets at least 70 points, then the padding goes around it.
    implicitWidth: Math.max(70, capText.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(capText.implicitHeight, 14) + topPadding + bottomPadding
    Accessible.name: "Change shortcut for " + commandName

    Rectangle {
        objectName: "capBackground"
        anchors.fill: parent
        radius: 7
        color: control.capturing ? Qt.rgba(0xBF / 255, 0x5A / 255, 0xF2 / 255, 0.5) : Qt.rgba(1, 1, 1, 0.12)
    }
    PanelText {
        id: capText
        anchors.fill: parent
        anchors.leftMargin: control.leftPadding
        anchors.rightMargin: control.rightPadding
        text: control.text
        textStyle: "callout"
        horizontalAlignment: Text.AlignHCenter
        opacity: control.pressed ? 0.6 : 1
    }
}
