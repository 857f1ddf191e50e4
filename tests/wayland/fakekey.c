// Key presses for headless KWin, which has no keyboard: sends evdev key codes through KWin's fake
// input protocol (keyboard_key, version 4), so they go through KWin's own input handling, global
// shortcuts included, exactly like a real keyboard's.
// Usage: fakekey CODE... ; each CODE is pressed in order, then all are released in reverse order
// (fakekey 125 3 is Super+2). Exits 0 once KWin has seen every event, 2 if KWin does not offer it.
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* fake;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: fakekey CODE...\n");
        return 1;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "fakekey: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake) {
        fprintf(stderr, "fakekey: the compositor offers no org_kde_kwin_fake_input version 4\n");
        return 2;
    }
    org_kde_kwin_fake_input_authenticate(fake, "velmora-tests", "end-to-end tests press keys");
    wl_display_roundtrip(display);
    for (int i = 1; i < argc; ++i) {
        org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)strtoul(argv[i], NULL, 10), 1);
        wl_display_roundtrip(display);
    }
    for (int i = argc - 1; i >= 1; --i) {
        org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)strtoul(argv[i], NULL, 10), 0);
        wl_display_roundtrip(display);
    }
    wl_display_disconnect(display);
    return 0;
}
