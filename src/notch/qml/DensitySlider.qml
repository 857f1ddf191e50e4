import QtQuick
import QtQuick.Templates as T

// The glass density slider: continuous, 0 to 0.8. It only reports moves; the owner writes the value.
T.Slider {
    id: control
    from: 0.0
    to: 0.8
    stepSize: 0
    live: true
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 0
    implicitHeight: 20
    implicitWidth: 120
    opacity: enabled ? 1.0 : 0.4
    Accessible.name: "Glass density"

    background: Item {
        Rectangle {
            x: control.handle.width / 2
            width: parent.width - control.handle.width
            height: 4
            radius: 2
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.22)
            Rectangle {
                width: control.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: "#0A84FF"
            }
        }
    }
    handle: Rectangle {
        x: control.visualPosition * (control.availableWidth - width)
        y: (control.availableHeight - height) / 2
        width: 16
        height: 16
        radius: 8
        color: control.pressed ? "#d8d8d8" : "white"
    }

    T.ToolTip {
        id: tip
        objectName: "densityTip"
        parent: control.handle
        y: -height - 6
        delay: 700
        timeout: 6000
        visible: control.hovered && !control.pressed
        text: "Glass density: darker glass hides more"
        padding: 6
        contentItem: PanelText { text: tip.text; textStyle: "caption" }
        background: Rectangle { radius: 5; color: "#2b2b2b"; border.color: Qt.rgba(1, 1, 1, 0.2) }
    }
}
