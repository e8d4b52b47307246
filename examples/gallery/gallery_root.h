/* gallery_root: where the gallery's kit looks for its fixed paths, and what time it is. */
#ifndef GALLERY_ROOT_H
#define GALLERY_ROOT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Prefixes every fixed path the kit opens (the frame-buffer device, the settings file, input
 * devices) with dir, before the kit is initialised; null restores the real paths. */
void gallery_kit_root(const char *dir);
/* Pins the clocks the kit reads to one moment (1 pins, 0 lets them run again): the status
 * bar's clock shows 09:41:00 in every time zone, and whatever moves with time (the timed dark
 * mode, an indeterminate progress indicator) stands still, so the pictures are the same
 * every day. */
void gallery_kit_pin_clocks(int pin);

#ifdef __cplusplus
}
#endif

#endif /* GALLERY_ROOT_H */
