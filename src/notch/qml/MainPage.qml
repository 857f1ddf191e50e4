import QtQuick

// The page the panel opens on: status, the two commands, the mask style, history and the footer.
// Rows are placed by bindings rather than positioners so that the height is known without a window:
// the off-screen instance that measures the open panel is never rendered.
Item {
    id: page
    required property QtObject model
    // Whether this instance reacts to density and editing changes: only the page the user sees does.
    property bool reactive: false

    readonly property int rowSpacing: 14
    implicitHeight: footer.y + footer.height

    // Header: title, then the status line taking the rest of the width, cut to one line.
    Item {
        id: header
        width: page.width
        height: Math.max(title.implicitHeight, message.implicitHeight)
        PanelText {
            id: title
            objectName: "title"
            text: "Velmora"
            textStyle: "title3"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
        }
        PanelText {
            id: message
            objectName: "message"
            text: page.model.message
            textStyle: "caption"
            secondary: true
            horizontalAlignment: Text.AlignRight
            anchors.left: title.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Item {
        id: commands
        y: header.y + header.height + page.rowSpacing
        width: page.width
        height: Math.max(blurButton.implicitHeight, coverButton.implicitHeight)
        LargeCommandButton {
            id: blurButton
            objectName: "blurArea"
            symbol: "viewfinder"
            text: "Blur area"
            hint: page.model.shortcutLabels["1"] ?? ""
            width: (parent.width - 8) / 2
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.model.beginSelection()
        }
        LargeCommandButton {
            id: coverButton
            objectName: "coverScreens"
            symbol: "display"
            text: "Cover screens"
            hint: page.model.shortcutLabels["2"] ?? ""
            width: (parent.width - 8) / 2
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.model.toggleCover()
        }
    }

    Item {
        id: styleRow
        y: commands.y + commands.height + page.rowSpacing
        width: page.width
        height: Math.max(picker.implicitHeight, slider.implicitHeight)
        SegmentedPicker {
            id: picker
            objectName: "maskStyle"
            name: "Mask style"
            labels: ["Frosted glass", "Solid cover"]
            index: page.model.solid ? 1 : 0
            width: 210
            height: implicitHeight
            anchors.verticalCenter: parent.verticalCenter
            onPicked: (i) => page.model.solid = (i === 1)
        }
        Icon {
            id: lighter
            name: "circle.dotted"
            size: 13
            opacity: 0.55
            anchors.left: picker.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        DensitySlider {
            id: slider
            objectName: "density"
            value: page.model.density
            enabled: !page.model.solid
            anchors.left: lighter.right
            anchors.leftMargin: 12
            anchors.right: darker.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onMoved: (value) => page.model.density = value
        }
        Icon {
            id: darker
            name: "circle.fill"
            size: 13
            opacity: 0.55
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Item {
        id: history
        y: styleRow.y + styleRow.height + page.rowSpacing
        width: page.width
        height: Math.max(undoButton.implicitHeight, clearButton.implicitHeight)
        SmallActionButton {
            id: undoButton
            objectName: "undo"
            symbol: "arrow.uturn.backward"
            text: "Undo"
            hint: "\u2318Z"
            enabled: page.model.canUndo
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.model.undo()
        }
        SmallActionButton {
            objectName: "redo"
            symbol: "arrow.uturn.forward"
            text: "Redo"
            hint: "\u21e7\u2318Z"
            enabled: page.model.canRedo
            anchors.left: undoButton.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.model.redo()
        }
        SmallActionButton {
            id: clearButton
            objectName: "clearAll"
            symbol: "trash"
            text: "Clear all"
            hint: page.model.shortcutLabels["3"] ?? ""
            enabled: page.model.count >= 1
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.model.clearMasks()
        }
    }

    Item {
        id: footer
        y: history.y + history.height + page.rowSpacing
        width: page.width
        height: Math.max(editSwitch.implicitHeight, settingsButton.implicitHeight)
        SwitchRow {
            id: editSwitch
            objectName: "editMasks"
            text: "Edit masks"
            textStyle: "caption"
            checked: page.model.editing
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.model.editing = !page.model.editing
        }
        PlainButton {
            id: settingsButton
            objectName: "settings"
            symbol: "gearshape"
            text: "Settings"
            textStyle: "caption"
            secondary: true
            anchors.right: quitButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.model.showPage(1)
        }
        PlainButton {
            id: quitButton
            objectName: "quit"
            text: "Quit"
            textStyle: "caption"
            secondary: true
            leftPadding: 10
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            onClicked: page.model.quit()
        }
    }

    // The two reactions follow changes only, never the value the page starts with.
    Connections {
        target: page.model
        enabled: page.reactive
        function onDensityChanged() { page.model.applyDensity() }
        function onEditingChanged() { page.model.applyEditing(page.model.editing) }
    }
}
