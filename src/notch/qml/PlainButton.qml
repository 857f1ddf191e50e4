import QtQuick

// A button without a bezel: an optional symbol and a title.
PanelButton {
    id: control
    property string symbol
    property bool secondary: false
    property string textStyle: "body"

    padding: 0
    implicitWidth: (symbol ? symbolIcon.width + 4 : 0) + titleText.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(symbol ? symbolIcon.height : 0, titleText.implicitHeight) + topPadding + bottomPadding
    Accessible.name: text

    Item {
        anchors.fill: parent
        anchors.topMargin: control.topPadding
        anchors.bottomMargin: control.bottomPadding
        anchors.leftMargin: control.leftPadding
        anchors.rightMargin: control.rightPadding
        opacity: control.pressed ? 0.6 : 1
        Icon {
            id: symbolIcon
            visible: control.symbol !== ""
            name: control.symbol
            size: control.textStyle === "caption" ? 11 : 13
            opacity: control.secondary ? 0.55 : 1
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
        }
        PanelText {
            id: titleText
            text: control.text
            textStyle: control.textStyle
            secondary: control.secondary
            x: control.symbol ? symbolIcon.width + 4 : 0
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
