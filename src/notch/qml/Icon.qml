import QtQuick

// One of the shipped symbols, drawn in a single colour.
Image {
    id: icon
    // The symbol's name, which is also its file name under icons/.
    property string name
    property color color: "white"
    property real size: 14

    width: size
    height: size
    sourceSize: Qt.size(size, size)
    fillMode: Image.PreserveAspectFit
    smooth: true
    // The colour travels without its '#', which would start a URL fragment.
    source: name ? "image://velmora-icons/" + name + "/" + String(color).substring(1) : ""
}
