import QtQuick
import QtQuick.Templates as T

// A compact button of the history row: symbol, title and shortcut hint in the caption style.
T.AbstractButton {
    id: control
    property string symbol
    property string hint

    topPadding: 6
    bottomPadding: 6
    leftPadding: 9
    rightPadding: 9
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    // Disabled buttons stay in place, dimmed, and take no input.
    opacity: enabled ? 1.0 : 0.4
    implicitWidth: symbolIcon.width + 5 + titleText.implicitWidth + (hint ? 5 + hintText.implicitWidth : 0) + leftPadding + rightPadding
    implicitHeight: Math.max(symbolIcon.height, titleText.implicitHeight) + topPadding + bottomPadding
    Accessible.name: text

    contentItem: Item {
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
    background: Rectangle {
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.12)
    }
}
