import QtQuick

// A compact button of the history row: symbol, title and shortcut hint in the caption style.
PanelButton {
    id: control
    property string symbol
    property string hint

    topPadding: 6
    bottomPadding: 6
    leftPadding: 9
    rightPadding: 9
    // Disabled buttons stay in place, dimmed, and take no input.
    opacity: enabled ? 1.0 : 0.4
    implicitWidth: symbolIcon.width + 5 + titleText.implicitWidth + (hint ? 5 + hintText.implicitWidth : 0) + leftPadding + rightPadding
    implicitHeight: Math.max(symbolIcon.height, titleText.implicitHeight) + topPadding + bottomPadding
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.12)
    }
    Item {
        anchors.fill: parent
        anchors.topMargin: control.topPadding
        anchors.bottomMargin: control.bottomPadding
        anchors.leftMargin: control.leftPadding
        anchors.rightMargin: control.rightPadding
        opacity: control.pressed ? 0.6 : 1
        Icon {
            id: symbolIcon
            name: control.symbol
            size: 12
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
        }
        PanelText {
            id: titleText
            text: control.text
            textStyle: "caption"
            anchors.left: symbolIcon.right
            anchors.leftMargin: 5
            anchors.verticalCenter: parent.verticalCenter
        }
        PanelText {
            id: hintText
            text: control.hint
            textStyle: "caption"
            secondary: true
            anchors.left: titleText.right
            anchors.leftMargin: 5
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
