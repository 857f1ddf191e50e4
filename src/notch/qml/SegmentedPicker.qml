import QtQuick

// Two mutually exclusive segments; `index` is the selected one and `picked` reports a choice.
Item {
    id: picker
    property var labels: []
    property int index: 0
    property string name
    signal picked(int index)

    implicitHeight: 24
    Accessible.role: Accessible.PageTabList
    Accessible.name: name

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(1, 1, 1, 0.12)
    }
    Rectangle {
        x: 2 + picker.index * (picker.width - 4) / 2
        y: 2
        width: (picker.width - 4) / 2
        height: picker.height - 4
        radius: 5
        color: Qt.rgba(1, 1, 1, 0.26)
        Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
    }
    Repeater {
        model: picker.labels
        PanelButton {
            required property int index
            required property string modelData
            objectName: "segment" + index
            x: index * picker.width / 2
            width: picker.width / 2
            height: picker.height
            text: modelData
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData
            Accessible.checkable: true
            Accessible.checked: picker.index === index
            PanelText {
                anchors.fill: parent
                text: parent.text
                textStyle: "callout"
                horizontalAlignment: Text.AlignHCenter
            }
            onClicked: picker.picked(index)
        }
    }
}
