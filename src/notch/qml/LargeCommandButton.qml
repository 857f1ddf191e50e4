import QtQuick

// A wide button for one of the two main commands: symbol, title, and its shortcut at the trailing edge.
PanelButton {
    id: control
    property string symbol
    property string hint

    padding: 12
    implicitHeight: Math.max(symbolIcon.height, titleText.implicitHeight, hintText.implicitHeight) + topPadding + bottomPadding
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: 12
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
            size: 16
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
        }
        PanelText {
            id: titleText
            text: control.text
            anchors.left: symbolIcon.right
            anchors.leftMargin: 8
            anchors.right: hintText.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
        PanelText {
            id: hintText
            objectName: "hint"
            text: control.hint
            textStyle: "caption"
            secondary: true
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
