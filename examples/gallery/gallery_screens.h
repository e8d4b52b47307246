/* gallery_screens: the main screen of every example, each built by the function its own
 * example runs, so that the golden test and the README's pictures show what the examples
 * show. In the kit's tree only. */
#ifndef GALLERY_SCREENS_H
#define GALLERY_SCREENS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gallery_screen {
    const char *name;   /* the example's directory: its pictures are <name>-<palette>.png */
    int (*build)(void); /* for the active activity on a 480 x 720 surface; 0 on success */
    void (*free)(void); /* frees what build made; nothing when it is not built */
} gallery_screen;

enum { GALLERY_SCREENS = 3 };

/* In the order of the examples' names. */
extern const gallery_screen gallery_screens[GALLERY_SCREENS];

#ifdef __cplusplus
}
#endif

#endif /* GALLERY_SCREENS_H */
