import QtQuick

// Fills the notch panel: black, square at the top, rounded at the bottom, the content hanging from the top.
Item {
    id: root
    required property QtObject model

    width: parent ? parent.width : content.width
    height: parent ? parent.height : content.height

    property real cornerRadius: model.expanded ? 24 : 12
    Behavior on cornerRadius {
        NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
    }

    // The top corners are square: the rounded rectangle reaches above the panel and is cut there.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            objectName: "background"
            x: 0
            y: -radius
            width: parent.width
            height: parent.height + radius
            radius: root.cornerRadius
            color: "black"
            antialiasing: true
        }
    }

    Item {
        anchors.fill: parent
        clip: true
        NotchContent {
            id: content
            objectName: "content"
            model: root.model
            forceExpanded: false
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
