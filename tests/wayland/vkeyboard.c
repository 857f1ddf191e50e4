// A keyboard for headless wlroots compositors, which have none: reads lines from stdin and sends them
// through the virtual-keyboard protocol, so that the compositor's own bindings, Wayland windows and
// Xwayland alike see real key presses. It uploads the default layout (evdev rules, us), the one
// Xwayland starts with, so that X clients' key grabs keep their key codes and modifiers.
// Lines: "keys A+B+C" presses the keys in order and releases them in reverse, each a keysym name
// (Super_L, 1, Escape; the short names super, ctrl, alt, shift also work). Answers "ok" on stdout
// once the compositor has seen each line, "?" for a line it cannot send.
// Usage: vkeyboard
#define _GNU_SOURCE
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#define MAX_KEYS 8

static struct wl_seat* seat;
static struct zwp_virtual_keyboard_manager_v1* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static const char* full_name(const char* name) {
    static const char* const aliases[][2] = {
        {"super", "Super_L"}, {"ctrl", "Control_L"}, {"alt", "Alt_L"}, {"shift", "Shift_L"}};
    for (size_t i = 0; i < sizeof aliases / sizeof aliases[0]; ++i)
        if (strcasecmp(name, aliases[i][0]) == 0)
            return aliases[i][1];
    return name;
}

// The first key code whose unshifted level gives the keysym; 0 when the layout has none.
static xkb_keycode_t keycode_of(struct xkb_keymap* keymap, const char* name) {
    const xkb_keysym_t wanted = xkb_keysym_from_name(full_name(name), XKB_KEYSYM_CASE_INSENSITIVE);
    if (wanted == XKB_KEY_NoSymbol)
        return 0;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap);
         ++code) {
        const xkb_keysym_t* syms = NULL;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
        for (int i = 0; i < count; ++i)
            if (syms[i] == wanted)
                return code;
    }
    return 0;
}

static int upload_keymap(struct zwp_virtual_keyboard_v1* keyboard, struct xkb_keymap* keymap) {
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("vkeyboard-keymap", MFD_CLOEXEC);
    const int ok = fd >= 0 && write(fd, text, size) == (ssize_t)size;
    free(text);
    if (!ok)
        return 0;
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
    return 1;
}

static void send_key(struct zwp_virtual_keyboard_v1* keyboard, struct xkb_state* state, uint32_t* time,
                     xkb_keycode_t code, int down) {
    *time += 10;
    // The protocol takes evdev codes: XKB's are 8 higher.
    zwp_virtual_keyboard_v1_key(keyboard, *time, code - 8,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    xkb_state_update_key(state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
}

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "vkeyboard: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!manager || !seat) {
        fprintf(stderr, "vkeyboard: the compositor offers no virtual keyboard\n");
        return 1;
    }
    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    struct xkb_keymap* keymap =
        context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
    if (!keymap) {
        fprintf(stderr, "vkeyboard: cannot compile the us layout\n");
        return 1;
    }
    struct xkb_state* state = xkb_state_new(keymap);
    struct zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    if (!upload_keymap(keyboard, keymap) || wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "vkeyboard: cannot hand the compositor the keymap\n");
        return 1;
    }

    uint32_t time = 0;
    char line[256];
    setvbuf(stdout, NULL, _IOLBF, 0);
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        xkb_keycode_t codes[MAX_KEYS];
        int count = 0;
        int known = strncmp(line, "keys ", 5) == 0;
        for (char* name = known ? strtok(line + 5, "+") : NULL; known && name; name = strtok(NULL, "+")) {
            known = count < MAX_KEYS && (codes[count++] = keycode_of(keymap, name)) != 0;
        }
        if (!known || count == 0) {
            printf("?\n");
            continue;
        }
        for (int i = 0; i < count; ++i)
            send_key(keyboard, state, &time, codes[i], 1);
        for (int i = count - 1; i >= 0; --i)
            send_key(keyboard, state, &time, codes[i], 0);
        if (wl_display_roundtrip(display) < 0)
            return 1;
        printf("ok\n");
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_disconnect(display);
    return 0;
}
