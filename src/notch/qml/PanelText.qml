import QtQuick

// Text in one of the panel's text styles, white or in the dimmed secondary colour.
Text {
    // "title3", "body", "callout" or "caption"
    property string textStyle: "body"
    property bool secondary: false

    font.family: "DejaVu Sans"
    font.pixelSize: textStyle === "title3" ? 15 : textStyle === "callout" ? 12 : textStyle === "caption" ? 10 : 13
    font.bold: textStyle === "title3"
    color: secondary ? Qt.rgba(1, 1, 1, 0.55) : "white"
    textFormat: Text.PlainText
    maximumLineCount: 1
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
}
