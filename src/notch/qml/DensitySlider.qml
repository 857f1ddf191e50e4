import QtQuick

// The glass density slider: continuous, 0 to 0.8. It shows `value` and reports each move of the pointer
// with `moved`; the owner writes the value, so the slider always shows the model.
Item {
    id: control
    property real from: 0.0
    property real to: 0.8
    property real value: 0
    readonly property real visualPosition: Math.max(0, Math.min(1, (value - from) / (to - from)))
    readonly property alias pressed: area.pressed
    readonly property alias hovered: area.containsMouse
    signal moved(real value)

    implicitHeight: 20
    implicitWidth: 120
    opacity: enabled ? 1.0 : 0.4
    Accessible.role: Accessible.Slider
    Accessible.name: "Glass density"

    function valueAt(x) {
        const travel = width - handle.width
        const position = travel > 0 ? Math.max(0, Math.min(1, (x - handle.width / 2) / travel)) : 0
        return from + position * (to - from)
    }

    Rectangle {
        id: track
        x: handle.width / 2
        width: parent.width - handle.width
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
    Rectangle {
        id: handle
        x: control.visualPosition * (control.width - width)
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        radius: 8
        color: control.pressed ? "#d8d8d8" : "white"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        onPressed: (mouse) => control.moved(control.valueAt(mouse.x))
        onPositionChanged: (mouse) => { if (pressed) control.moved(control.valueAt(mouse.x)) }
    }

    // The tooltip stays inside the panel, above the handle.
    Rectangle {
        id: tip
        objectName: "densityTip"
        property string text: "Glass density: darker glass hides more"
        z: 10
        visible: tipDelay.elapsed && control.hovered && !control.pressed
        width: tipText.implicitWidth + 12
        height: tipText.implicitHeight + 8
        x: Math.max(-control.x, Math.min(handle.x + handle.width / 2 - width / 2, control.width - width))
        y: -height - 6
        radius: 5
        color: "#2b2b2b"
        border.color: Qt.rgba(1, 1, 1, 0.2)
        PanelText { id: tipText; anchors.centerIn: parent; text: tip.text; textStyle: "caption" }
    }
    Timer {
        id: tipDelay
        property bool elapsed: false
        interval: 700
        running: control.hovered && !control.pressed
        onRunningChanged: if (running) elapsed = false
        onTriggered: elapsed = true
    }
}
