"""Prints the id of the Composite overlay window (python3-xlib). Asking maps it for as long as this
client lives; the server drops our hold on it when we exit."""

from Xlib import display


def main():
    d = display.Display()
    if not d.has_extension("Composite"):
        return
    print(hex(d.screen().root.composite_get_overlay_window().overlay_window.id), flush=True)


if __name__ == "__main__":
    main()
