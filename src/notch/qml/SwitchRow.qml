import QtQuick

// A labelled small switch. It shows `checked` and never flips itself: the owner decides what a click writes,
// so the switch always shows the model's value (a refused change flips it back).
PanelButton {
    id: control
    property string textStyle: "callout"

    padding: 0
    opacity: enabled ? 1.0 : 0.4
    implicitWidth: label.implicitWidth + 8 + track.width
    implicitHeight: Math.max(label.implicitHeight, track.height)
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    Item {
        anchors.fill: parent
        anchors.topMargin: control.topPadding
        anchors.bottomMargin: control.bottomPadding
        anchors.leftMargin: control.leftPadding
        anchors.rightMargin: control.rightPadding
        PanelText {
            id: label
            text: control.text
            textStyle: control.textStyle
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            id: track
            width: 26
            height: 15
            radius: height / 2
            anchors.left: label.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            color: control.checked ? "#0A84FF" : Qt.rgba(1, 1, 1, 0.22)
            Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
            Rectangle {
                width: 13
                height: 13
                radius: width / 2
                y: 1
                x: control.checked ? track.width - width - 1 : 1
                color: control.pressed ? "#d8d8d8" : "white"
                Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
            }
        }
    }
}
