/* gallery_root: where the gallery's kit looks for its fixed paths. */
#ifndef GALLERY_ROOT_H
#define GALLERY_ROOT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Prefixes every fixed path the kit opens (the frame-buffer device, the settings file, input
 * devices) with dir, before the kit is initialised; null restores the real paths. */
void gallery_kit_root(const char *dir);

#ifdef __cplusplus
}
#endif

#endif /* GALLERY_ROOT_H */
