import QtQuick

// The strip and, while the panel is open (or when built to measure the open panel), the page area.
Item {
    id: content
    required property QtObject model
    // Lay out the page area whatever `model.expanded` says: the instance that measures the open panel.
    property bool forceExpanded: false

    readonly property bool pageShown: model.expanded || forceExpanded
    // Everything that follows the panel opening or closing moves with this curve.
    readonly property int animationMs: 180

    implicitWidth: Math.max(model.stripWidth, pageShown ? model.panelWidth : 0)
    implicitHeight: strip.height + (pageShown ? pageArea.height : 0)
    width: implicitWidth
    height: implicitHeight

    StripButton {
        id: strip
        objectName: "strip"
        model: content.model
        anchors.horizontalCenter: parent.horizontalCenter
    }

    Item {
        id: pageArea
        objectName: "pageArea"
        y: strip.height
        width: content.model.panelWidth
        height: 18 + (content.model.page === 1 ? settingsPage.implicitHeight : mainPage.implicitHeight) + 18
        anchors.horizontalCenter: parent.horizontalCenter
        opacity: content.pageShown ? 1 : 0
        visible: opacity > 0
        enabled: content.pageShown
        Behavior on opacity {
            enabled: !content.forceExpanded
            NumberAnimation { duration: content.animationMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
        }

        MainPage {
            id: mainPage
            objectName: "mainPage"
            model: content.model
            x: 18
            y: 18
            width: parent.width - 36
            opacity: content.model.page === 1 ? 0 : 1
            visible: opacity > 0
            enabled: content.model.page !== 1
            reactive: !content.forceExpanded && content.pageShown && content.model.page !== 1
            Behavior on opacity {
                enabled: !content.forceExpanded
                NumberAnimation { duration: content.animationMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
            }
        }
        SettingsPage {
            id: settingsPage
            objectName: "settingsPage"
            model: content.model
            x: 18
            y: 18
            width: parent.width - 36
            opacity: content.model.page === 1 ? 1 : 0
            visible: opacity > 0
            enabled: content.model.page === 1
            Behavior on opacity {
                enabled: !content.forceExpanded
                NumberAnimation { duration: content.animationMs; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
            }
        }
    }
}
