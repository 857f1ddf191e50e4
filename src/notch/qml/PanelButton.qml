import QtQuick

// The base of the panel's buttons: a click area with padding, pressed and hover states, and an accessible
// press action. Plain Qt Quick rather than a controls library keeps the idle program smaller.
Item {
    id: button
    property string text
    property real padding: 0
    property real topPadding: padding
    property real bottomPadding: padding
    property real leftPadding: padding
    property real rightPadding: padding
    property bool checked: false
    readonly property alias pressed: area.pressed
    readonly property alias hovered: area.containsMouse
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) button.clicked()

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
