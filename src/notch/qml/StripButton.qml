import QtQuick

// The always-visible strip: the panel's symbol and the mask count or the toggle shortcut.
PanelButton {
    id: control
    required property QtObject model

    readonly property string symbolName: model.pinned ? "pin.fill" : "circle.lefthalf.filled"

    width: model.stripWidth
    height: model.top
    leftPadding: 9
    rightPadding: 9
    text: model.count >= 1 ? String(model.count) : (model.shortcutLabels["4"] ?? "")
    Accessible.name: model.pinned ? "Unpin and hide Velmora controls" : "Pin Velmora controls open"

    Item {
        anchors.fill: parent
        anchors.leftMargin: control.leftPadding
        anchors.rightMargin: control.rightPadding
        Icon {
            objectName: "stripSymbol"
            name: control.symbolName
            color: "#BF5AF2"
            size: 15
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
        }
        PanelText {
            objectName: "stripText"
            textStyle: "caption"
            text: control.text
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    onClicked: model.togglePanel()
}
