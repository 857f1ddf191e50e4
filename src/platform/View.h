#pragma once

#include "platform/Geometry.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace velmora {

// Drawing calls of a custom view, in the view's own coordinates (origin bottom-left, y up).
class Canvas {
public:
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    virtual ~Canvas() = default;

    // Fill `r` with `c`, blending over what is there (source-over).
    virtual void fillRect(const Rect& r, Color c) = 0;
    // Fill a rounded rectangle with corner radius `radius`.
    virtual void fillRoundedRect(const Rect& r, double radius, Color c) = 0;
    // Stroke a rounded rectangle with corner radius `radius` and line width `width`.
    virtual void strokeRoundedRect(const Rect& r, double radius, Color c, double width) = 0;
    // Fill the oval inscribed in `r`.
    virtual void fillOval(const Rect& r, Color c) = 0;
    // Stroke a straight line from `a` to `b`.
    virtual void strokeLine(Point a, Point b, Color c, double width) = 0;
    // Draw one line of text in the system font with its baseline origin at `at`.
    virtual void drawText(const QString& text, Point at, Color c, double pointSize, bool mediumWeight) = 0;
};

// A pointer event delivered to a view.
struct MouseEvent {
    Point location;        // in the view's coordinates
    Point screenLocation;  // the pointer in screen space at the time of the event
};

// A key press delivered to a view or to the key monitor.
struct KeyEvent {
    std::uint16_t keyCode = 0;                        // virtual key code (53 = Escape, 6 = Z, 18 = 1)
    std::uint64_t modifierFlags = 0;                  // 0x20000 shift, 0x40000 control, 0x80000 option, 0x100000 command
    std::optional<QString> charactersIgnoringModifiers;  // what the key types without modifiers
};

inline constexpr std::uint64_t kShiftFlag = 0x20000;
inline constexpr std::uint64_t kControlFlag = 0x40000;
inline constexpr std::uint64_t kOptionFlag = 0x80000;
inline constexpr std::uint64_t kCommandFlag = 0x100000;

enum class CursorShape { arrow, crosshair };

class Panel;

// A view whose input handling and drawing live in the logic; the backend feeds it events and paints it.
class CustomView {
public:
    CustomView() = default;
    CustomView(const CustomView&) = delete;
    CustomView& operator=(const CustomView&) = delete;
    virtual ~CustomView() = default;

    // The panel showing the view, or none.
    Panel* window() const { return window_; }
    // Set by the panel when the view is installed or removed.
    void setWindow(Panel* w) { window_ = w; }

    // Left button pressed.
    virtual void mouseDown(const MouseEvent&) {}
    // Pointer moved with the left button held.
    virtual void mouseDragged(const MouseEvent&) {}
    // Left button released.
    virtual void mouseUp(const MouseEvent&) {}
    // Right button pressed.
    virtual void rightMouseDown(const MouseEvent&) {}
    // A key pressed while the view's panel is key; true when the view took it.
    virtual bool keyDown(const KeyEvent&) { return false; }
    // Paint the view; `size` is its bounds.
    virtual void draw(Canvas& canvas, Size size) const = 0;
    // The pointer shape over the view.
    virtual CursorShape cursor() const { return CursorShape::arrow; }

private:
    Panel* window_ = nullptr;
};

} // namespace velmora
